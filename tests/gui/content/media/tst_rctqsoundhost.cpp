// Runs wexa-host on the sound example: a tone the script writes, prepared,
// played to its end and released.
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include "../../core/hostrun.h"
#include "mediafixture.h"

class tst_RCTQSoundHost : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void soundExample();
};

void tst_RCTQSoundHost::soundExample()
{
    PulseNullSink pulse;
    QVERIFY(pulse.start()); // the host inherits the server
    QTemporaryDir folder;
    const HostRun run = runHost(QStringLiteral(VOGUI_EXAMPLES "/sound.js"), {QStringLiteral("--load"), QStringLiteral("vomod")},
                                {folder.path()});
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 0, qPrintable(run.all()));
    QCOMPARE(run.out, (QStringList{
                          QStringLiteral("prepared: 0.4 s"),
                          // once when asked to play, once when the player starts
                          QStringLiteral("onPlayChange: player 1 plays"),
                          QStringLiteral("onPlayChange: player 1 plays"),
                          QStringLiteral("onPlayChange: player 1 stopped"),
                          QStringLiteral("play answered: true"),
                          QStringLiteral("after the end: playing false"),
                      }));
    QVERIFY2(!run.err.contains(QLatin1String("W/")), qPrintable(run.err));
    QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("tone.wav"))));
}

QTEST_GUILESS_MAIN(tst_RCTQSoundHost)
#include "tst_rctqsoundhost.moc"
