// The sound module with real players through a private PulseAudio null
// sink: each key's one waiting callback and who answers it, the play
// events, effects kept per URL, positions and the failures that must not
// leave a script waiting.
#include "content/media/rctqsoundmanager.h"
#include "core/voguientry.h"

#include "mediafixture.h"
#include "vomodulefixture.h"
#include "votestlog.h"

#include <QtMultimedia/QSoundEffect>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>

namespace {
constexpr int Timeout = 15000;
}

class tst_RCTQSoundManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void prepareAnswersDuration();
    void playUntilTheEnd();
    void playInterruptsPrepare();
    void secondPlayWhilePlaying();
    void pauseAndResume();
    void stopAnswersTrueReleaseFalse_data();
    void stopAnswersTrueReleaseFalse();
    void prepareAgainReleasesTheFirstPlayer();
    void missingFileAnswersAnError();
    void keysWithoutPlayer();
    void positions();
    void effectsPerUrl();
    void effectsOfWholeWavsOnly_data();
    void effectsOfWholeWavsOnly();
    void effectLoadingForEver();
    void systemVolume();

private:
    WexaCall call(const char *method, const QVariantList &args) { return m_fx.call(method, args); }
    QList<QVariantList> answers(const WexaCall &c) const;
    // Waits for the first answer of a call.
    QVariantList answerOf(const WexaCall &c);
    // The onPlayChange bodies so far, as "key:playing".
    QStringList playChanges() const;
    QString tone() const { return m_media.filePath(QStringLiteral("tone.wav")); }
    // A prepared player of the tone under key.
    bool prepared(int key);

    PulseNullSink m_pulse;
    QTemporaryDir m_media;
    VoModuleFixture<RCTQSoundManager> m_fx;
};

void tst_RCTQSoundManager::initTestCase()
{
    QVERIFY(m_pulse.start());
    QVERIFY(writeTone(tone(), 600));
}

void tst_RCTQSoundManager::init() { QVERIFY(m_fx.load(&wexa_load_module)); }

void tst_RCTQSoundManager::cleanup()
{
    if (m_fx.module())
        m_fx.module()->invalidate();
    m_fx.reset();
    QTRY_COMPARE_WITH_TIMEOUT(WEXAObject::liveCount("RCTQAvPlayer"), 0, Timeout);
}

QList<QVariantList> tst_RCTQSoundManager::answers(const WexaCall &c) const
{
    m_fx->drain();
    QList<QVariantList> out;
    for (const WexaRecord &r : m_fx->answersOf(c))
        out << r.args;
    return out;
}

QVariantList tst_RCTQSoundManager::answerOf(const WexaCall &c)
{
    WexaTestKit::waitFor([&] { return !answers(c).isEmpty(); }, Timeout);
    const QList<QVariantList> all = answers(c);
    return all.isEmpty() ? QVariantList{QStringLiteral("(no answer)")} : all.first();
}

QStringList tst_RCTQSoundManager::playChanges() const
{
    m_fx->drain();
    QStringList out;
    for (const WexaRecord &r : m_fx->records(WEXABridge::ModuleEvent, QStringLiteral("onPlayChange"))) {
        const QVariantMap body = r.body.toMap();
        out << QStringLiteral("%1:%2").arg(body.value(QStringLiteral("playerKey")).toInt())
                   .arg(body.value(QStringLiteral("isPlaying")).toBool());
    }
    return out;
}

bool tst_RCTQSoundManager::prepared(int key)
{
    const QVariantList answer = answerOf(call("prepare", {tone(), key, QVariantMap()}));
    return answer.size() == 2 && answer.first().isNull();
}

void tst_RCTQSoundManager::prepareAnswersDuration()
{
    const QVariantList answer = answerOf(call("prepare", {tone(), 1, QVariantMap()}));
    QCOMPARE(answer.size(), 2);
    QVERIFY(answer.at(0).isNull());
    const double duration = answer.at(1).toMap().value(QStringLiteral("duration")).toDouble();
    QVERIFY2(qAbs(duration - 0.6) < 0.05, qPrintable(QString::number(duration)));
}

// The play callback is answered [true] when the player stops at the end;
// the script hears the start and the stop.
void tst_RCTQSoundManager::playUntilTheEnd()
{
    QVERIFY(prepared(1));
    const WexaCall play = call("play", {1});
    QCOMPARE(answerOf(play), QVariantList{true});
    QCOMPARE(answers(play).size(), 1);
    QVERIFY(playChanges().startsWith(QStringLiteral("1:1")));
    QCOMPARE(playChanges().last(), QStringLiteral("1:0"));
}

void tst_RCTQSoundManager::playInterruptsPrepare()
{
    VoTestLog log;
    const WexaCall prepare = call("prepare", {tone(), 2, QVariantMap()});
    const WexaCall play = call("play", {2});
    QCOMPARE(answerOf(prepare), QVariantList{false});
    QCOMPARE(VoTestLog::count(2, QStringLiteral("soundmgr"), QStringLiteral("play interrupted: 2")), 1);
    QCOMPARE(answerOf(play), QVariantList{true});
    QCOMPARE(answers(prepare).size(), 1);
}

void tst_RCTQSoundManager::secondPlayWhilePlaying()
{
    QVERIFY(prepared(3));
    const WexaCall first = call("play", {3});
    QVERIFY(WexaTestKit::waitFor([&] { return m_fx.callAndWait("getCurrentTime", {3}).args.value(1).toBool(); },
                                 Timeout));
    VoTestLog log;
    const WexaCall second = call("play", {3});
    QCOMPARE(answerOf(second), QVariantList{false});
    QCOMPARE(VoTestLog::count(2, QStringLiteral("soundmgr"), QStringLiteral("already playing: 3")), 1);
    // The first play is still the one waiting.
    QCOMPARE(answerOf(first), QVariantList{true});
}

// Pausing sends no event; playing again resumes, answers the earlier play
// [false] as interrupted and waits with the new one.
void tst_RCTQSoundManager::pauseAndResume()
{
    QVERIFY(prepared(4));
    const WexaCall first = call("play", {4});
    QVERIFY(WexaTestKit::waitFor([&] { return m_fx.callAndWait("getCurrentTime", {4}).args.value(1).toBool(); },
                                 Timeout));
    QCOMPARE(answerOf(call("pause", {4})), QVariantList());
    const int changes = playChanges().size();
    QTest::qWait(200); // a pause event would have arrived by now
    QCOMPARE(playChanges().size(), changes);
    const WexaCall second = call("play", {4});
    QCOMPARE(answerOf(first), QVariantList{false});
    QCOMPARE(playChanges().value(changes), QStringLiteral("4:1"));
    QCOMPARE(answerOf(second), QVariantList{true});
}

void tst_RCTQSoundManager::stopAnswersTrueReleaseFalse_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariantList>("answer");
    QTest::newRow("stop") << "stop" << QVariantList{true};
    QTest::newRow("release") << "release" << QVariantList{false};
}

void tst_RCTQSoundManager::stopAnswersTrueReleaseFalse()
{
    QFETCH(QString, method);
    QFETCH(QVariantList, answer);
    QVERIFY(prepared(5));
    const WexaCall play = call("play", {5});
    QVERIFY(WexaTestKit::waitFor([&] { return m_fx.callAndWait("getCurrentTime", {5}).args.value(1).toBool(); },
                                 Timeout));
    call(method.toLatin1().constData(), {5});
    QCOMPARE(answerOf(play), answer);
    QCOMPARE(answers(play).size(), 1);
}

// A key prepared again lets its first player go: the first prepare is
// answered [false], and only one player is left.
void tst_RCTQSoundManager::prepareAgainReleasesTheFirstPlayer()
{
    const WexaCall first = call("prepare", {tone(), 6, QVariantMap()});
    const WexaCall second = call("prepare", {tone(), 6, QVariantMap()});
    QCOMPARE(answerOf(first), QVariantList{false});
    QCOMPARE(answerOf(second).value(0), QVariant());
    QTRY_COMPARE_WITH_TIMEOUT(WEXAObject::liveCount("RCTQAvPlayer"), 1, Timeout);
}

void tst_RCTQSoundManager::missingFileAnswersAnError()
{
    VoTestLog log;
    const QVariantList answer =
        answerOf(call("prepare", {m_media.filePath(QStringLiteral("none.wav")), 7, QVariantMap()}));
    QCOMPARE(answer.size(), 1);
    QVERIFY(answer.first().toString().size() > 0);
    QVERIFY(answer.first().toString() != QLatin1String("(no answer)"));
}

void tst_RCTQSoundManager::keysWithoutPlayer()
{
    QCOMPARE(answerOf(call("play", {8})), QVariantList{false});
    QCOMPARE(playChanges(), QStringList{QStringLiteral("8:0")});
    QCOMPARE(answerOf(call("pause", {8})), QVariantList{QStringLiteral("no player: 8")});
    QCOMPARE(answerOf(call("stop", {8})), QVariantList{QStringLiteral("no player: 8")});
    QCOMPARE(answerOf(call("getCurrentTime", {8})), (QVariantList{-1, false}));
    for (const char *method : {"setVolume", "setSpeed", "setNumberOfLoops", "setCurrentTime"})
        call(method, {8, 1e300});
    call("release", {8});
    QCOMPARE(WEXAObject::liveCount("RCTQAvPlayer"), 0);
}

void tst_RCTQSoundManager::positions()
{
    QVERIFY(prepared(9));
    call("setCurrentTime", {9, 0.25});
    QVERIFY(WexaTestKit::waitFor(
        [&] { return qAbs(m_fx.callAndWait("getCurrentTime", {9}).args.value(0).toDouble() - 0.25) < 0.02; },
        Timeout));
    QCOMPARE(m_fx.callAndWait("getCurrentTime", {9}).args.value(1).toBool(), false);
}

// One effect per URL, played again while kept; released, a new one.
void tst_RCTQSoundManager::effectsPerUrl()
{
    const QString url = QUrl::fromLocalFile(tone()).toString();
    call("playWav", {url});
    call("playWav", {url});
    m_fx->drain();
    QList<QSoundEffect *> effects = m_fx.module()->findChildren<QSoundEffect *>();
    QCOMPARE(effects.size(), 1);
    const QPointer<QSoundEffect> first = effects.first();
    QCOMPARE(first->source(), QUrl(url));
    // Released while it loads: deleted when the load is over (Qt's cache
    // would make the deletion wait for it).
    call("releaseWav", {url});
    m_fx->drain();
    QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), Timeout);
    QCOMPARE(m_fx.module()->findChildren<QSoundEffect *>().size(), 0);
    call("playWav", {url});
    call("stopWav", {url});
    call("stopWav", {QStringLiteral("file:///none.wav")});
    m_fx->drain();
    QCOMPARE(m_fx.module()->findChildren<QSoundEffect *>().size(), 1);
}

// Files Qt's decoder would wait on for ever are refused before Qt sees them;
// the module can then still let its effects go.
void tst_RCTQSoundManager::effectsOfWholeWavsOnly_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("played");

    QByteArray whole = wavHeader(200);
    whole.append(200, '\x10');
    QByteArray listChunk = wavHeader(0).left(36); // up to the data chunk
    listChunk += QByteArray("LIST\x04\0\0\0abcd", 12) + QByteArray("data\xc8\0\0\0", 8) + QByteArray(200, '\x10');
    QTest::newRow("text") << QByteArray("hello\n") << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("header only") << wavHeader(16000) << false;
    QTest::newRow("data cut short") << whole.left(44 + 100) + QByteArray() << false;
    QTest::newRow("no data chunk") << wavHeader(0).left(36) << false;
    QTest::newRow("empty data") << wavHeader(0) << false;
    QTest::newRow("not PCM") << wavHeader(200).replace(20, 2, QByteArray("\x02\0", 2)) + QByteArray(200, 'x') << false;
    QTest::newRow("whole") << whole << true;
    QTest::newRow("a chunk before the data") << listChunk << true;
}

void tst_RCTQSoundManager::effectsOfWholeWavsOnly()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, played);

    QFile file(m_media.filePath(QStringLiteral("effect.wav")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
    file.close();
    VoTestLog log;
    VoTestLog::clear();
    const QString url = QUrl::fromLocalFile(file.fileName()).toString();
    call("playWav", {url});
    m_fx->drain();
    QCOMPARE(m_fx.module()->findChildren<QSoundEffect *>().size(), played ? 1 : 0);
    QCOMPARE(log.count(2, QStringLiteral("soundmgr"), QStringLiteral("not a whole WAV file: ") + url), played ? 0 : 1);
    // Another effect plays beside, and both go at the end (cleanup).
    call("playWav", {QUrl::fromLocalFile(tone()).toString()});
    m_fx->drain();
    const QList<QSoundEffect *> effects = m_fx.module()->findChildren<QSoundEffect *>();
    QCOMPARE(effects.size(), played ? 2 : 1);
    for (QSoundEffect *effect : effects)
        QTRY_COMPARE_WITH_TIMEOUT(effect->status(), QSoundEffect::Ready, Timeout);
}

// A file from a server that ends short stays loading for ever: releasing
// another effect meanwhile, and the module's end, do not wait for it.
void tst_RCTQSoundManager::effectLoadingForEver()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    connect(&server, &QTcpServer::newConnection, &server, [&server] {
        QTcpSocket *socket = server.nextPendingConnection();
        connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            if (!socket->readAll().contains("\r\n\r\n"))
                return;
            const QByteArray body = wavHeader(16000);
            socket->write("HTTP/1.0 200 OK\r\nContent-Type: audio/x-wav\r\nContent-Length: "
                          + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            socket->disconnectFromHost();
        });
    });
    const QString remote = QStringLiteral("http://127.0.0.1:%1/cut.wav").arg(server.serverPort());
    const QString local = QUrl::fromLocalFile(tone()).toString();
    call("playWav", {remote});
    call("playWav", {local});
    m_fx->drain();
    QPointer<QSoundEffect> loading;
    QPointer<QSoundEffect> ready;
    for (QSoundEffect *effect : m_fx.module()->findChildren<QSoundEffect *>())
        (effect->source() == QUrl(remote) ? loading : ready) = effect;
    QVERIFY(loading && ready);
    QTRY_COMPARE_WITH_TIMEOUT(ready->status(), QSoundEffect::Ready, Timeout);
    QCOMPARE(loading->status(), QSoundEffect::Loading);
    VoTestLog log;
    VoTestLog::clear();
    call("releaseWav", {local});
    m_fx->drain();
    m_fx.module()->invalidate();
    QCOMPARE(log.count(2, QStringLiteral("soundmgr"), QStringLiteral("2 sounds left to the process's end")), 1);
    QVERIFY(loading && ready); // kept, out of the module
    QCOMPARE(loading->parent(), nullptr);
    QCOMPARE(m_fx.module()->findChildren<QSoundEffect *>().size(), 0);
}

// The default output's volume as the test's server has it; 0.0, within the
// range scripts are given, without a server, which is logged once.
void tst_RCTQSoundManager::systemVolume()
{
    VoTestLog log;
    QCOMPARE(answerOf(call("getSystemVolume", {})), QVariantList{0.5});
    const QByteArray server = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:" + m_media.filePath(QStringLiteral("no-server")).toUtf8());
    const QVariantList none = answerOf(call("getSystemVolume", {}));
    const QVariantList again = answerOf(call("getSystemVolume", {}));
    qputenv("PULSE_SERVER", server);
    QCOMPARE(none, QVariantList{0.0});
    QCOMPARE(again, QVariantList{0.0});
    QCOMPARE(VoTestLog::count(2, QStringLiteral("soundmgr"), QStringLiteral("no sound server")), 1);
    QCOMPARE(answerOf(call("getSystemVolume", {})), QVariantList{0.5});
}

QTEST_MAIN(tst_RCTQSoundManager)
#include "tst_rctqsoundmanager.moc"
