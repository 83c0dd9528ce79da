// The courseware list manager through the runtime's test kit: its prop
// table, its sixteen methods, the item converter and the view lookup.
#include "cwarelistfixture.h"
#include "votestlog.h"
#include "viewfixture.h"

#include "core/voguientry.h"
#include "lists/rctqcwarelistdata.h"
#include "lists/rctqcwarelistmodel.h"
#include "lists/rctqcwarelistview.h"
#include "lists/rctqcwarelistviewmanager.h"

#include <QtWidgets/QScrollBar>
#include <QtTest/QtTest>

// Drives the list manager by method name, as the runtime's callers do, and reads the outcome from
// the view. For each test, init() builds a new kit, loads the modules, fetches the manager and
// creates a list view under tag 2. call() hands the kit a method and its arguments, the tag first;
// the manager finds the view by that tag and changes it, and rows() or the view's getters show the
// result. cleanup() takes the kit down, lets deferred deletions run and then expects no live
// entries.
class tst_RCTQCWareListViewManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void propTable_data();
    void propTable();
    void props();
    void itemConversion();
    void setItemsReplacesEverything();
    void insertAndRemove();
    void sortKeepsSelection();
    void updateItem();
    void updateItemWithoutMd5IsRefused();
    void annotations();
    void selectionAndScrolling();
    void badTag_data();
    void badTag();

private:
    void call(const char *method, const QVariantList &args)
    {
        // ok does not tell whether the method changed anything: badTag() expects it to be true for
        // tags that name no list view. QVERIFY2 returns from the function it stands in, so a
        // failure here leaves call() but not the test that called it.
        QVERIFY2(m_kit->call(m_manager, method, args).ok, method);
    }
    QStringList rows() const;
    static QVariantMap item(const QString &md5, const QString &title = QString())
    {
        // Without a title the md5 doubles as one, so short test items need a single argument.
        return QVariantMap{{"md5", md5}, {"title", title.isEmpty() ? md5 : title}};
    }

    ViewFixture m_views{QStringLiteral("RCTQCWareListView")};
    WexaTestKit *m_kit = nullptr;
    RCTQCWareListViewManager *m_manager = nullptr;
    RCTQCWareListView *m_view = nullptr;
};

void tst_RCTQCWareListViewManager::initTestCase()
{
    m_views.showHost();
}

void tst_RCTQCWareListViewManager::init()
{
    m_kit = new WexaTestKit;
    // The manager comes out of the loaded modules and the view is created through the same kit, so
    // these steps cannot be reordered. The macros return at the first failure, before a null
    // pointer is used.
    QVERIFY(m_kit->loadModules(&wexa_load_module));
    m_manager = m_kit->module<RCTQCWareListViewManager>();
    QVERIFY(m_manager);
    m_view = m_views.create<RCTQCWareListView>(*m_kit, 2, {});
    QVERIFY(m_view);
    // At 190 pixels the view is too low for the ten rows of selectionAndScrolling(), which needs
    // something to scroll.
    m_view->setGeometry(0, 0, 200, 190);
}

void tst_RCTQCWareListViewManager::cleanup()
{
    delete m_kit;
    m_kit = nullptr;
    // Objects given to deleteLater() go only when their event is handled, and no event loop runs
    // at this point. Sending those events by hand lets the entries be released before they are
    // counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(WEXAObject::liveCount("RCTQCWareListData"), 0);
    WexaTestKit::clearLogs();
}

// Lists the md5s in row order, so one comparison checks content, order and count together.
QStringList tst_RCTQCWareListViewManager::rows() const
{
    QStringList md5s;
    for (const RCTQCWareListData *entry : m_view->courseWares())
        md5s << entry->md5;
    return md5s;
}

void tst_RCTQCWareListViewManager::propTable_data()
{
    QTest::addColumn<QString>("prop");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("metaType");
    QTest::addColumn<QString>("typeName");
    QTest::addColumn<QString>("extra");
    QTest::newRow("activeCourseWare") << "activeCourseWare" << 1 << 0 << "QString" << "";
    QTest::newRow("hsceneSize") << "hsceneSize" << 1 << 21 << "QSize" << "";
    QTest::newRow("sceneColor") << "sceneColor" << 1 << 67 << "QColor" << "";
    QTest::newRow("docfmts") << "docfmts" << 1 << 11 << "QStringList" << "";
    QTest::newRow("cwareDropFilter") << "cwareDropFilter" << 1 << 11 << "QStringList" << "";
    // onCWareMove shares its type name with the two events below but has another kind and an empty
    // extra, while they name a signal there.
    QTest::newRow("onCWareMove") << "onCWareMove" << 1 << 0 << "ZUDDirectEventBlock" << "";
    // The extra text has the form Qt's SIGNAL() macro produces, so it must match the signal's
    // signature exactly, parameter type included.
    QTest::newRow("onActivate") << "onActivate" << 4 << 0 << "ZUDDirectEventBlock"
                                << "2activateItem(const QString&)";
    QTest::newRow("onDelete") << "onDelete" << 4 << 0 << "ZUDDirectEventBlock" << "2deleteItem(const QString&)";
}

void tst_RCTQCWareListViewManager::propTable()
{
    QFETCH(QString, prop);
    // The config is checked for null before its fields are read; an unknown name would otherwise
    // crash the test instead of failing it.
    const WEXAPropConfig *config = m_manager->propConfig(prop, nullptr);
    QVERIFY(config);
    QTEST(config->kind, "kind");
    QCOMPARE(config->flags, 0);
    QTEST(config->metaType, "metaType");
    QTEST(QString::fromLatin1(config->typeName), "typeName");
    QTEST(QString::fromLatin1(config->extra), "extra");
}

void tst_RCTQCWareListViewManager::props()
{
    QVERIFY(m_views.update(*m_kit, 2,
                           {{"activeCourseWare", "m"},
                            {"hsceneSize", QSize(1600, 1200)},
                            {"sceneColor", "#102030"},
                            {"imgfmts", QStringList{"png"}},
                            {"cwareDropFilter", QStringList{"*.pdf"}}}));
    QCOMPARE(m_view->activeCourseWare(), QStringLiteral("m"));
    QCOMPARE(m_view->hsceneSize(), QSize(1600, 1200));
    // vsceneSize was not in the update, so it keeps the invalid size of a default QSize.
    QCOMPARE(m_view->vsceneSize(), QSize(-1, -1));
    QCOMPARE(m_view->sceneColor(), QColor(0x10, 0x20, 0x30));
    QCOMPARE(m_view->listModel()->imgfmts(), QStringList{"png"});
    // The list and the lookup are checked separately: setting the formats must also change what
    // isImgFmt() answers.
    QVERIFY(m_view->listModel()->isImgFmt(QStringLiteral("png")));
    QCOMPARE(m_view->getCWareDropFilter(), QStringList{"*.pdf"});
}

void tst_RCTQCWareListViewManager::itemConversion()
{
    const QVariantMap full{{"md5", "m"},       {"srcPath", "/s"}, {"docPath", "/d"}, {"title", "T"},
                           {"type", "pdf"},    {"page", 3},       {"step", 2},       {"state", 1},
                           {"flags", 1},       {"progress", 40},  {"other", "x"}};
    // The converter hands its caller the one reference, as the count of 1 below shows, so this
    // entry must be released here or cleanup() would find it alive.
    RCTQCWareListData *entry = RCTQCWareListViewManager::itemToData(nullptr, full);
    QCOMPARE(entry->md5, QStringLiteral("m"));
    QCOMPARE(entry->srcPath, QStringLiteral("/s"));
    QCOMPARE(entry->docPath, QStringLiteral("/d"));
    QCOMPARE(entry->title, QStringLiteral("T"));
    QCOMPARE(entry->type, QStringLiteral("pdf"));
    QCOMPARE(entry->page, 3);
    QCOMPARE(entry->step, 2);
    QCOMPARE(entry->state, 1);
    QCOMPARE(entry->flags, 1);
    QCOMPARE(entry->progress, 40);
    QCOMPARE(entry->refCount(), 1);
    entry->release();

    // Not a map: empty texts and zeros.
    call("addItem", {2, QStringLiteral("not a map")});
    QCOMPARE(m_view->courseWareCount(), 1);
    const RCTQCWareListData *blank = m_view->courseWares().first();
    QVERIFY(blank->md5.isEmpty());
    QCOMPARE(blank->step, 0);
    // Two also means that the manager gave up the reference it got from the conversion; with that
    // one kept the count would be 3.
    QCOMPARE(blank->refCount(), 2); // the model's row and index
}

void tst_RCTQCWareListViewManager::setItemsReplacesEverything()
{
    call("setItems", {2, QVariantList{item("a"), item("b")}});
    QCOMPARE(rows(), (QStringList{"a", "b"}));
    call("selectAll", {2});
    QCOMPARE(m_view->selectedCourseWares().size(), 2);
    // The same md5s come in again, yet the selection is lost: rows are replaced by new entries,
    // not matched with old ones. The live count of 2 shows that the earlier pair was released,
    // since keeping it would make 4.
    call("setItems", {2, QVariantList{item("a"), item("b")}});
    QCOMPARE(rows(), (QStringList{"a", "b"}));
    QCOMPARE(WEXAObject::liveCount("RCTQCWareListData"), 2);
    QVERIFY(m_view->selectedCourseWares().isEmpty());
    call("setItems", {2, QVariantList()});
    QCOMPARE(m_view->courseWareCount(), 0);
    QCOMPARE(WEXAObject::liveCount("RCTQCWareListData"), 0);
}

void tst_RCTQCWareListViewManager::insertAndRemove()
{
    call("setItems", {2, QVariantList{item("a"), item("b")}});
    // Positions outside the list are clamped: 100 puts z at the end and -3 puts y in front, giving
    // y, a, b, z. Inserting c and d at 1 then keeps their order and yields y, c, d, a, b, z.
    call("insertItem", {2, 100, item("z")});
    call("insertItem", {2, -3, item("y")});
    call("insertItems", {2, 1, QVariantList{item("c"), item("d")}});
    QCOMPARE(rows(), (QStringList{"y", "c", "d", "a", "b", "z"}));
    call("addItem", {2, item("e")});
    call("removeItem", {2, "c"});
    // An md5 that is not in the list, here zz, is passed over and the others are still removed.
    // With c gone and e added before, d, a, b and z remain.
    call("removeItems", {2, QStringList{"y", "zz", "e"}});
    QCOMPARE(rows(), (QStringList{"d", "a", "b", "z"}));
}

void tst_RCTQCWareListViewManager::sortKeepsSelection()
{
    call("setItems", {2, QVariantList{item("a"), item("b"), item("c")}});
    // The unknown md5 is ignored, so only c is selected, at row 2.
    call("selectItems", {2, QStringList{"c", "nope"}});
    call("sortItems", {2, QStringList{"c", "b", "a"}});
    QCOMPARE(rows(), (QStringList{"c", "b", "a"}));
    QCOMPARE(m_view->selectedCourseWares().size(), 1);
    QCOMPARE(m_view->selectedCourseWares().first()->md5, QStringLiteral("c"));
    // After sorting c is at row 0, and so is the selection: it follows the entry, not the row
    // number it was made on.
    QVERIFY(m_view->selectionModel()->isRowSelected(0, QModelIndex()));
}

void tst_RCTQCWareListViewManager::updateItem()
{
    call("setItems", {2, QVariantList{item("a")}});
    call("updateItem", {2, QVariantMap{{"md5", "a"}, {"title", "New"}, {"state", 2}, {"progress", 7}}});
    const RCTQCWareListData *entry = m_view->courseWares().first();
    QCOMPARE(entry->title, QStringLiteral("New"));
    QCOMPARE(entry->state, 2);
    QCOMPARE(entry->progress, 7);
}

// A map without md5 would rewrite the blank board, whose md5 is empty.
void tst_RCTQCWareListViewManager::updateItemWithoutMd5IsRefused()
{
    VoTestLog log;
    call("setItems", {2, QVariantList{QVariantMap{{"md5", ""}, {"title", "Board"}}, item("a")}});
    // The key is missing altogether, which is told apart from an md5 that is present but empty.
    // The map is refused as a whole, so state stays 0 as well as the title staying put.
    call("updateItem", {2, QVariantMap{{"title", "Oops"}, {"state", 3}}});
    const RCTQCWareListData *board = m_view->courseWares().first();
    QCOMPARE(board->title, QStringLiteral("Board"));
    QCOMPARE(board->state, 0);
    QCOMPARE(VoTestLog::count(2, QStringLiteral("cwarelistmgr"), QStringLiteral("invalid item")), 1);
    // An explicit empty md5 still names the blank board.
    call("updateItem", {2, QVariantMap{{"md5", ""}, {"title", "Board 2"}}});
    // board was fetched before this update and shows the new title, so an entry is changed in
    // place and pointers to it stay good.
    QCOMPARE(board->title, QStringLiteral("Board 2"));
}

void tst_RCTQCWareListViewManager::annotations()
{
    call("setItems", {2, QVariantList{QVariantMap{{"md5", "a"}, {"page", 1}}}});
    const RCTQCWareListData *entry = m_view->courseWares().first();
    call("setAnnot", {2, "a", 1, QVariantList{rectRecord(1, 1), rectRecord(1, 2)}});
    QCOMPARE(entry->annotationCount(), 2);
    // The entry is on page 1, so a list sent for 0 is dropped. Because that list is empty,
    // accepting it would show as a count of 0.
    call("setAnnot", {2, "a", 0, QVariantList{}});
    QCOMPARE(entry->annotationCount(), 2);
    // The message names one of the two records set above, and the other one stays.
    call("updateAnnot", {2, "a", 1, annotMessage(4, {rectRecord(1, 1)})});
    QCOMPARE(entry->annotationCount(), 1);
}

void tst_RCTQCWareListViewManager::selectionAndScrolling()
{
    QVariantList items;
    for (int i = 0; i < 10; ++i)
        items << item(QString::number(i));
    call("setItems", {2, items});
    call("selectAll", {2});
    QCOMPARE(m_view->selectedCourseWares().size(), 10);
    call("clearSelection", {2});
    QVERIFY(m_view->selectedCourseWares().isEmpty());
    call("scrollToBottom", {2});
    // The scroll range and position may settle only after events are handled, hence the waiting
    // comparison.
    QTRY_COMPARE(m_view->verticalScrollBar()->value(), m_view->verticalScrollBar()->maximum());
    // With a maximum of 0, top and bottom would be the same place and both scroll checks would
    // pass without any movement.
    QVERIFY(m_view->verticalScrollBar()->maximum() > 0);
    call("scrollToTop", {2});
    QTRY_COMPARE(m_view->verticalScrollBar()->value(), 0);
}

void tst_RCTQCWareListViewManager::badTag_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QVariantList>("args");
    // The arguments leave out the tag, which badTag() puts in front. Apart from that they are
    // complete, so the tag is the only thing wrong with a call.
    const QVariantList items{QVariantMap{{"md5", "x"}}};
    QTest::newRow("setItems") << QByteArray("setItems") << QVariantList{items};
    QTest::newRow("insertItems") << QByteArray("insertItems") << QVariantList{0, items};
    QTest::newRow("sortItems") << QByteArray("sortItems") << QVariantList{QStringList{"x"}};
    QTest::newRow("addItem") << QByteArray("addItem") << QVariantList{items.first()};
    QTest::newRow("insertItem") << QByteArray("insertItem") << QVariantList{0, items.first()};
    QTest::newRow("removeItem") << QByteArray("removeItem") << QVariantList{"a"};
    QTest::newRow("removeItems") << QByteArray("removeItems") << QVariantList{QStringList{"a"}};
    QTest::newRow("selectItems") << QByteArray("selectItems") << QVariantList{QStringList{"a"}};
    QTest::newRow("updateItem") << QByteArray("updateItem") << QVariantList{QVariantMap{{"md5", "a"}}};
    QTest::newRow("setAnnot") << QByteArray("setAnnot") << QVariantList{"a", 0, QVariantList{}};
    QTest::newRow("updateAnnot") << QByteArray("updateAnnot") << QVariantList{"a", 0, QVariantMap{}};
    QTest::newRow("selectAll") << QByteArray("selectAll") << QVariantList{};
    QTest::newRow("clearSelection") << QByteArray("clearSelection") << QVariantList{};
    QTest::newRow("scrollToTop") << QByteArray("scrollToTop") << QVariantList{};
    QTest::newRow("scrollToBottom") << QByteArray("scrollToBottom") << QVariantList{};
    QTest::newRow("restorePendingAction") << QByteArray("restorePendingAction") << QVariantList{};
}

void tst_RCTQCWareListViewManager::badTag()
{
    QFETCH(QByteArray, method);
    QFETCH(QVariantList, args);
    VoTestLog log;
    call("setItems", {2, QVariantList{item("a")}});
    // A label is a view of another kind.
    QString error;
    QVERIFY2(m_kit->bridge()->uiManager()->createView(9, QStringLiteral("RCTQLabel"), 0, {}, &error),
             qPrintable(error));
    // 77 belongs to no view and 9 to the label, and both must end in the same message. For
    // removeItem the first call gets the arguments 77 and "a".
    for (int tag : {77, 9}) {
        call(method.constData(), QVariantList{tag} + args);
        // The tag is part of the text, so each pass counts its own message and the expected number
        // stays 1.
        QCOMPARE(VoTestLog::count(2, QStringLiteral("cwarelistmgr"), QStringLiteral("invalid view: %1").arg(tag)),
                 1);
    }
    // View 2 holds a, which several calls name. Had removeItem reached this view the list would be
    // empty, and setItems would have left x.
    QCOMPARE(rows(), QStringList{"a"});
    QVERIFY(m_view->selectedCourseWares().isEmpty());
}

// Each data row gets its own init() and cleanup(), so the sixteen badTag() rows start from
// separate kits and views.
QTEST_MAIN(tst_RCTQCWareListViewManager)
#include "tst_rctqcwarelistviewmanager.moc"
