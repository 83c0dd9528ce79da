// The end of wexa-host runs whose board draws a hostile page: a PDF of a
// few hundred bytes whose first page draws one image declared 100000 x
// 100000 pixels, which poppler draws for half a minute in one drawing
// operation that no abort flag stops. Each run ends right after wexa.exit
// all the same, with the script's code and without a sanitizer report: the
// end does not wait for the render, and the process ends under it without
// the libraries' destructors, as its warning tells.
#include "mldocfixtures.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include "hostrun.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char **environ;

namespace {

// Runs at a time; each one's render keeps a core busy until its end.
const int Runs = 4;
// The most a run may take from its "exit" line to its end. Its end once
// waited 5 s for the render; now it takes a fraction of a second, also on
// a loaded sanitizer build.
const qint64 EndBoundMs = 4000;

// A run of the host reaped by the test itself: its exit code (-1 for no
// normal end), its peak resident memory, and what it printed.
struct ReapedRun
{
    int exitCode = -1;
    long peakKb = 0;
    QString out;
    QString err;
};

// Runs wexa-host with libvogui on script and args, standard output and
// error into files of folder, and waits for its end; the host ends the run
// itself after 30 s.
ReapedRun runReaped(const QString &script, const QStringList &args, const QString &folder)
{
    ReapedRun run;
    const QByteArray outPath = QFile::encodeName(folder + QStringLiteral("/out.txt"));
    const QByteArray errPath = QFile::encodeName(folder + QStringLiteral("/err.txt"));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    QList<QByteArray> words{VOGUI_HOST_PROGRAM, "--load", "vogui", "--timeout", "30", QFile::encodeName(script)};
    for (const QString &arg : args)
        words.append(arg.toUtf8());
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, VOGUI_HOST_PROGRAM, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    int status = 0;
    struct rusage usage = {};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakKb = usage.ru_maxrss;
    QFile out(QFile::decodeName(outPath));
    if (out.open(QIODevice::ReadOnly))
        run.out = QString::fromUtf8(out.readAll());
    QFile err(QFile::decodeName(errPath));
    if (err.open(QIODevice::ReadOnly))
        run.err = QString::fromUtf8(err.readAll());
    return run;
}

struct HostileRun
{
    QProcess process;
    QByteArray out;
    QElapsedTimer sinceExit;
    qint64 endMs = -1;
    bool ended = false;
};

} // namespace

class tst_MlDocHostileEnd : public QObject
{
    Q_OBJECT

private slots:
    void exitWhileAPageDraws();
    void declaredPagesCostNothing();
};

void tst_MlDocHostileEnd::exitWhileAPageDraws()
{
    QTemporaryDir files;
    QVERIFY(files.isValid());
    const QString pdf = files.filePath(QStringLiteral("hostile.pdf"));
    QVERIFY(MlDocFixtures::writeHugeImagePdf(pdf, 100000));
    QVERIFY(QFileInfo(pdf).size() < 1000);

    std::vector<std::unique_ptr<HostileRun>> runs;
    QObject context;
    for (int i = 0; i < Runs; ++i) {
        runs.push_back(std::make_unique<HostileRun>());
        HostileRun *r = runs.back().get();
        QObject::connect(&r->process, &QProcess::readyReadStandardOutput, &context, [r] {
            r->out += r->process.readAllStandardOutput();
            if (!r->sinceExit.isValid() && r->out.contains("exit\n"))
                r->sinceExit.start();
        });
        QObject::connect(&r->process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &context,
                         [r] {
                             r->out += r->process.readAllStandardOutput();
                             if (r->sinceExit.isValid())
                                 r->endMs = r->sinceExit.elapsed();
                             r->ended = true;
                         });
        startHost(r->process, QStringLiteral(BOARD_EXIT_SCRIPT), {},
                  {pdf, QStringLiteral("0"), QStringLiteral("1000"), QStringLiteral("3")});
    }
    // Bounds runs that hang, no more: each host ends itself after 30 s.
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(runs.cbegin(), runs.cend(),
                                         [](const std::unique_ptr<HostileRun> &r) { return r->ended; }),
                             120000);
    for (const std::unique_ptr<HostileRun> &r : runs) {
        const QString err = QString::fromUtf8(r->process.readAllStandardError());
        const QString all = QString::fromUtf8(r->out) + err;
        QVERIFY2(r->process.exitStatus() == QProcess::NormalExit && r->process.exitCode() == 3, qPrintable(all));
        QCOMPARE(QString::fromUtf8(r->out).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 (QStringList{QStringLiteral("courseware loaded: 2 pages"), QStringLiteral("exit")}));
        QVERIFY2(!err.contains(QLatin1String("Sanitizer")) && !err.contains(QLatin1String("runtime error")),
                 qPrintable(err));
        // The render still drew when the process ended: the end did not wait for it.
        QVERIFY2(err.contains(QRegularExpression(
                     QStringLiteral("mldoc: [1-9]\\d* page renders and \\d+ other document calls still running "
                                    "at the process's end"))),
                 qPrintable(err));
        QVERIFY2(r->endMs >= 0 && r->endMs < EndBoundMs,
                 qPrintable(QStringLiteral("ended %1 ms after its exit line\n%2").arg(r->endMs).arg(all)));
    }
}

// A courseware of a few hundred bytes whose page tree declares a million
// pages (and as many objects) and holds one: the board shows one page, and
// the run ends at wexa.exit with the script's code. Its peak memory is that
// of the same run over a plain one-page PDF and the room poppler makes for
// the declared objects (40 to 80 bytes each), where the pages as declared
// once took 350 MB more (gigabytes for ten million).
void tst_MlDocHostileEnd::declaredPagesCostNothing()
{
    QTemporaryDir files;
    QVERIFY(files.isValid());
    const QString plain = files.filePath(QStringLiteral("plain.pdf"));
    QVERIFY(MlDocFixtures::writePdf(plain, {{400, 300}}));
    const QString declared = files.filePath(QStringLiteral("declared.pdf"));
    QVERIFY(MlDocFixtures::writeDeclaredPagesPdf(declared, 1000000));
    QVERIFY(QFileInfo(declared).size() < 1000);
    long peakKb[2] = {0, 0};
    int i = 0;
    for (const QString &pdf : {plain, declared}) {
        const ReapedRun run = runReaped(QStringLiteral(BOARD_EXIT_SCRIPT), {pdf, QStringLiteral("0"),
                                                                            QStringLiteral("0"), QStringLiteral("3")},
                                        files.path());
        QVERIFY2(run.exitCode == 3, qPrintable(run.out + run.err));
        QCOMPARE(run.out, QStringLiteral("courseware loaded: 1 pages\nexit\n"));
        peakKb[i++] = run.peakKb;
    }
    qInfo("peak resident memory: %ld kB, over a plain PDF: %ld kB", peakKb[1], peakKb[0]);
    QVERIFY2(peakKb[1] - peakKb[0] < 200 * 1024,
             qPrintable(QStringLiteral("peak %1 kB over a plain PDF's %2 kB").arg(peakKb[1]).arg(peakKb[0])));
}

QTEST_GUILESS_MAIN(tst_MlDocHostileEnd)
#include "tst_mldochostileend.moc"
