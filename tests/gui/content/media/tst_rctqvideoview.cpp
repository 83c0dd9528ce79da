// Video views with a real player: what url, autoLoad and autoPlay start,
// the events and their bodies, play on a paused or playing player, the
// picture's size, a missing file, and a view destroyed while it plays.
#include "content/media/rctqvideoview.h"
#include "content/media/rctqvideoviewmanager.h"
#include "core/voguientry.h"

#include "viewfixture.h"
#include "mediafixture.h"
#include "rctqavplayer.h"
#include "votestlog.h"

#include <QtTest/QtTest>

namespace {
constexpr int Timeout = 15000;
const QVariantMap AllEvents{{"onStarted", true},     {"onStopped", true},  {"onMediaStatus", true},
                            {"onPlayState", true},   {"onPlayError", true}, {"onDuration", true},
                            {"onPosition", true}};
} // namespace

class tst_RCTQVideoView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void startsByProps_data();
    void startsByProps();
    void playsToTheEnd();
    void playOnPausedAndPlaying();
    void pictureFillsTheView();
    void missingFileReportsAnError();
    void invalidViewTags();
    void destroyedWhilePlaying();

private:
    RCTQVideoView *create(const QVariantMap &props)
    {
        QVariantMap all = AllEvents;
        for (auto it = props.begin(); it != props.end(); ++it)
            all.insert(it.key(), it.value());
        return m_views->create<RCTQVideoView>(*m_kit, m_nextTag++, all);
    }
    QList<WexaRecord> events(const QString &name) const
    {
        m_kit->drain();
        return m_kit->records(WEXABridge::ViewEvent, name);
    }
    bool waitEvents(const QString &name, int count)
    {
        return WexaTestKit::waitFor([&] { return events(name).size() >= count; }, Timeout);
    }
    QString video() const { return m_media.filePath(QStringLiteral("clip.avi")); }

    PulseNullSink m_pulse;
    QTemporaryDir m_media;
    QScopedPointer<WexaTestKit> m_kit;
    QScopedPointer<ViewFixture> m_views;
    RCTQVideoViewManager *m_manager = nullptr;
    int m_nextTag = 10;
};

void tst_RCTQVideoView::initTestCase()
{
    QVERIFY(m_pulse.start());
    QVERIFY(writeVideo(video(), 8));
}

void tst_RCTQVideoView::init()
{
    WexaTestKit::clearLogs();
    m_kit.reset(new WexaTestKit);
    QVERIFY(m_kit->loadModules(&wexa_load_module));
    m_manager = m_kit->module<RCTQVideoViewManager>();
    QVERIFY(m_manager);
    m_views.reset(new ViewFixture(QStringLiteral("RCTQVideoView")));
    m_views->showHost();
}

void tst_RCTQVideoView::cleanup()
{
    m_views.reset();
    m_kit.reset();
    QTRY_COMPARE_WITH_TIMEOUT(WEXAObject::liveCount("RCTQAvPlayer"), 0, Timeout);
}

void tst_RCTQVideoView::startsByProps_data()
{
    QTest::addColumn<bool>("autoLoad");
    QTest::addColumn<bool>("autoPlay");
    QTest::newRow("autoPlay") << false << true;
    QTest::newRow("autoLoad only") << true << false;
    QTest::newRow("neither") << false << false;
}

// A url with autoPlay starts once the props are applied; with autoLoad it
// only loads; with neither nothing happens.
void tst_RCTQVideoView::startsByProps()
{
    QFETCH(bool, autoLoad);
    QFETCH(bool, autoPlay);
    RCTQVideoView *view = create({{"url", video()}, {"autoLoad", autoLoad}, {"autoPlay", autoPlay}});
    QVERIFY(view);
    QCOMPARE(view->getURL(), video());
    if (autoPlay) {
        QVERIFY(waitEvents(QStringLiteral("onStarted"), 1));
        QCOMPARE(events(QStringLiteral("onStarted")).first().body.toMap().value(QStringLiteral("file")).toString(),
                 video());
        return;
    }
    if (autoLoad)
        QVERIFY(WexaTestKit::waitFor([&] { return view->player()->isLoaded(); }, Timeout));
    else
        QTest::qWait(500);
    QVERIFY(events(QStringLiteral("onStarted")).isEmpty());
    QCOMPARE(view->player()->isLoaded(), autoLoad);
}

void tst_RCTQVideoView::playsToTheEnd()
{
    RCTQVideoView *view = create({{"url", video()}});
    QVERIFY(view);
    m_kit->call(m_manager, "play", {view->reactTag});
    QVERIFY(waitEvents(QStringLiteral("onStopped"), 1));
    QVERIFY(!events(QStringLiteral("onStarted")).isEmpty());
    const QList<WexaRecord> durations = events(QStringLiteral("onDuration"));
    QVERIFY(!durations.isEmpty());
    QVERIFY(qAbs(durations.last().body.toMap().value(QStringLiteral("msec")).toLongLong() - 800) < 150);
    const QVariantMap state = events(QStringLiteral("onPlayState")).last().body.toMap();
    QCOMPARE(state.value(QStringLiteral("state")).toInt(), int(QtAV::AVPlayer::StoppedState));
    QCOMPARE(state.value(QStringLiteral("file")).toString(), video());
    bool endOfMedia = false;
    for (const WexaRecord &r : events(QStringLiteral("onMediaStatus")))
        endOfMedia |= r.body.toMap().value(QStringLiteral("status")).toInt() == QtAV::EndOfMedia;
    QVERIFY(endOfMedia);
}

// play on a paused player resumes and reports the start at once; on a
// playing one it reports it again and leaves the player alone.
void tst_RCTQVideoView::playOnPausedAndPlaying()
{
    RCTQVideoView *view = create({{"url", video()}, {"autoPlay", true}});
    QVERIFY(waitEvents(QStringLiteral("onStarted"), 1));
    m_kit->call(m_manager, "pause", {view->reactTag});
    QVERIFY(WexaTestKit::waitFor([&] { return view->player()->isPaused(); }, Timeout));
    m_kit->call(m_manager, "play", {view->reactTag});
    QCOMPARE(events(QStringLiteral("onStarted")).size(), 2);
    QVERIFY(WexaTestKit::waitFor([&] { return !view->player()->isPaused(); }, Timeout));
    m_kit->call(m_manager, "play", {view->reactTag});
    QCOMPARE(events(QStringLiteral("onStarted")).size(), 3);
    QVERIFY(view->player()->isPlaying());
}

void tst_RCTQVideoView::pictureFillsTheView()
{
    RCTQVideoView *view = create({{"url", video()}});
    view->resize(320, 200);
    QCOMPARE(view->pictureWidget()->geometry(), QRect(0, 0, 320, 200));
    RCTQVideoView *second = create({});
    QVERIFY(second);
    QCOMPARE(QtAV::Widgets::registerRenderersCount(), 1);
}

void tst_RCTQVideoView::missingFileReportsAnError()
{
    RCTQVideoView *view = create({{"url", m_media.filePath(QStringLiteral("none.avi"))}, {"autoPlay", true}});
    QVERIFY(view);
    QVERIFY(waitEvents(QStringLiteral("onPlayError"), 1));
    const QVariantMap error = events(QStringLiteral("onPlayError")).first().body.toMap();
    QVERIFY(error.value(QStringLiteral("code")).toInt() != 0);
    QCOMPARE(error.value(QStringLiteral("fferrCode")).toInt(), 0);
    QVERIFY(!error.value(QStringLiteral("desc")).toString().isEmpty());
}

void tst_RCTQVideoView::invalidViewTags()
{
    VoTestLog log;
    m_kit->call(m_manager, "seek", {99, 10});
    m_kit->call(m_manager, "syncState", {99});
    m_kit->drain();
    QCOMPARE(VoTestLog::count(2, QStringLiteral("videoviewmgr"), QStringLiteral("invalid view: 99")), 2);
}

// The player stops and lets go of the picture before the picture goes.
void tst_RCTQVideoView::destroyedWhilePlaying()
{
    RCTQVideoView *view = create({{"url", video()}, {"autoPlay", true}});
    QVERIFY(waitEvents(QStringLiteral("onStarted"), 1));
    RCTQAvPlayer *player = view->player();
    player->addRef(); // someone else still holds the player
    m_kit->bridge()->uiManager()->dropView(view->reactTag);
    QTest::qWait(300);
    QVERIFY(!player->isPlaying());
    player->release();
}

QTEST_MAIN(tst_RCTQVideoView)
#include "tst_rctqvideoview.moc"
