// The whiteboard manager: as data provider, one courseware manager with one
// worker thread per manager, shared with the courseware lists of the same
// runtime, and ended in order with the manager, and one network manager;
// its prop table; every script method through the runtime, with a view's
// tag and with a tag of no whiteboard view.
#include "mldocfixtures.h"

#include "core/voguientry.h"
#include "lists/cwarelistmanagerlookup.h"
#include "whiteboard/bridge/rctqwhiteboard.h"
#include "whiteboard/bridge/rctqwhiteboardmanager.h"
#include "whiteboard/courseware/qcourseware.h"
#include "whiteboard/courseware/qcwaremanager.h"
#include "whiteboard/forms/qwbformarea.h"
#include "whiteboard/items/qwbitem.h"
#include "whiteboard/qwhiteboard.h"
#include "whiteboard/scene/qwbtools.h"

#include "viewfixture.h"

#include <mldocument.h>
#include <wexatestkit.h>

#include <QtCore/QPointer>
#include <QtCore/QSemaphore>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <wexahttp.h>
#include <QtWidgets/QGraphicsItem>
#include <QtWidgets/QOpenGLWidget>
#include <QtTest/QtTest>

// Qt Test runs the private slots in the order declared here, and a slot ending in _data only
// supplies rows to its namesake. Each test builds its own manager or runtime, but the captured log
// belongs to the process, so a test that leaves warnings behind can upset a later one that counts
// them.
class tst_RCTQWhiteBoardManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void oneManagerOneThread();
    void endsInOrder();
    void endsBesideABusyWorker();
    void listsShareTheRuntimesManager();
    void httpClientOfTheBoards();
    void propTable_data();
    void propTable();
    void boardMethods();
    void pageNavigationReachesTheScript();
    void formsThroughTheManager();
    void invalidTag_data();
    void invalidTag();
    void openGLSwitchOff();

private:
    // A whiteboard view of tag 2 in a shown host, made through the runtime.
    RCTQWhiteBoard *createView(WexaTestKit &kit, ViewFixture &views, const QVariantMap &props = QVariantMap());
};

// The host gets its size and is shown before the view is created, so geometry checks can rely on
// an 800 x 600 area. The result may be null, which the callers check before using it.
RCTQWhiteBoard *tst_RCTQWhiteBoardManager::createView(WexaTestKit &kit, ViewFixture &views, const QVariantMap &props)
{
    QVariantMap all = props;
    // Inserted after the copy, so this style replaces any "style" entry in the caller's props.
    all.insert("style", QVariantMap{{"left", 0}, {"top", 0}, {"width", 800}, {"height", 600}});
    views.host()->resize(800, 600);
    views.showHost();
    return views.create<RCTQWhiteBoard>(kit, 2, all);
}

// Each getter is called twice, because a getter that built a new object per call would still pass
// a plain null check.
void tst_RCTQWhiteBoardManager::oneManagerOneThread()
{
    RCTQWhiteBoardManager manager;
    MlDocFactory *factory = manager.documentFactory();
    QVERIFY(factory);
    QCOMPARE(manager.documentFactory(), factory);
    QCWareManager *cware = manager.courseWareManager();
    QVERIFY(cware);
    QCOMPARE(manager.courseWareManager(), cware);
    QCOMPARE(cware->docFactory(), factory);
    QVERIFY(cware->workThread());
    QVERIFY(cware->workThread()->isRunning());
    // The courseware manager itself lives in the worker thread, so calls queued to it run there
    // and not in the GUI thread. endsBesideABusyWorker depends on this to block the worker.
    QCOMPARE(cware->thread(), cware->workThread());
    QCOMPARE(manager.courseWareManager()->workThread(), cware->workThread());
}

// A courseware still cached and one still loading when the manager goes:
// the worker ends first, then the courseware manager, then the factory.
void tst_RCTQWhiteBoardManager::endsInOrder()
{
    QTemporaryDir dir;
    const QString first = dir.filePath("a.pdf"), second = dir.filePath("b.pdf");
    QVERIFY(MlDocFixtures::writePdf(first, MlDocFixtures::samePages(3, QSizeF(400, 300))));
    QVERIFY(MlDocFixtures::writePdf(second, MlDocFixtures::samePages(3, QSizeF(400, 300))));
    auto *manager = new RCTQWhiteBoardManager;
    // Guarded pointers turn null when their objects are destroyed, which lets the test look at
    // both after the manager is gone.
    QPointer<QCWareManager> cware = manager->courseWareManager();
    QPointer<QThread> worker = cware->workThread();
    QSignalSpy finished(cware.data(), &QCWareManager::loadFinish);
    cware->loadCourseWare(first);
    // Waiting for the first load gives the manager a finished courseware to hold before the second
    // load is requested.
    QTRY_COMPARE(finished.size(), 1);
    cware->loadCourseWare(second);
    // No event loop runs between the second request and this delete, so the test does not wait for
    // that load to finish.
    delete manager;
    // Checked straight after the delete, with no events processed in between: both objects must be
    // gone by the time the destructor returns.
    QVERIFY(cware.isNull());
    QVERIFY(worker.isNull());
    // Objects given to deleteLater() go only when their deferred delete event is delivered.
    // Flushing those events here keeps coursewares that are merely waiting for deletion out of the
    // live count.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(WEXAObject::liveCount("QCourseWare"), 0);
}

// A worker that does not end (held by the test here; a load that poppler
// cannot stop in a run) does not hold up the manager's end: the manager
// waits a moment, says so and leaves the worker running with what it uses
// (the courseware manager, the factory). The hold ends after 20 s at the
// latest, so that a manager that waits for it ends too, later.
void tst_RCTQWhiteBoardManager::endsBesideABusyWorker()
{
    WexaTestKit kit; // captures the runtime's log
    auto *manager = new RCTQWhiteBoardManager;
    QPointer<QCWareManager> cware = manager->courseWareManager();
    QThread *worker = cware->workThread();
    // Worker and factory are fetched now because the manager cannot be asked for them after its
    // deletion, and the test has to delete both at the end.
    MlDocFactory *factory = cware->docFactory();
    // held tells the test that the worker is inside the blocking call, release lets the worker go
    // on, and done tells the guard thread that the manager's destructor has returned.
    QSemaphore held, release, done;
    // The context object lives in the worker thread, so the call is queued and blocks that thread,
    // not this one. It captures the semaphores by reference, so they have to outlive it.
    QMetaObject::invokeMethod(cware, [&] {
        held.release();
        release.acquire();
    });
    // Without this wait the manager could be deleted before the worker had picked up the blocking
    // call, and the worker would not be busy yet.
    held.acquire();
    QAtomicInt heldToTheEnd;
    QScopedPointer<QThread> guard(QThread::create([&] {
        // If done arrives within 20 s, the flag stays 0. On a timeout the flag is set before
        // release is signalled, so a destructor that waited for the worker can only return after
        // the flag is already 1.
        if (!done.tryAcquire(1, 20000))
            heldToTheEnd.storeRelease(1);
        release.release();
    }));
    guard->start();

    delete manager;
    // Read before done is released: the value tells whether the destructor returned by itself (0)
    // or only after the guard had freed the worker (1).
    const bool waitedForTheWorker = heldToTheEnd.loadAcquire();
    done.release();
    // The 30 s limit is longer than the guard's own 20 s, so the guard can run into its timeout
    // and still be joined. It must end before the semaphores it refers to go out of scope.
    QVERIFY(guard->wait(30000));
    QVERIFY2(!waitedForTheWorker, "the manager waited for its worker to end");
    QVERIFY(!cware.isNull());
    QCOMPARE(WexaTestKit::logCount(2, "whitebdmgr", QStringLiteral("courseware thread still busy")), 1);
    WexaTestKit::clearLogs(); // the log outlives the kit: the later tests count theirs
    // Left running, the worker ends its queue and its loop.
    QTRY_VERIFY(worker->isFinished());
    // The manager left these three behind, so the test deletes them. This has to wait until the
    // thread has finished, since destroying a running QThread aborts the program. The courseware
    // manager goes before the factory it uses.
    delete cware;
    delete factory;
    delete worker;
}

// A null bridge stands for a list outside any runtime. With a bridge, the lookup has to return the
// very object that the whiteboard manager of that runtime holds, and not the lists' own one.
void tst_RCTQWhiteBoardManager::listsShareTheRuntimesManager()
{
    // Outside a runtime: one manager of the lists' own, always the same.
    QCWareManager *own = cwareListCourseWareManager(nullptr);
    QVERIFY(own);
    QCOMPARE(cwareListCourseWareManager(nullptr), own);

    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    auto *board = kit.module<RCTQWhiteBoardManager>();
    QVERIFY(board);
    QCWareManager *shared = cwareListCourseWareManager(kit.bridge());
    QCOMPARE(shared, board->courseWareManager());
    QVERIFY(shared != own);
    QCOMPARE(cwareListCourseWareManager(kit.bridge()), shared);
}

void tst_RCTQWhiteBoardManager::httpClientOfTheBoards()
{
    // Declared before the kit, so the temporary directory is removed only after the runtime has
    // been destroyed.
    QTemporaryDir home;
    // Set before the runtime starts, so that whatever looks up the XDG data directory from here on
    // finds the temporary one.
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    auto *manager = kit.module<RCTQWhiteBoardManager>();
    WEXAHttpClient *network = manager->httpClient();
    QVERIFY(network);
    QCOMPARE(manager->httpClient(), network);
    // Unlike the courseware manager, the network client stays in the thread of the caller.
    QCOMPARE(network->thread(), QThread::currentThread());
    // The boards of the manager's views upload through it.
    ViewFixture views(QStringLiteral("RCTQWhiteBoard"));
    RCTQWhiteBoard *view = createView(kit, views);
    QVERIFY(view);
    QCOMPARE(view->board()->httpClient(), network);
}

// Each row names its type in one of two ways: either metaType is non-zero and typeName is empty,
// or metaType is 0 and typeName holds the name. extra is filled only in the rows of kind 4, with
// the signal behind the event.
void tst_RCTQWhiteBoardManager::propTable_data()
{
    QTest::addColumn<QString>("prop");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("metaType");
    QTest::addColumn<QByteArray>("typeName");
    QTest::addColumn<QByteArray>("extra");
    QTest::newRow("toolboxItems") << "toolboxItems" << 1 << 0 << 0 << QByteArray("QVariant") << QByteArray();
    QTest::newRow("penColor") << "penColor" << 1 << 0 << 67 << QByteArray() << QByteArray();
    QTest::newRow("viewSize") << "viewSize" << 1 << 0 << 21 << QByteArray() << QByteArray();
    QTest::newRow("viewport") << "viewport" << 1 << 0 << 19 << QByteArray() << QByteArray();
    QTest::newRow("scaleFactor") << "scaleFactor" << 1 << 0 << 0 << QByteArray("qreal") << QByteArray();
    QTest::newRow("onEvent") << "onEvent" << 1 << 0 << 0 << QByteArray("ZUDDirectEventBlock") << QByteArray();
    QTest::newRow("onFormRaise") << "onFormRaise" << 1 << 0 << 0 << QByteArray("ZUDDirectEventBlock")
                                 << QByteArray();
    QTest::newRow("onViewport") << "onViewport" << 4 << 4 << 0 << QByteArray("ZUDDirectEventBlock")
                                << QByteArray("2viewportChanged(int, const QRect&, qreal)");
    QTest::newRow("onToolbox") << "onToolbox" << 4 << 0 << 0 << QByteArray("ZUDDirectEventBlock")
                               << QByteArray("2onToolbox(const QRect&)");
}

void tst_RCTQWhiteBoardManager::propTable()
{
    QFETCH(QString, prop);
    QFETCH(int, kind);
    QFETCH(int, flags);
    QFETCH(int, metaType);
    QFETCH(QByteArray, typeName);
    QFETCH(QByteArray, extra);
    RCTQWhiteBoardManager manager;
    WEXAPropTableList tables;
    // The first call collects the tables through the out parameter; the later one passes null and
    // only looks up the single entry.
    manager.propConfig(prop, &tables);
    QVERIFY(!tables.isEmpty());
    // An exact count: adding a prop to the table or removing one means changing this number too.
    QCOMPARE(tables.first()->size(), 50);
    const WEXAPropConfig *config = manager.propConfig(prop, nullptr);
    QVERIFY(config);
    QCOMPARE(config->kind, kind);
    QCOMPARE(config->flags, flags);
    QCOMPARE(config->metaType, metaType);
    QCOMPARE(QByteArray(config->typeName), typeName);
    // A null C string becomes an empty QByteArray, so an entry without extra data matches the
    // empty value in its row.
    QCOMPARE(QByteArray(config->extra), extra);
    // Every view property of the table exists on the view, and every signal.
    RCTQWhiteBoard view(&manager);
    for (auto it = tables.first()->cbegin(); it != tables.first()->cend(); ++it) {
        // Kind 1 is looked up as a property of the view, any other kind as a signal. onEvent is of
        // kind 1, for example, so it must exist as a property in spite of its name.
        if (it->kind == 1)
            QVERIFY2(view.metaObject()->indexOfProperty(it.key().toLatin1().constData()) >= 0, qPrintable(it.key()));
        else
            QVERIFY2(view.metaObject()->indexOfSignal(QMetaObject::normalizedSignature(it->extra + 1).constData()) >= 0,
                     qPrintable(it.key()));
    }
}

// The first argument of every call is the view's tag, 2. Where the board has a getter for the
// result, the test reads it back from the board directly, not through the manager.
void tst_RCTQWhiteBoardManager::boardMethods()
{
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    auto *manager = kit.module<RCTQWhiteBoardManager>();
    ViewFixture views(QStringLiteral("RCTQWhiteBoard"));
    RCTQWhiteBoard *view = createView(kit, views, {{"hsceneSize", QVariantMap{{"width", 1600}, {"height", 900}}}});
    QVERIFY(view);
    QWhiteBoard *board = view->board();

    QVERIFY(kit.call(manager, "setCurrentTool", {2, int(QWBTool::Pencil)}).ok);
    QCOMPARE(board->currentTool(), int(QWBTool::Pencil));
    // The file does not exist, yet path, step and page count are taken over as given: the count of
    // 7 comes from the call and not from a document.
    QVERIFY(kit.call(manager, "setCourseWare", {2, "/nowhere/lesson.pdf", 3, 7}).ok);
    QCOMPARE(board->courseWarePath(), QStringLiteral("/nowhere/lesson.pdf"));
    QCOMPARE(board->courseStep(), 3);
    QCOMPARE(board->pageCount(), 7);
    QVERIFY(kit.call(manager, "enableScroll", {2, true}).ok);
    QVERIFY(board->enableScroll());
    QVERIFY(kit.call(manager, "enableScroll", {2, false}).ok);
    QVERIFY(kit.call(manager, "setViewport", {2, QVariantMap{{"x", 0}, {"y", 0}, {"width", 800}, {"height", 450}}}).ok);
    QCOMPARE(board->viewportRect(false), QRect(0, 0, 800, 450));
    QVERIFY(kit.call(manager, "setScaleFactor", {2, 2.0}).ok);
    QCOMPARE(board->scaleFactor(), 2.0);
    // A factor of 0 is ignored without an error: the call succeeds and the scale stays at 2.0.
    QVERIFY(kit.call(manager, "setScaleFactor", {2, 0}).ok);
    QCOMPARE(board->scaleFactor(), 2.0);
    QVERIFY(kit.call(manager, "setScaleFactor", {2, 1.0}).ok);
    QVERIFY(kit.call(manager, "ensureVisible", {2, QVariantMap{{"x", 0}, {"y", 0}, {"width", 10}, {"height", 10}}}).ok);
    // The id 42 set here is the one that clearUndoStack and annotMessage pass further down.
    QVERIFY(kit.call(manager, "setAnnotations", {2, 42, QVariantList()}).ok);
    QCOMPARE(board->whiteboardId(), 42);

    // The selection goes; the rest stays (deleting needs the Delete button).
    board->setToolButton(QWBTool::DeleteButton);
    QWBItemInfo first(QWBTool::drawKind(QWBTool::Rectangle), 1, 1,
                      QVariantMap{{"x", 10}, {"y", 10}, {"w", 50}, {"h", 50}});
    QWBItemInfo second(QWBTool::drawKind(QWBTool::Rectangle), 1, 2,
                       QVariantMap{{"x", 100}, {"y", 10}, {"w", 50}, {"h", 50}});
    QWBItem *kept = board->addItem(first);
    QWBItem *selected = board->addItem(second);
    QVERIFY(kept && selected);
    // QGraphicsItem ignores setSelected(true) on an item without this flag, and deleteSelected
    // would then find nothing to delete.
    selected->graphicsItem()->setFlag(QGraphicsItem::ItemIsSelectable);
    selected->graphicsItem()->setSelected(true);
    QVERIFY(kit.call(manager, "deleteSelected", {2}).ok);
    QVERIFY(board->findItem(first.itemId));
    QVERIFY(!board->findItem(second.itemId));

    // Undo history, clearing and images: the board's own rules decide.
    for (const char *method : {"undo", "redo", "clearAllItems", "pasteImageItem"})
        QVERIFY2(kit.call(manager, method, {2}).ok, method);
    QVERIFY(kit.call(manager, "clearUndoStack", {2, 42}).ok);
    QVERIFY(kit.call(manager, "addImageItem", {2, "/nowhere/picture.png"}).ok);
    QVERIFY(kit.call(manager, "annotMessage", {2, QVariantMap{{"wid", 42}, {"msg", 6}, {"data", QVariantMap()}}}).ok);
    // A tag that was not resolved would have logged a warning in this category, so a count of 0
    // shows that the calls above found their view.
    QCOMPARE(WexaTestKit::logCount(2, "whitebdmgr"), 0);
}

// With 5 pages and the board at step 2, the four calls ask for steps 1, 0, 3 and 4. Steps count
// from 0, so the last page is 4. Each target is worked out from step 2, because the board does not
// move in between.
void tst_RCTQWhiteBoardManager::pageNavigationReachesTheScript()
{
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    auto *manager = kit.module<RCTQWhiteBoardManager>();
    ViewFixture views(QStringLiteral("RCTQWhiteBoard"));
    RCTQWhiteBoard *view = createView(
        kit, views, {{"showNaviBar", true}, {"pageCount", 5}, {"courseStep", 2}, {"onCoursePage", true}});
    QVERIFY(view);
    QVERIFY(kit.call(manager, "gotoPrevPage", {2}).ok);
    QVERIFY(kit.call(manager, "gotoFirstPage", {2}).ok);
    QVERIFY(kit.call(manager, "gotoNextPage", {2}).ok);
    QVERIFY(kit.call(manager, "gotoLastPage", {2}).ok);
    // The events have to be delivered before the records are read.
    kit.drain();
    const QList<WexaRecord> pages = kit.records(WEXABridge::ViewEvent, "onCoursePage");
    QCOMPARE(pages.size(), 4);
    QCOMPARE(pages.at(0).body.toMap(), (QVariantMap{{"step", 1}, {"page", 1}, {"target", 2}}));
    QCOMPARE(pages.at(1).body.toMap(), (QVariantMap{{"step", 0}, {"page", 0}, {"target", 2}}));
    QCOMPARE(pages.at(2).body.toMap().value("step").toInt(), 3);
    QCOMPARE(pages.at(3).body.toMap().value("step").toInt(), 4);
    // The scripts decide: the board stays where it was.
    QCOMPARE(view->board()->courseStep(), 2);
}

// Form positions are given in view coordinates and measured in host pixels. A view of 1600 x 900
// fits the 800 x 600 host at factor 0.5, which gives 800 x 450, centred with (600 - 450) / 2 = 75
// above it.
void tst_RCTQWhiteBoardManager::formsThroughTheManager()
{
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    auto *manager = kit.module<RCTQWhiteBoardManager>();
    ViewFixture views(QStringLiteral("RCTQWhiteBoard"));
    // The board is 800 x 450 at (0, 75): half the view size.
    RCTQWhiteBoard *view = createView(kit, views, {{"viewSize", QVariantMap{{"width", 1600}, {"height", 900}}}});
    QVERIFY(view);
    // The geometry may settle only after some events have run, so it is polled before any form is
    // measured.
    QTRY_COMPARE(view->formArea()->geometry(), QRect(0, 75, 800, 450));
    auto form = [](int oid, int x, int y) {
        return QVariantMap{{"type", "quiz"}, {"uid", 1}, {"oid", oid}, {"x", x}, {"y", y}, {"w", 400}, {"h", 200}};
    };
    auto measure = [&](int oid) {
        const WexaAnswer answer = kit.callAndWait(manager, "measureForm", {2, QVariantMap{{"uid", 1}, {"oid", oid}}});
        // A missing answer becomes a list that can equal no rectangle, so the comparison fails
        // with a readable message.
        return answer.answered ? answer.args : QVariantList{"no answer"};
    };
    QVERIFY(kit.call(manager, "addForm", {2, form(1, 100, 100)}).ok);
    QCOMPARE(view->formArea()->formCount(), 1);
    // x = 100 * 0.5 = 50, y = 100 * 0.5 + 75 = 125, and the size 400 x 200 halves to 200 x 100.
    QCOMPARE(measure(1), (QVariantList{50, 125, 200, 100}));
    QVERIFY(kit.call(manager, "updateForm", {2, form(1, 200, 100)}).ok);
    QCOMPARE(measure(1), (QVariantList{100, 125, 200, 100}));
    QVERIFY(kit.call(manager, "addForm", {2, form(2, 0, 0)}).ok);
    QVERIFY(kit.call(manager, "raiseForm", {2, QVariantMap{{"uid", 1}, {"oid", 1}}}).ok);
    // Raising a widget moves it to the end of its parent's child list. Form 2 was added later, so
    // form 1 can be last only if the raise took effect. The area knows the form with uid 1 and oid
    // 1 under the key 1000001.
    QCOMPARE(view->formArea()->children().last(), view->formArea()->formView(1000001));
    QVERIFY(kit.call(manager, "removeForm", {2, QVariantMap{{"uid", 1}, {"oid", 1}}}).ok);
    // A form that is not there is still answered, with a rectangle of zeros.
    QCOMPARE(measure(1), (QVariantList{0, 0, 0, 0}));
    // setForms replaces the whole set: form 2 is not in the list, so it goes, and the count is 2
    // and not 3.
    QVERIFY(kit.call(manager, "setForms", {2, QVariantList{form(3, 0, 0), form(4, 400, 200)}}).ok);
    QCOMPARE(view->formArea()->formCount(), 2);
    QCOMPARE(measure(4), (QVariantList{200, 175, 200, 100}));
    QCOMPARE(measure(2), (QVariantList{0, 0, 0, 0}));
    // A scale change re-places the forms.
    QVERIFY(views.update(kit, 2, {{"viewSize", QVariantMap{{"width", 800}, {"height", 450}}}}));
    // At 800 x 450 the factor is 1, so form 4 at (400, 200) moves to y = 200 + 75 = 275 and gets
    // its full size.
    QCOMPARE(measure(4), (QVariantList{400, 275, 400, 200}));
}

// The arguments are listed without the tag, which invalidTag puts in front. enableOpenGL has no
// row because it takes no tag.
void tst_RCTQWhiteBoardManager::invalidTag_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QVariantList>("args");
    const QVariantMap map{{"uid", 1}, {"oid", 1}};
    const QList<QPair<QByteArray, QVariantList>> rows{
        {"setCurrentTool", {1}}, {"gotoPrevPage", {}}, {"gotoNextPage", {}}, {"gotoFirstPage", {}},
        {"gotoLastPage", {}}, {"setCourseWare", {"/a.pdf", 1, 1}}, {"annotMessage", {QVariantMap()}},
        {"enableScroll", {true}}, {"setViewport", {QVariantMap()}}, {"setScaleFactor", {2}},
        {"ensureVisible", {QVariantMap()}}, {"setAnnotations", {1, QVariantList()}}, {"undo", {}}, {"redo", {}},
        {"clearUndoStack", {1}}, {"deleteSelected", {}}, {"clearAllItems", {}}, {"addImageItem", {"/a.png"}},
        {"pasteImageItem", {}}, {"addForm", {map}}, {"updateForm", {map}}, {"raiseForm", {map}},
        {"removeForm", {map}}, {"setForms", {QVariantList{map}}}, {"measureForm", {map}},
    };
    for (const auto &row : rows)
        QTest::newRow(row.first.constData()) << row.first << row.second;
}

// A tag of no view, and the tag of a view of another kind: one warning, and
// measureForm still answers so that a script's promise settles.
void tst_RCTQWhiteBoardManager::invalidTag()
{
    QFETCH(QByteArray, method);
    QFETCH(QVariantList, args);
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    auto *manager = kit.module<RCTQWhiteBoardManager>();
    ViewFixture labels(QStringLiteral("RCTQLabel"));
    // A label with tag 4 gives a tag that does exist but belongs to a view of another kind; 999
    // belongs to no view at all.
    QVERIFY(labels.create<QWidget>(kit, 4, QVariantMap()));
    for (int tag : {999, 4}) {
        // Cleared on each pass, so that the count of one covers the current tag alone.
        WexaTestKit::clearLogs();
        const WexaCall call = kit.call(manager, method.constData(), QVariantList{tag} + args);
        // A wrong tag is not a failed call: the script sees success, and only the log tells of the
        // problem.
        QVERIFY2(call.ok, qPrintable(call.error));
        QCOMPARE(WexaTestKit::logCount(2, "whitebdmgr", QStringLiteral("invalid view: %1").arg(tag)), 1);
        if (method == "measureForm") {
            const WexaAnswer answer = kit.waitAnswer(call);
            QVERIFY(answer.answered);
            QCOMPARE(answer.args, (QVariantList{0, 0, 0, 0}));
        }
    }
}

// The switch belongs to the manager and not to one view, and it is on by default. The view is
// created only after it has been turned off, since the test looks at the viewport the board starts
// with.
void tst_RCTQWhiteBoardManager::openGLSwitchOff()
{
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    auto *manager = kit.module<RCTQWhiteBoardManager>();
    QVERIFY(manager->isOpenGLEnabled());
    QVERIFY(kit.call(manager, "enableOpenGL", {false}).ok);
    QVERIFY(!manager->isOpenGLEnabled());
    ViewFixture views(QStringLiteral("RCTQWhiteBoard"));
    RCTQWhiteBoard *view = createView(kit, views);
    QVERIFY(view && view->board());
    // The cast gives null for any viewport that is not an OpenGL widget. The tool change after it
    // shows that the board still works with the other viewport.
    QVERIFY(!qobject_cast<QOpenGLWidget *>(view->board()->viewport()));
    QVERIFY(kit.call(manager, "setCurrentTool", {2, int(QWBTool::Select)}).ok);
    QCOMPARE(view->board()->currentTool(), int(QWBTool::Select));
}

// Creates the application object, which the widgets and the event loop need, and then runs the
// slots. The class is declared in a .cpp file, so its moc output has to be included below.
QTEST_MAIN(tst_RCTQWhiteBoardManager)
#include "tst_rctqwhiteboardmanager.moc"
