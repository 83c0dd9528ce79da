// The animation widget: header reading, loops, direction, goto and markers,
// driven tick by tick with the frame thread building the frames.
#include "lottiefixtures.h"

#include "content/lottie/batchrenderer.h"
#include "content/lottie/bmtree.h"
#include "content/lottie/lottieanimation.h"

#include <QtTest/QtTest>

using namespace Lf;

// Feeds small generated documents to a LottieAnimation and checks the state it reports and the
// frames it shows. The header tests compare what a load reads with rows of expected values, and
// BMTree's header read with its whole parse. Most playback tests go through run(), which repeats
// tick() while the animation plays; tick() waits until BatchRenderer holds the current frame, then
// steps and paints by hand. The widget must therefore be set up (size, loops, direction) before
// load(), because with autoPlay left on a load starts the play at once. The last test leaves the
// ticking to the real timer.
class tst_LottieAnimation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void header_data();
    void header();
    void headerAgreesWithParser_data();
    void headerAgreesWithParser();
    void refusedDocuments_data();
    void refusedDocuments();
    void markersBelongToOneAnimation();
    void loops_data();
    void loops();
    void playAfterFinished();
    void reverse();
    void gotoClamps();
    void gotoMarker();
    void frameRateAndDuration();
    void badLoadKeepsAnimation();
    void playsAtTheFrameBound();
    void fastRateTicksBounded();

private:
    // One timer tick and the paint it asks for, once the frame thread has
    // built the current frame. Returns the frame that was shown, or -1.
    int tick(LottieAnimation &animation);
    // Gives at most `ticks` ticks and returns the frames shown, in order. `finished` is written on
    // return without a check, so it must point to an int; it receives the number of finished
    // signals of this call alone.
    QVector<int> run(LottieAnimation &animation, int ticks, int *finished);
};

namespace {

// "ip" and "op" in `extra` win over the two integers. That lets a row pass texts, fractions or
// values beyond int, and the integers given beside them are then ignored.
QByteArray animation(int ip, int op, QJsonObject extra = {})
{
    if (!extra.contains("ip"))
        extra.insert("ip", ip);
    if (!extra.contains("op"))
        extra.insert("op", op);
    // The layer gets an "op" of its own, far beyond the short ranges used here, so the document's
    // "ip" and "op" are what limits the play.
    return document(QJsonArray{shapeLayer({group({rect({32, 32}, {20, 20}), fill(1, 0, 0)})}, {{"op", 100000}})}, extra);
}

} // namespace

int tst_LottieAnimation::tick(LottieAnimation &a)
{
    // Read before the step, because renderNextFrame moves the current frame on; afterwards it
    // would name the next frame instead of the shown one.
    const int frame = a.currentFrame();
    const bool inRange = frame >= a.startFrame() && frame <= a.endFrame();
    // A current frame outside the range means the play has run out, and waiting for it to be built
    // could use up the whole 30 seconds. A frame in range that is not built in time gives -2,
    // which run() keeps in its list, so the comparison fails with a visible -2.
    if (inRange && !QTest::qWaitFor([&] { return BatchRenderer::instance()->getFrame(&a, frame) != nullptr; }, 30000))
        return -2;
    // Called by name through the meta-object, so renaming the slot still compiles and only fails
    // at run time. Widget and test share a thread, which makes the call direct: the step is over
    // before the grab below.
    QMetaObject::invokeMethod(&a, "renderNextFrame");
    // Grabbing paints the widget into a pixmap, so the paint happens without a window on the
    // screen.
    a.grab();
    return inRange ? frame : -1;
}

QVector<int> tst_LottieAnimation::run(LottieAnimation &a, int ticks, int *finished)
{
    // A new spy for this call: signals of earlier runs on the same animation are not counted.
    QSignalSpy spy(&a, &LottieAnimation::finished);
    QVector<int> shown;
    // Ticks come from the timer: none while it is stopped.
    for (int i = 0; i < ticks && a.isPlaying(); ++i) {
        const int frame = tick(a);
        // The tick that ends the play returns -1 and leaves no entry. One play of frames 0 to 2
        // thus takes four ticks but lists three frames.
        if (frame != -1)
            shown.append(frame);
    }
    *finished = spy.count();
    return shown;
}

// `interval` is in milliseconds and follows from the rate: 1000 / 30 gives 33, 1000 / 25 gives 40.
// `warnings` holds the exact texts the load must log.
void tst_LottieAnimation::header_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("interval");
    QTest::addColumn<QStringList>("warnings");

    QTest::newRow("plain") << animation(0, 60) << 0 << 60 << 30 << 33 << QStringList();
    // Rates are rounded to the nearest whole number; cutting off the fraction would give 29.
    QTest::newRow("fr 29.97") << animation(0, 60, {{"fr", 29.97}}) << 0 << 60 << 30 << 33 << QStringList();
    QTest::newRow("fr 25") << animation(5, 20, {{"fr", 25}}) << 5 << 20 << 25 << 40 << QStringList();
    // A rate of 0 would have no tick interval, so it is passed over and 30 stays.
    QTest::newRow("fr 0 keeps the rate") << animation(0, 10, {{"fr", 0}}) << 0 << 10 << 30 << 33 << QStringList();
    QTest::newRow("numeric texts") << animation(0, 0, {{"ip", "3"}, {"op", "9"}}) << 3 << 9 << 30 << 33 << QStringList();
    // Rounded to the nearest frame, as 59.6 becomes 60; truncation would lose the last frame.
    QTest::newRow("fractional frames") << animation(0, 0, {{"ip", 0.4}, {"op", 59.6}}) << 0 << 60 << 30 << 33 << QStringList();
    QTest::newRow("marker dr") << animation(0, 10, {{"markers", QJsonArray{QJsonObject{{"cm", "a"}, {"tm", 4}, {"dr", 5}}}}})
                               << 0 << 10 << 30 << 33 << QStringList{"property 'dr' not support in a marker"};
    // A rate above what a screen shows ticks at most 240 times a second;
    // frame numbers are bounded where they are read.
    QTest::newRow("fr 1e9") << animation(0, 60, {{"fr", 1e9}}) << 0 << 60 << 240 << 5 << QStringList();
    // This value fits no int, and converting such a double is undefined in C++, so the bound has
    // to be applied before the conversion.
    QTest::newRow("fr 1e300") << animation(0, 60, {{"fr", 1e300}}) << 0 << 60 << 240 << 5 << QStringList();
    // 1000 / 240 is a little over 4 ms, yet 5 is expected: the interval has a lower bound of its
    // own beside the bound on the rate.
    QTest::newRow("fr 500") << animation(0, 60, {{"fr", 500}}) << 0 << 60 << 240 << 5 << QStringList();
    // Below the cap of 240 the rate stays as it is, and 1000 / 200 meets the smallest interval
    // exactly.
    QTest::newRow("fr 200") << animation(0, 60, {{"fr", 200}}) << 0 << 60 << 200 << 5 << QStringList();
    // Both ends are pulled to the same bound, which leaves a range of one frame, not an empty one.
    QTest::newRow("frames at the int limit") << animation(2147483647, 2147483647) << 10000000 << 10000000 << 30 << 33
                                             << QStringList();
    // The bound is the same on the negative side, and it holds for numbers written as text too.
    QTest::newRow("frames beyond int") << animation(0, 0, {{"ip", -1e12}, {"op", "99999999999"}})
                                       << -10000000 << 10000000 << 30 << 33 << QStringList();
    // A non-empty "chars" list is only warned about; the load still has to end in Ready.
    QTest::newRow("chars") << animation(0, 10, {{"chars", QJsonArray{QJsonObject()}}}) << 0 << 10 << 30 << 33
                           << QStringList{"chars not supported"};
}

void tst_LottieAnimation::header()
{
    QFETCH(QByteArray, json);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(int, rate);
    QFETCH(int, interval);
    QFETCH(QStringList, warnings);
    // Registered before the load that logs them. QtTest also fails the test when an expected
    // message does not come, so this checks that the warnings are given.
    for (const QString &warning : warnings)
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    LottieAnimation a;
    // Set before the load, so that the last check shows that loading alone starts nothing.
    a.setProperty("autoPlay", false);
    QSignalSpy status(&a, &LottieAnimation::statusChanged);
    a.load(json);
    QCOMPARE(a.status(), LottieAnimation::Ready);
    QCOMPARE(status.count(), 2); // Loading, then Ready
    QCOMPARE(a.startFrame(), start);
    QCOMPARE(a.endFrame(), end);
    QCOMPARE(a.frameRate(), rate);
    QCOMPARE(a.timerInterval(), interval);
    QVERIFY(!a.isPlaying());
}

void tst_LottieAnimation::headerAgreesWithParser_data()
{
    // The header read checks the text and parses only the header's members:
    // what it accepts, refuses and reads must be what a whole parse gives.
    QTest::addColumn<QByteArray>("json");
    const QByteArray tail = R"("layers": [{"ty": 4, "nm": "a\u00e9\"b", "ks": {"p": {"k": [1.5e2, -0.25E-1, 0]}}}], "assets": [])";
    QTest::newRow("whole header") << QByteArray(R"({"v": "5.5", "ip": 3, "op": 90.6, "fr": 29.97, "w": 512, "h": "64",
        "markers": [{"cm": "intro", "tm": 10, "dr": 0}, {"cm": "\u4e2d", "tm": 20}], "chars": [{"ch": "x"}], )" + tail + "}");
    QTest::newRow("UTF-8 names") << QByteArray("{\"nm\": \"\xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x98\x80\", \"op\": 5}");
    QTest::newRow("empty chars") << QByteArray(R"({"chars": [ ], "op": 1})");
    // Two different keys in three members: the count is compared with the size of the parsed
    // object, so a repeated key may count once only, and the value kept for "op" must be the
    // parser's choice.
    QTest::newRow("a member twice") << QByteArray(R"({"op": 1, "op": 7, "ip": 2})");
    // The escape spells the letter o, so this key is "op". Comparing the raw bytes of keys would
    // miss it.
    QTest::newRow("escaped key") << QByteArray(R"({"\u006fp": 12, "ip": 1})");
    QTest::newRow("huge number") << QByteArray(R"({"op": 5, "x": 1e999})");
    // A 1 with 400 zeros is beyond the largest double, about 1.8e308, without any exponent to give
    // it away.
    QTest::newRow("long number") << QByteArray("{\"op\": 1" + QByteArray(400, '0') + "}");
    QTest::newRow("array root") << QByteArray("[1, {\"op\": 2}]");
    QTest::newRow("scalar root") << QByteArray("42");
    QTest::newRow("empty object") << QByteArray(" { } ");
    // From here to the overlong UTF-8 row the fault comes after a good "ip". A read that stopped
    // once it had its header members would accept these documents where the whole parse refuses
    // them.
    QTest::newRow("truncated") << QByteArray(R"({"ip": 0, "layers": [{"ty": 4})");
    QTest::newRow("trailing text") << QByteArray(R"({"ip": 0} x)");
    QTest::newRow("trailing comma") << QByteArray(R"({"ip": 0, "layers": [1, 2, ]})");
    QTest::newRow("bad number") << QByteArray(R"({"ip": 0, "layers": [01]})");
    QTest::newRow("bad literal") << QByteArray(R"({"ip": 0, "hd": tru})");
    QTest::newRow("bad escape") << QByteArray(R"({"ip": 0, "nm": "a\x"})");
    // Not a raw string: the compiler turns \t into a real tab, which JSON does not allow unescaped
    // inside a string.
    QTest::newRow("control character") << QByteArray("{\"ip\": 0, \"nm\": \"a\tb\"}");
    // The byte c3 opens a two-byte sequence, but 28 is no continuation byte. The next row has the
    // right shape but spends two bytes on a character that needs one.
    QTest::newRow("bad UTF-8") << QByteArray("{\"ip\": 0, \"nm\": \"\xc3\x28\"}");
    QTest::newRow("overlong UTF-8") << QByteArray("{\"ip\": 0, \"nm\": \"\xc0\xaf\"}");
    QTest::newRow("nested too deep") << (QByteArray("{\"a\":") + QByteArray(200, '[') + QByteArray(200, ']') + '}');
    // The outer object is a level too, hence one array fewer than MaxJsonDepth.
    QTest::newRow("nested to the limit") << (QByteArray("{\"a\":") + QByteArray(BMTree::MaxJsonDepth - 1, '[')
                                             + QByteArray(BMTree::MaxJsonDepth - 1, ']') + '}');
}

void tst_LottieAnimation::headerAgreesWithParser()
{
    QFETCH(QByteArray, json);
    QJsonObject root, header;
    QString parseError, headerError;
    // No object has -1 members, so readHeader must set the count even for a document it refuses.
    int members = -1;
    const bool parsed = BMTree::readJson(json, &root, &parseError);
    QCOMPARE(BMTree::readHeader(json, &header, &members, &headerError), parsed);
    QCOMPARE(headerError, parseError);
    QCOMPARE(members, root.size());
    // A key missing on both sides compares equal, as both give an undefined value.
    for (const char *key : {"ip", "op", "fr", "w", "h", "markers"})
        QCOMPARE(header.value(QLatin1String(key)), root.value(QLatin1String(key)));
    // Only emptiness is compared, so the header read need not deliver the whole "chars" list.
    QCOMPARE(header.value("chars").toArray().isEmpty(), root.value("chars").toArray().isEmpty());
}

void tst_LottieAnimation::refusedDocuments_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("warns");
    QTest::newRow("no JSON") << QByteArray("{\"ip\": 0,") << true;
    // Valid JSON with nothing to play ends in Error as well, but is no parse error, so no message
    // is expected for it.
    QTest::newRow("empty object") << QByteArray("{}") << false;
    QTest::newRow("array") << QByteArray("[1, 2]") << false;
    QTest::newRow("nested too deep") << (QByteArray("{\"a\":") + QByteArray(200, '[') + QByteArray(200, ']') + '}') << true;
}

void tst_LottieAnimation::refusedDocuments()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, warns);
    if (warns)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^JSON parse error:"));
    LottieAnimation a;
    a.load(json);
    QCOMPARE(a.status(), LottieAnimation::Error);
    // The source text is kept even when the load is refused.
    QCOMPARE(a.jsonSource(), json);
}

void tst_LottieAnimation::markersBelongToOneAnimation()
{
    LottieAnimation a;
    a.setProperty("autoPlay", false);
    a.load(animation(0, 60, {{"markers", QJsonArray{QJsonObject{{"cm", "intro"}, {"tm", 10}},
                                                  QJsonObject{{"cm", "outro"}, {"tm", 50}}}}}));
    QCOMPARE(a.markers().value("outro"), 50);
    // The second load must replace the marker table, not add to it: "intro" moves from 10 to 20
    // and "outro" is gone.
    a.load(animation(0, 60, {{"markers", QJsonArray{QJsonObject{{"cm", "intro"}, {"tm", 20}}}}}));
    QCOMPARE(a.markers().value("intro"), 20);
    QVERIFY(!a.markers().contains("outro"));
    QVERIFY(!a.gotoAndPlay(QStringLiteral("outro")));
}

void tst_LottieAnimation::loops_data()
{
    QTest::addColumn<int>("loops");
    QTest::addColumn<QVector<int>>("shown");
    QTest::addColumn<int>("finished");
    QTest::newRow("once") << 1 << QVector<int>{0, 1, 2} << 1;
    QTest::newRow("0 plays once") << 0 << QVector<int>{0, 1, 2} << 1;
    QTest::newRow("three times") << 3 << QVector<int>{0, 1, 2, 0, 1, 2, 0, 1, 2} << 1;
    // Twelve ticks show twelve frames, so going back to the first frame costs no tick of its own.
    QTest::newRow("for ever") << -1 << QVector<int>{0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2} << 0;
}

void tst_LottieAnimation::loops()
{
    QFETCH(int, loops);
    QFETCH(QVector<int>, shown);
    QFETCH(int, finished);
    LottieAnimation a;
    a.resize(64, 64);
    a.setProperty("loops", loops);
    a.load(animation(0, 2));
    QVERIFY(a.isPlaying());
    int ended = 0;
    QCOMPARE(run(a, 12, &ended), shown);
    QCOMPARE(ended, finished);
    // Twelve ticks are enough for the longest finite row: nine frames and the tick that ends the
    // play.
    QCOMPARE(a.isPlaying(), loops == -1);
}

void tst_LottieAnimation::playAfterFinished()
{
    LottieAnimation a;
    a.resize(64, 64);
    a.load(animation(0, 2));
    int ended = 0;
    // Three ticks show frames 0 to 2 and the fourth ends the play, leaving the current frame
    // outside the range.
    run(a, 4, &ended);
    QCOMPARE(ended, 1);
    // play only ends again, one tick later, showing nothing new.
    a.play();
    QCOMPARE(run(a, 2, &ended), QVector<int>());
    QCOMPARE(ended, 1);
    // start plays again from the first frame; stop shows it and waits.
    a.start();
    QCOMPARE(run(a, 2, &ended), (QVector<int>{0, 1}));
    a.stop();
    QVERIFY(!a.isPlaying());
    QCOMPARE(a.currentFrame(), 0);
}

void tst_LottieAnimation::reverse()
{
    LottieAnimation a;
    a.resize(64, 64);
    a.setProperty("loops", 2);
    // The direction is set before the load, so that the play starts from the last frame.
    a.setDirection(LottieAnimation::Reverse);
    a.load(animation(0, 2));
    int ended = 0;
    QCOMPARE(run(a, 8, &ended), (QVector<int>{2, 1, 0, 2, 1, 0}));
    QCOMPARE(ended, 1);
}

void tst_LottieAnimation::gotoClamps()
{
    LottieAnimation a;
    a.resize(64, 64);
    a.setProperty("autoPlay", false);
    a.load(animation(0, 60));
    a.gotoAndPlay(10000);
    QCOMPARE(a.currentFrame(), 60);
    QVERIFY(a.isPlaying());
    // Clamped at the lower end, and the play started above has to stop.
    a.gotoAndStop(-5);
    QCOMPARE(a.currentFrame(), 0);
    QVERIFY(!a.isPlaying());
    // The frame asked for is built anew and shown at the next tick.
    QCOMPARE(tick(a), 0);
}

void tst_LottieAnimation::gotoMarker()
{
    LottieAnimation a;
    a.resize(64, 64);
    a.setProperty("autoPlay", false);
    a.load(animation(0, 60, {{"markers", QJsonArray{QJsonObject{{"cm", "middle"}, {"tm", 30}}}}}));
    // An unknown marker returns false and leaves the current frame alone.
    QVERIFY(!a.gotoAndStop(QStringLiteral("nowhere")));
    QCOMPARE(a.currentFrame(), 0);
    QVERIFY(a.gotoAndStop(QStringLiteral("middle")));
    QCOMPARE(a.currentFrame(), 30);
    QVERIFY(a.gotoAndPlay(QStringLiteral("middle")));
    QVERIFY(a.isPlaying());
}

void tst_LottieAnimation::frameRateAndDuration()
{
    LottieAnimation a;
    a.setProperty("autoPlay", false);
    a.load(animation(0, 60));
    // The length is op - ip over the rate: 60 / 30 gives 2 seconds. With true it is the number of
    // frames.
    QCOMPARE(a.getDuration(), 2.0);
    QCOMPARE(a.getDuration(true), 60.0);
    // A rate of 0 is ignored here as it is in the header.
    a.setFrameRate(0);
    QCOMPARE(a.frameRate(), 30);
    a.setFrameRate(25);
    QCOMPARE(a.timerInterval(), 40);
    // Goes back to the rate of the loaded document, dropping the 25 set above.
    a.resetFrameRate();
    QCOMPARE(a.frameRate(), 30);
}

void tst_LottieAnimation::badLoadKeepsAnimation()
{
    LottieAnimation a;
    a.resize(64, 64);
    a.setProperty("loops", -1);
    a.load(animation(0, 2));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^JSON parse error:"));
    a.load("not json");
    QCOMPARE(a.status(), LottieAnimation::Error);
    // The status speaks of the last load, while the play belongs to the last good document, which
    // goes on from its first frame.
    QVERIFY(a.isPlaying());
    int ended = 0;
    QCOMPARE(run(a, 3, &ended), (QVector<int>{0, 1, 2}));
}

void tst_LottieAnimation::playsAtTheFrameBound()
{
    // The last frame of the range is shown and the play ends there, without
    // stepping past the largest frame number.
    LottieAnimation a;
    a.resize(64, 64);
    a.load(animation(2147483647, 2147483647));
    int ended = 0;
    QCOMPARE(run(a, 3, &ended), QVector<int>{LottieAnimation::MaxFrame});
    QCOMPARE(ended, 1);
    a.setProperty("direction", LottieAnimation::Reverse);
    // Written as a subtraction because 2147483648 does not fit an int, so its negation would be a
    // constant of a wider type.
    a.load(animation(-2147483647 - 1, -2147483647 - 1));
    QCOMPARE(run(a, 3, &ended), QVector<int>{-LottieAnimation::MaxFrame});
    QCOMPARE(ended, 1);
}

void tst_LottieAnimation::fastRateTicksBounded()
{
    // "fr" 1e9 once asked for a 0 ms timer that kept a core busy: count the
    // ticks the timer gives while the event loop runs.
    LottieAnimation a;
    a.setProperty("loops", -1);
    a.load(animation(0, 60, {{"fr", 1e9}}));
    QVERIFY(a.isPlaying());
    // Relies on the widget having its timer as a child object; that is the only way the test
    // reaches it.
    auto *timer = a.findChild<QTimer *>();
    QVERIFY(timer);
    int ticks = 0;
    connect(timer, &QTimer::timeout, this, [&ticks] { ++ticks; });
    QElapsedTimer elapsed;
    elapsed.start();
    QTest::qWait(300);
    // Measured again, as the wait may last longer than asked. For 300 ms the limit is 300 / 5 + 5
    // = 65 ticks.
    const qint64 ms = elapsed.elapsed();
    // At most one tick per 5 ms, with room for a late start.
    QVERIFY2(ticks <= ms / LottieAnimation::MinTickInterval + 5,
             qPrintable(QStringLiteral("%1 ticks in %2 ms").arg(ticks).arg(ms)));
    // A timer that never fired would pass the upper limit too.
    QVERIFY(ticks > 0);
}

QTEST_MAIN(tst_LottieAnimation)
#include "tst_lottieanimation.moc"
