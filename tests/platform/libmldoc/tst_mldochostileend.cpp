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

#include <memory>

namespace {

// Runs at a time; each one's render keeps a core busy until its end.
const int Runs = 4;
// The most a run may take from its "exit" line to its end. Its end once
// waited 5 s for the render; now it takes a fraction of a second, also on
// a loaded sanitizer build.
const qint64 EndBoundMs = 4000;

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

QTEST_GUILESS_MAIN(tst_MlDocHostileEnd)
#include "tst_mldochostileend.moc"
