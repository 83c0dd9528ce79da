// The examples that open courseware, run many at once through wexa-host:
// each run prints its last line and ends with code 0, no sanitizer report
// after it. Their renders run on the document library's pool threads, and
// a run on a loaded machine ends while those threads still hold documents.
//
// By default 12 runs, 4 at a time (the suite's share of a 2-core machine);
// MLDOC_EXAMPLES_RUNS and MLDOC_EXAMPLES_AT_ONCE ask for more (48 and 16,
// say, on a machine with cores to spare).
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include "hostrun.h"

#include <memory>

namespace {

int fromEnvironment(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// One run: its own home, working, temporary, data and config folders.
struct ExampleRun
{
    QString script;
    QTemporaryDir home;
    QProcess process;
};

} // namespace

class tst_MlDocExamplesEnd : public QObject
{
    Q_OBJECT

private slots:
    void endManyAtOnce();
};

void tst_MlDocExamplesEnd::endManyAtOnce()
{
    // Each prints "done" last.
    const QStringList examples{QStringLiteral("classroom.js"), QStringLiteral("whiteboard.js"),
                               QStringLiteral("courseware-list.js")};
    const int runs = fromEnvironment("MLDOC_EXAMPLES_RUNS", 12);
    const int atOnce = fromEnvironment("MLDOC_EXAMPLES_AT_ONCE", 4);
    // The runs go last: a host still running then is killed, its end seen
    // by no one, for the context below has gone with its connections.
    std::vector<std::unique_ptr<ExampleRun>> all;
    QStringList failures;
    int started = 0;
    int ended = 0;
    QObject context;

    std::function<void()> startNext = [&] {
        const int n = started++;
        auto run = std::make_unique<ExampleRun>();
        ExampleRun *r = run.get();
        all.push_back(std::move(run));
        r->script = examples.at(n % examples.size());
        QVERIFY(r->home.isValid());
        const QDir home(r->home.path());
        for (const char *folder : {"work", "tmp", "data", "config"})
            home.mkpath(QLatin1String(folder));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("TMPDIR"), home.filePath("tmp"));
        env.insert(QStringLiteral("WEXA_DATA_DIR"), home.filePath("data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath("config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath("data"));
        r->process.setWorkingDirectory(home.filePath("work"));
        QObject::connect(&r->process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &context,
                         [&, r, n](int code, QProcess::ExitStatus status) {
                             const QString out = QString::fromUtf8(r->process.readAllStandardOutput());
                             const QString err = QString::fromUtf8(r->process.readAllStandardError());
                             const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                             const bool clean = !err.contains(QLatin1String("Sanitizer"))
                                                && !err.contains(QLatin1String("runtime error"));
                             if (status != QProcess::NormalExit || code != 0 || !clean || lines.isEmpty()
                                 || lines.last() != QLatin1String("done")) {
                                 failures.append(QStringLiteral("run %1 (%2): exit %3%4\n%5\n%6")
                                                     .arg(n)
                                                     .arg(r->script)
                                                     .arg(code)
                                                     .arg(status == QProcess::NormalExit ? "" : " (crashed)",
                                                          out, err));
                             }
                             ++ended;
                             if (started < runs)
                                 startNext();
                         });
        startHost(r->process, QStringLiteral(VOGUI_EXAMPLES "/") + r->script, {QStringLiteral("--load"),
                  QStringLiteral("vomod")}, {}, env);
    };
    for (int i = 0; i < qMin(runs, atOnce); ++i)
        startNext();
    // The loop reads every run's output as it comes, so that none waits on
    // a full pipe. The bound only ends runs that hang: each host ends
    // itself after 30 s.
    QTRY_VERIFY_WITH_TIMEOUT(ended == runs, 120000 + runs * 60000 / atOnce);
    QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("%1 of %2 runs failed:\n%3")
                                                 .arg(failures.size())
                                                 .arg(runs)
                                                 .arg(failures.join(QLatin1String("\n----\n")))));
}

QTEST_GUILESS_MAIN(tst_MlDocExamplesEnd)
#include "tst_mldocexamplesend.moc"
