// The whiteboard script view through the runtime on the offscreen platform:
// props that reach the board, the form area and the view, props written
// before the board exists, the layout of the board in the view, the events
// the view sends and relays, and what goes with the view.
#include "core/kit/voguikit.h"
#include "whiteboard/bridge/rctqwbeventdisp.h"
#include "core/voguientry.h"
#include "whiteboard/bridge/rctqwhiteboard.h"
#include "whiteboard/bridge/rctqwhiteboardmanager.h"
#include "whiteboard/forms/qwbformarea.h"
#include "whiteboard/qwhiteboard.h"

#include "viewfixture.h"

#include <wexautils.h>

#include <QtTest/QtTest>

// Creates the view through the runtime, writes props as a script would and follows them to the
// QWhiteBoard and the QWBFormArea inside it. The parts nest: the view holds the form area, which
// holds the board. Layout is deferred, so geometry is polled with QTRY_COMPARE, and events are
// read from the kit's records after drain(). In the other direction, tests emit the signals of the
// board or form area and look at the event bodies that the view sends. init() gives each test a
// new kit and host window; most views are made by create() under the one tag.
class tst_RCTQWhiteBoard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void propsReachTheBoard_data();
    void propsReachTheBoard();
    void speakerMovesForms();
    void colours();
    void propsBeforeTheBoardAreKept();
    void layout_data();
    void layout();
    void emptyViewLaysNothingOut();
    void viewSizeWriteLaysOutAgain();
    void burstOfResizesIsOnePass();
    void gatedEvents_data();
    void gatedEvents();
    void relayedSignals();
    void dragMove();
    void droppedViewTakesItsParts();

private:
    RCTQWhiteBoard *create(const QVariantMap &props = QVariantMap());
    bool update(const QVariantMap &props) { return m_views->update(*m_kit, Tag, props); }
    static QVariantMap frame(int w, int h) { return {{"left", 0}, {"top", 0}, {"width", w}, {"height", h}}; }
    // An event's body as the view sent it, without the runtime's "target".
    static QVariantMap sentBody(const WexaRecord &record)
    {
        QVariantMap body = record.body.toMap();
        body.remove("target");
        return body;
    }

    // create(), update() and the checks on events share this tag, so a test makes no more than one
    // view through create().
    static constexpr int Tag = 2;
    QScopedPointer<WexaTestKit> m_kit;
    QScopedPointer<ViewFixture> m_views;
};

void tst_RCTQWhiteBoard::init()
{
    m_kit.reset(new WexaTestKit);
    QVERIFY(m_kit->loadModules(&wexa_load_module));
    m_views.reset(new ViewFixture(QStringLiteral("RCTQWhiteBoard")));
    // Larger than the 800 x 600 that create() gives a view by default.
    m_views->host()->resize(1200, 800);
    m_views->showHost();
    // Drops what start-up logged, so that relayedSignals() counts only entries from its own view.
    WexaTestKit::clearLogs();
}

void tst_RCTQWhiteBoard::cleanup()
{
    // The kit goes first, while the fixture and its host window still exist.
    m_kit.reset();
    m_views.reset();
}

RCTQWhiteBoard *tst_RCTQWhiteBoard::create(const QVariantMap &props)
{
    QVariantMap all = props;
    // A style from the caller wins, which lets layout() choose its own size.
    if (!all.contains("style"))
        all.insert("style", frame(800, 600));
    // The view belongs to the runtime, not to the caller; droppedViewTakesItsParts() ends it
    // through its tag.
    return m_views->create<RCTQWhiteBoard>(*m_kit, Tag, all);
}

void tst_RCTQWhiteBoard::propsReachTheBoard_data()
{
    QTest::addColumn<QString>("prop");
    QTest::addColumn<QVariant>("script");
    // What a read gives back after conversion, which may differ from what the script wrote:
    // "#ff0000" reads as a QColor and a width and height map as a QSize.
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("toolBarPos") << "toolBarPos" << QVariant(2) << QVariant(2);
    QTest::newRow("toolButton") << "toolButton" << QVariant(0x4000) << QVariant(0x4000);
    QTest::newRow("currentTool") << "currentTool" << QVariant(4) << QVariant(4);
    QTest::newRow("toolboxItems") << "toolboxItems" << QVariant(QVariantList{"a", "b"})
                                  << QVariant(QVariantList{"a", "b"});
    QTest::newRow("penWidth") << "penWidth" << QVariant(6) << QVariant(6);
    QTest::newRow("penColor") << "penColor" << QVariant("#ff0000") << QVariant(QColor(Qt::red));
    QTest::newRow("textSize") << "textSize" << QVariant(30) << QVariant(30);
    QTest::newRow("textColor") << "textColor" << QVariant("#0000ff") << QVariant(QColor(Qt::blue));
    QTest::newRow("maxItem") << "maxItem" << QVariant(50) << QVariant(50);
    QTest::newRow("maxUndoStack") << "maxUndoStack" << QVariant(7) << QVariant(7);
    QTest::newRow("undoLimit") << "undoLimit" << QVariant(9) << QVariant(9);
    QTest::newRow("roomId") << "roomId" << QVariant(77) << QVariant(77);
    QTest::newRow("userId") << "userId" << QVariant(12) << QVariant(12);
    QTest::newRow("courseStep") << "courseStep" << QVariant(3) << QVariant(3);
    QTest::newRow("pageCount") << "pageCount" << QVariant(8) << QVariant(8);
    QTest::newRow("autoSceneSize") << "autoSceneSize" << QVariant(true) << QVariant(true);
    QTest::newRow("enableScroll") << "enableScroll" << QVariant(true) << QVariant(true);
    QTest::newRow("enableLaser") << "enableLaser" << QVariant(true) << QVariant(true);
    QTest::newRow("lockToolBar") << "lockToolBar" << QVariant(true) << QVariant(true);
    QTest::newRow("showNaviBar") << "showNaviBar" << QVariant(true) << QVariant(true);
    QTest::newRow("hideOnSShot") << "hideOnSShot" << QVariant(true) << QVariant(true);
    QTest::newRow("hsceneSize") << "hsceneSize" << QVariant(QVariantMap{{"width", 1600}, {"height", 900}})
                                << QVariant(QSize(1600, 900));
    QTest::newRow("vsceneSize") << "vsceneSize" << QVariant(QVariantMap{{"width", 900}, {"height", 1600}})
                                << QVariant(QSize(900, 1600));
    QTest::newRow("viewSize") << "viewSize" << QVariant(QVariantMap{{"width", 1600}, {"height", 900}})
                              << QVariant(QSize(1600, 900));
    QTest::newRow("scaleFactor") << "scaleFactor" << QVariant(1.5) << QVariant(1.5);
    // The path does not have to lead to a file: the prop reads back as written while loading is
    // still under way.
    QTest::newRow("courseWare, a path still loading") << "courseWare" << QVariant("/nowhere/lesson.pdf")
                                                       << QVariant("/nowhere/lesson.pdf");
}

void tst_RCTQWhiteBoard::propsReachTheBoard()
{
    QFETCH(QString, prop);
    QFETCH(QVariant, script);
    QFETCH(QVariant, expected);
    RCTQWhiteBoard *view = create();
    QVERIFY(view && view->board());
    // Written after creation, so this covers props that reach an existing board;
    // propsBeforeTheBoardAreKept() covers the earlier ones.
    QVERIFY(update({{prop, script}}));
    const QByteArray name = prop.toLatin1();
    QCOMPARE(view->property(name.constData()), expected);
    const QByteArray boardName = prop == "courseWare" ? QByteArray("courseWare") : name;
    // Some props belong to the view alone. Asking the board's meta-object first keeps those rows
    // from failing on a property it does not declare.
    if (view->board()->metaObject()->indexOfProperty(boardName.constData()) >= 0)
        QCOMPARE(view->board()->property(boardName.constData()), expected);
}

void tst_RCTQWhiteBoard::speakerMovesForms()
{
    // One prop feeds two parts: the board learns who speaks, and the form area lets forms be
    // moved. Both are checked, and below the switch back as well.
    RCTQWhiteBoard *view = create({{"isSpeaker", true}});
    QVERIFY(view);
    QVERIFY(view->board()->isSpeaker());
    QVERIFY(view->formArea()->enableMove());
    QVERIFY(update({{"isSpeaker", false}}));
    QVERIFY(!view->isSpeaker());
    QVERIFY(!view->formArea()->enableMove());
}

void tst_RCTQWhiteBoard::colours()
{
    RCTQWhiteBoard *view = create({{"sceneColor", "#00ff00"}, {"viewportColor", "#123456"}});
    QVERIFY(view);
    // The scene colour becomes the board's background brush, while the viewport colour goes into
    // style sheets.
    QCOMPARE(view->board()->backgroundBrush().color(), QColor(Qt::green));
    QCOMPARE(view->board()->backgroundBrush().style(), Qt::SolidPattern);
    QCOMPARE(view->sceneColor(), QColor(Qt::green));
    // Each sheet names its own widget, so that the colour stays off the
    // board's bars and the forms.
    const QString colour = wexa_color_to_qt_string(QColor("#123456"));
    QCOMPARE(view->board()->styleSheet(), QStringLiteral("#QWhiteBoard{background-color: %1;}").arg(colour));
    QCOMPARE(view->board()->viewport()->styleSheet(),
             QStringLiteral("#QWBViewport{background-color: %1;}").arg(colour));
    // Polled, because the colour read back may settle only after events have run.
    QTRY_COMPARE(view->viewportColor(), QColor("#123456"));
    QVERIFY(view->formArea()->styleSheet().isEmpty());
}

// Props the script writes before the board exists are kept, answered, and
// applied in the order written once the runtime announces the view.
void tst_RCTQWhiteBoard::propsBeforeTheBoardAreKept()
{
    auto *manager = m_kit->module<RCTQWhiteBoardManager>();
    QVERIFY(manager);
    // Made straight from the manager, so the runtime does not announce it and it has no board yet.
    // The test owns it through the scoped pointer.
    QScopedPointer<RCTQWhiteBoard> view(static_cast<RCTQWhiteBoard *>(manager->createView()));
    QVERIFY(!view->board());
    view->setRoomId(5);
    view->setUserId(9);
    // Written twice with other props in between: the later 1600 x 900 must win, both when read
    // back now and on the board afterwards.
    view->setViewSize(QSize(100, 100));
    view->setIsSpeaker(true);
    view->setViewSize(QSize(1600, 900));
    view->setSceneColor(Qt::yellow);
    view->setPenColor(Qt::red);
    view->setEnableCoalesce(true);
    view->setSocketId(4);
    view->setEventEnabled(true);
    // With no board to ask, these reads are answered from the kept writes.
    QCOMPARE(view->roomId(), 5);
    QCOMPARE(view->viewSize(), QSize(1600, 900));
    QCOMPARE(view->penColor(), QColor(Qt::red));
    QCOMPARE(view->toolButton(), 0); // never written: the null value

    // The announcement creates the form area and the board and then applies what was kept.
    view->reactCreated();
    QWhiteBoard *board = view->board();
    QVERIFY(board);
    QCOMPARE(board->roomId(), 5);
    QCOMPARE(board->userId(), 9);
    QCOMPARE(board->viewSize(), QSize(1600, 900));
    // The view size goes to both parts, as the speaker prop does.
    QCOMPARE(view->formArea()->viewSize(), QSize(1600, 900));
    QVERIFY(board->isSpeaker());
    QVERIFY(view->formArea()->enableMove());
    QCOMPARE(board->backgroundBrush().color(), QColor(Qt::yellow));
    QCOMPARE(board->penColor(), QColor(Qt::red));
    QVERIFY(view->enableCoalesce());
    QCOMPARE(view->socketId(), 4);
    QVERIFY(view->isEventEnabled());
    // A second announcement makes nothing new.
    view->reactCreated();
    // The same pointer shows that the board was not replaced, which would have lost its state.
    QCOMPARE(view->board(), board);
    QCOMPARE(view->formArea()->parentWidget(), view.data());
    QCOMPARE(board->parentWidget(), view->formArea());
}

void tst_RCTQWhiteBoard::layout_data()
{
    QTest::addColumn<QSize>("viewSize");
    QTest::addColumn<QSize>("aspect");
    QTest::addColumn<QVariantMap>("more");
    QTest::addColumn<QRect>("area");
    // The scale is the smaller of 800 / 1600 = 0.5 and 600 / 900 = 0.67, so the area is 800 x 450,
    // centred with (600 - 450) / 2 = 75 above.
    QTest::newRow("wide aspect in 800 x 600") << QSize(800, 600) << QSize(1600, 900) << QVariantMap()
                                              << QRect(0, 75, 800, 450);
    // Here the height limits: 500 / 900 = 0.556 gives a width of 888.9, cut to 888, and (1000 -
    // 888) / 2 = 56 to the left.
    QTest::newRow("wide aspect in 1000 x 500") << QSize(1000, 500) << QSize(1600, 900) << QVariantMap()
                                               << QRect(56, 0, 888, 500);
    // An invalid aspect makes layout() leave the viewSize prop out altogether.
    QTest::newRow("no aspect, no scrolling, no viewport: the whole view")
        << QSize(700, 300) << QSize() << QVariantMap() << QRect(0, 0, 700, 300);
    QTest::newRow("no aspect, a viewport of 400 x 400")
        << QSize(700, 300) << QSize() << QVariantMap{{"hsceneSize", QVariantMap{{"width", 1600}, {"height", 900}}},
                                                    {"viewport", QVariantMap{{"x", 0}, {"y", 0}, {"width", 400},
                                                                             {"height", 400}}}}
        << QRect(200, 0, 300, 300);
    // With scrolling on, the scene size takes the place of the aspect: 1600 x 900 fits 800 x 600
    // at 0.5, which gives the same area as the first row.
    QTest::newRow("no aspect, scrolling: the scene at its fitting scale")
        << QSize(800, 600) << QSize()
        << QVariantMap{{"enableScroll", true}, {"hsceneSize", QVariantMap{{"width", 1600}, {"height", 900}}}}
        << QRect(0, 75, 800, 450);
    // A view far larger than the screens: the runtime lays it out within
    // what they can hold, and the board and its form area fill that.
    const QSize bound = voMaxWidgetSize();
    QTest::newRow("view 1000000 square") << QSize(1000000, 1000000) << QSize() << QVariantMap()
                                         << QRect(QPoint(0, 0), bound);
}

void tst_RCTQWhiteBoard::layout()
{
    QFETCH(QSize, viewSize);
    QFETCH(QSize, aspect);
    QFETCH(QVariantMap, more);
    QFETCH(QRect, area);
    QVariantMap props = more;
    props.insert("style", frame(viewSize.width(), viewSize.height()));
    // QSize() is invalid, so those rows never write viewSize; writing an empty size would be a
    // different case.
    if (aspect.isValid())
        props.insert("viewSize", QVariantMap{{"width", aspect.width()}, {"height", aspect.height()}});
    RCTQWhiteBoard *view = create(props);
    QVERIFY(view);
    // The layout pass runs from the event loop, so the area is not in place when create() returns.
    QTRY_COMPARE(view->formArea()->geometry(), area);
    // The board is placed in the form area's coordinates: it starts at 0, 0 and fills the area,
    // whatever offset the area has in the view.
    QCOMPARE(view->board()->geometry(), QRect(QPoint(0, 0), area.size()));
}

void tst_RCTQWhiteBoard::emptyViewLaysNothingOut()
{
    RCTQWhiteBoard *view = create({{"viewSize", QVariantMap{{"width", 1600}, {"height", 900}}}});
    QVERIFY(view);
    // Waits for a real layout first, so that there is a geometry to keep.
    QTRY_COMPARE(view->formArea()->geometry(), QRect(0, 75, 800, 450));
    QVERIFY(update({{"style", frame(0, 600)}}));
    // Gives a pending layout pass the chance to run; without it the next check would hold even if
    // the pass did harm.
    QCoreApplication::processEvents();
    QCOMPARE(view->formArea()->geometry(), QRect(0, 75, 800, 450));
}

// A write of the same aspect still lays the board out again.
void tst_RCTQWhiteBoard::viewSizeWriteLaysOutAgain()
{
    const QVariantMap aspect{{"viewSize", QVariantMap{{"width", 1600}, {"height", 900}}}};
    RCTQWhiteBoard *view = create(aspect);
    QVERIFY(view);
    QTRY_COMPARE(view->formArea()->geometry(), QRect(0, 75, 800, 450));
    // Put out of place by hand, so that only a new layout pass can bring the old geometry back.
    view->formArea()->setGeometry(0, 0, 10, 10);
    // The same value as at creation: the write must not be dropped as unchanged.
    QVERIFY(update(aspect));
    QTRY_COMPARE(view->formArea()->geometry(), QRect(0, 75, 800, 450));
    QCOMPARE(view->board()->geometry(), QRect(0, 0, 800, 450));
}

void tst_RCTQWhiteBoard::burstOfResizesIsOnePass()
{
    RCTQWhiteBoard *view = create();
    QVERIFY(view);
    // The first layout has to be over before counting starts, or its resize would be counted too.
    QTRY_COMPARE(view->formArea()->geometry(), QRect(0, 0, 800, 600));
    int resizes = 0;
    // Counts the resize events of the watched object. It adds no signals or slots, so it needs no
    // Q_OBJECT, which a local class could not have.
    struct Counter : QObject
    {
        int *count;
        explicit Counter(int *c) : count(c) {}
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Resize)
                ++*count;
            // False lets the event go on to the form area, so that counting does not disturb the
            // layout.
            return false;
        }
    } counter(&resizes);
    view->formArea()->installEventFilter(&counter);
    for (int i = 1; i <= 10; ++i)
        view->resize(800 - 10 * i, 600);
    // The view went from 790 down to 700 wide in ten steps, and none of them has reached the form
    // area yet.
    QCOMPARE(resizes, 0);
    QTRY_COMPARE(view->formArea()->geometry(), QRect(0, 0, 700, 600));
    // One more turn of the event loop, so that a second pass still waiting would show in the
    // count.
    QCoreApplication::processEvents();
    QCOMPARE(resizes, 1);
    view->formArea()->removeEventFilter(&counter);
}

void tst_RCTQWhiteBoard::gatedEvents_data()
{
    // The script's name for the event, which is also the prop that switches it on. The queue row
    // carries a longer name that gatedEvents() shortens.
    QTest::addColumn<QString>("event");
    QTest::addColumn<QVariantMap>("body");
    QTest::newRow("onError") << "onError" << QVariantMap{{"message", "too many items"}};
    // The dispatcher's queue refused a change: the peers now miss it.
    QTest::newRow("onError, queue full") << "onError, queue full" << QVariantMap{{"message", "Too many pending events"}};
    QTest::newRow("onCourseWare") << "onCourseWare"
                                  << QVariantMap{{"info", QVariantMap{{"state", 2}, {"path", "/a.pdf"}}}};
    QTest::newRow("onCoursePage") << "onCoursePage" << QVariantMap{{"step", 3}, {"page", 1}};
    QTest::newRow("onPageList") << "onPageList" << QVariantMap();
    QTest::newRow("onFormUpdate") << "onFormUpdate"
                                  << QVariantMap{{"info", QVariantMap{{"uid", 1}, {"oid", 2}, {"x", 5}}}};
    QTest::newRow("onFormRaise") << "onFormRaise" << QVariantMap{{"info", QVariantMap{{"uid", 1}, {"oid", 2}}}};
}

// Each event reaches the script only while the script handles it.
void tst_RCTQWhiteBoard::gatedEvents()
{
    QFETCH(QString, event);
    QFETCH(QVariantMap, body);
    RCTQWhiteBoard *view = create();
    QVERIFY(view);
    QWhiteBoard *board = view->board();
    QWBFormArea *area = view->formArea();
    // Taken before event is renamed below. emitIt captures by reference and would otherwise see
    // plain "onError" and emit the board's own error signal instead of the queue's.
    const bool queueFull = event == "onError, queue full";
    // Emits the signal behind the event straight from the part that owns it: the dispatcher, the
    // board or, for the two form events, the form area.
    auto emitIt = [&] {
        if (queueFull)
            Q_EMIT static_cast<RCTQWBEventDisp *>(board->eventDispatch())->overflowed();
        else if (event == "onError")
            Q_EMIT board->errorMessage(body.value("message").toString());
        else if (event == "onCourseWare")
            Q_EMIT board->courseWareChanged(body.value("info"));
        else if (event == "onCoursePage")
            Q_EMIT board->gotoCoursePage(body.value("step").toInt(), body.value("page").toInt());
        else if (event == "onPageList")
            Q_EMIT board->showPageList();
        else if (event == "onFormUpdate")
            Q_EMIT area->onFormUpdate(body.value("info"));
        else
            Q_EMIT area->onFormRaise(body.value("info"));
    };
    if (queueFull)
        event = "onError";
    emitIt();
    m_kit->drain();
    // Not switched on yet, so the signal must end in the view.
    QVERIFY(m_kit->records(WEXABridge::ViewEvent, event).isEmpty());
    // The handler's prop works as the switch, and the same emission now gets through.
    QVERIFY(update({{event, true}}));
    emitIt();
    m_kit->drain();
    const QList<WexaRecord> sent = m_kit->records(WEXABridge::ViewEvent, event);
    // One record also shows that the earlier emission was dropped and not held back for later.
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().tag, Tag);
    // The runtime adds the tag to the body as "target"; sentBody() takes it out again for the
    // comparison that follows.
    QCOMPARE(sent.first().body.toMap().value("target").toInt(), Tag);
    QCOMPARE(sentBody(sent.first()), body);
    QVERIFY(update({{event, false}}));
    emitIt();
    m_kit->drain();
    // Records add up over the test, so still 1 means that the third emission sent nothing.
    QCOMPARE(m_kit->records(WEXABridge::ViewEvent, event).size(), 1);
}

// The board's own signals reach the script handlers through the view.
void tst_RCTQWhiteBoard::relayedSignals()
{
    const QStringList events{"onViewport", "onUndoRedoState", "onScaleFactor", "onEnableLaser", "onScreenShot",
                             "onHideOnSShot", "onZoomFit", "onZoomIn", "onZoomOut", "onTool"};
    // All handlers are switched on at creation, in contrast to gatedEvents(), which does it with a
    // later update.
    QVariantMap props;
    for (const QString &event : events)
        props.insert(event, true);
    RCTQWhiteBoard *view = create(props);
    QVERIFY(view);
    // Creating the view with these ten handler props must leave no such entry from the UI manager.
    QCOMPARE(WexaTestKit::logCount(2, "uimanager"), 0);
    QWhiteBoard *board = view->board();
    Q_EMIT board->viewportChanged(3, QRect(1, 2, 30, 40), 0.5);
    Q_EMIT board->onUndoRedoState(true, false);
    Q_EMIT board->onScaleFactor(2.0);
    Q_EMIT board->onEnableLaser(true);
    Q_EMIT board->onScreenShot(true);
    Q_EMIT board->onHideOnSShot(false);
    Q_EMIT board->onZoomFit();
    Q_EMIT board->onZoomIn();
    Q_EMIT board->onZoomOut();
    Q_EMIT board->onTool(QStringLiteral("ruler"));
    // Ten signals were emitted in a row; one drain collects all their events.
    m_kit->drain();
    for (const QString &event : events)
        QVERIFY2(m_kit->records(WEXABridge::ViewEvent, event).size() == 1, qPrintable(event));
    // first() needs a non-empty list. The loop above has already made sure of one record for each
    // event.
    auto body = [&](const QString &event) { return sentBody(m_kit->records(WEXABridge::ViewEvent, event).first()); };
    QCOMPARE(body("onUndoRedoState"), (QVariantMap{{"canUndo", true}, {"canRedo", false}}));
    QCOMPARE(body("onViewport").value("wid").toInt(), 3);
    QCOMPARE(body("onViewport").value("scale").toDouble(), 0.5);
    QCOMPARE(body("onScaleFactor").value("scale").toDouble(), 2.0);
    QCOMPARE(body("onTool").value("toolid").toString(), QStringLiteral("ruler"));
}

void tst_RCTQWhiteBoard::dragMove()
{
    RCTQWhiteBoard *view = create();
    QVERIFY(view);
    view->setDragMove(true);
    QVERIFY(view->getDragMove());
    QCOMPARE(view->board()->viewport()->property("dragmove"), QVariant(true));
    view->setDragMove(false);
    // Switching off removes the property instead of setting it to false, so its mere presence can
    // serve as the sign.
    QVERIFY(!view->board()->viewport()->property("dragmove").isValid());
}

void tst_RCTQWhiteBoard::droppedViewTakesItsParts()
{
    RCTQWhiteBoard *view = create();
    QVERIFY(view);
    // QPointers turn null when their object dies, so they can be asked after the drop; the plain
    // view pointer must not be used from then on.
    QPointer<QWhiteBoard> board = view->board();
    QPointer<QWBFormArea> area = view->formArea();
    m_kit->bridge()->uiManager()->dropView(Tag);
    // Checked without running the event loop: the board and the form area are gone by the time
    // dropView() returns.
    QVERIFY(board.isNull());
    QVERIFY(area.isNull());
    QVERIFY(!m_kit->bridge()->uiManager()->findView(Tag));
}

QTEST_MAIN(tst_RCTQWhiteBoard)
#include "tst_rctqwhiteboard.moc"
