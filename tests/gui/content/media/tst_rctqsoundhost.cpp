// Runs wexa-host on the sound example: the system volume, then a tone the
// script writes, prepared, played to its end and released; a script's exit
// after an effect of a broken file; and a script's calls answered when the
// media library cannot be loaded.
#include <QtCore/QProcessEnvironment>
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
    void answersWithoutMediaLibrary();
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

// The media library cannot be loaded: libvogui, copied into a folder of its
// own, finds an empty file of the media library's name beside it and first
// on the library path. Every call with a callback is still answered, as for
// a key without a player, and the volume reads 0 (logged once).
void tst_RCTQSoundHost::answersWithoutMediaLibrary()
{
    QTemporaryDir folder;
    const QString vogui = folder.filePath(QStringLiteral("libvogui.so"));
    QVERIFY(QFile::copy(QStringLiteral(VOGUI_LIBRARY), vogui));
    QFile media(folder.filePath(QStringLiteral("libvoguimedia.so")));
    QVERIFY(media.open(QIODevice::WriteOnly));
    media.close();
    QFile script(folder.filePath(QStringLiteral("calls.js")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("const sound = NativeModules.RCTQSoundManager;\n"
                 "new NativeEventEmitter(sound).addListener('onPlayChange', event =>\n"
                 "    console.log('onPlayChange ' + JSON.stringify(event)));\n"
                 "let left = 7;\n"
                 "const answer = name => (...args) => {\n"
                 "    console.log(name + ' ' + JSON.stringify(args));\n"
                 "    if (--left === 0) wexa.exit(0);\n"
                 "};\n"
                 "sound.prepare(wexa.args[0], 1, {}, answer('prepare'));\n"
                 "sound.play(1, answer('play'));\n"
                 "sound.pause(1, answer('pause'));\n"
                 "sound.stop(1, answer('stop'));\n"
                 "sound.getCurrentTime(1, answer('getCurrentTime'));\n"
                 "sound.getSystemVolume(answer('getSystemVolume'));\n"
                 "sound.getSystemVolume(answer('getSystemVolume'));\n"
                 "sound.setVolume(1, 0.5);\n"
                 "sound.release(1);\n"
                 "setTimeout(() => { console.log('unanswered: ' + left); wexa.exit(1); }, 10000);\n");
    script.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString path = env.value(QStringLiteral("LD_LIBRARY_PATH"));
    env.insert(QStringLiteral("LD_LIBRARY_PATH"), folder.path() + (path.isEmpty() ? QString() : QLatin1Char(':') + path));
    QProcess host;
    host.setProcessEnvironment(env);
    host.start(QStringLiteral(VOGUI_HOST_PROGRAM),
               {QStringLiteral("--load"), vogui, QStringLiteral("--timeout"), QStringLiteral("30"), script.fileName(),
                folder.filePath(QStringLiteral("tone.wav"))});
    const HostRun run = finishHost(host);
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 0, qPrintable(run.all()));
    QStringList out = run.out;
    out.sort();
    QCOMPARE(out, (QStringList{
                      QStringLiteral("getCurrentTime [-1,false]"),
                      QStringLiteral("getSystemVolume [0]"),
                      QStringLiteral("getSystemVolume [0]"),
                      QStringLiteral("onPlayChange {\"isPlaying\":false,\"playerKey\":1}"),
                      QStringLiteral("pause []"),
                      QStringLiteral("play [false]"),
                      QStringLiteral("prepare [\"cannot play\"]"),
                      QStringLiteral("stop []"),
                  }));
    QVERIFY2(run.err.contains(QLatin1String("W/soundmgr: cannot load libvoguimedia.so")), qPrintable(run.err));
    QCOMPARE(run.err.count(QLatin1String("W/soundmgr: no sound server: the system volume reads 0")), 1);
}

QTEST_GUILESS_MAIN(tst_RCTQSoundHost)
#include "tst_rctqsoundhost.moc"
