// Runs wexa-host on the sound example: the system volume, then a tone the
// script writes, prepared, played to its end and released; and a script's
// exit after an effect of a broken file.
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include "../../core/hostrun.h"
#include "mediafixture.h"

class tst_RCTQSoundHost : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void soundExample();
    void brokenEffectThenExit_data();
    void brokenEffectThenExit();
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
                          QStringLiteral("system volume: 0.50"), // as the test's server has it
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

void tst_RCTQSoundHost::brokenEffectThenExit_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("text") << QByteArray("hello\n");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("header only") << wavHeader(16000);
}

// An effect of a file that is not a whole WAV, then the script's exit: the
// run ends.
void tst_RCTQSoundHost::brokenEffectThenExit()
{
    QFETCH(QByteArray, bytes);
    PulseNullSink pulse;
    QVERIFY(pulse.start());
    QTemporaryDir folder;
    QFile wav(folder.filePath(QStringLiteral("broken.wav")));
    QVERIFY(wav.open(QIODevice::WriteOnly));
    wav.write(bytes);
    wav.close();
    QFile script(folder.filePath(QStringLiteral("effect.js")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("const sound = NativeModules.RCTQSoundManager;\n"
                 "sound.playWav(wexa.args[0]);\n"
                 "setTimeout(() => { console.log('exit'); wexa.exit(0); }, 200);\n");
    script.close();
    const HostRun run = runHost(script.fileName(), {}, {QUrl::fromLocalFile(wav.fileName()).toString()});
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 0, qPrintable(run.all()));
    QCOMPARE(run.out, QStringList{QStringLiteral("exit")});
    QVERIFY2(!run.err.contains(QLatin1String("did not stop")), qPrintable(run.err));
    QVERIFY2(run.err.contains(QLatin1String("W/soundmgr: not a whole WAV file")), qPrintable(run.err));
}

QTEST_GUILESS_MAIN(tst_RCTQSoundHost)
#include "tst_rctqsoundhost.moc"
