// The courseware list view: drop rows under synthetic drags, drops and
// in-list moves reported to the script, pending actions and their cursor,
// the delete button, the context menu and activation.
#include "cwarelistfixture.h"
#include "votestlog.h"
#include "viewfixture.h"

#include "core/voguientry.h"
#include "lists/rctqcwarelistdata.h"
#include "lists/rctqcwarelistmodel.h"
#include "lists/rctqcwarelistview.h"
#include "lists/rctqcwarelistviewdelegate.h"

#include <QtCore/QMimeData>
#include <QtCore/QtEndian>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QDragMoveEvent>
#include <QtTest/QtTest>

// Drives one list view with synthetic events and checks the view's state along with the events
// that the test kit records for the script. A drag runs from dragTo() through the viewport to the
// view, which reports it, counts a pending action and leaves its rows alone;
// restorePendingAction() then stands for the script's answer. init() makes a new kit and a view
// with tag 2 for each test, inside a host window that is shown once. cleanup() deletes the kit,
// and the view with it, before it checks that no entry is left.
class tst_RCTQCWareListView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void dropRow_data();
    void dropRow();
    void filterRejectsAll();
    void moveInsideList();
    void pendingActions();
    void restoreWithinASecond();
    void deleteButton();
    void contextMenu();
    void activation();
    void farRowsDropTheirThumbnails();
    void farRowsWithdrawTheirLoads();

private:
    void fill(const QStringList &md5s);
    // A drag of data over the viewport at y, then a drop there; whether the
    // drag was accepted.
    bool dragTo(int y, QMimeData *data, bool drop = true);
    QMimeData *files(const QStringList &names) const;
    // Draining first delivers events that are still queued. Records are kept after they are read,
    // so the sizes the tests compare are totals since init().
    QList<WexaRecord> events(const QString &name)
    {
        m_kit->drain();
        return m_kit->records(WEXABridge::ViewEvent, name);
    }

    QTemporaryDir m_dir;
    ViewFixture m_views{QStringLiteral("RCTQCWareListView")};
    WexaTestKit *m_kit = nullptr;
    RCTQCWareListView *m_view = nullptr;
};

void tst_RCTQCWareListView::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The drop filter judges these files by name, so one byte of content is enough. c.txt is the
    // one that the filter set in init() rejects.
    for (const char *name : {"a.pdf", "b.png", "c.txt"}) {
        QFile file(m_dir.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    m_views.showHost();
}

void tst_RCTQCWareListView::init()
{
    m_kit = new WexaTestKit;
    QVERIFY(m_kit->loadModules(&wexa_load_module));
    // onCWareMenu is left out on purpose: contextMenu() first checks that nothing is sent without
    // it.
    m_view = m_views.create<RCTQCWareListView>(
        *m_kit, 2,
        {{"onCWareMove", true}, {"onCWareDrop", true}, {"onActivate", true}, {"onDelete", true},
         {"cwareDropFilter", QStringList{"*.pdf", "*.png"}}});
    QVERIFY(m_view);
    m_view->setGeometry(0, 0, 200, 700);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
    QVERIFY(m_view->acceptDrops());
    QVERIFY(m_view->dragEnabled());
}

void tst_RCTQCWareListView::cleanup()
{
    delete m_kit; // drops the views
    m_kit = nullptr;
    m_view = nullptr;
    // Deferred deletions are posted events and no event loop is running here. They are carried out
    // by hand so that objects waiting for deletion are gone before the entries are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(WEXAObject::liveCount("RCTQCWareListData"), 0);
    WexaTestKit::clearLogs();
}

void tst_RCTQCWareListView::fill(const QStringList &md5s)
{
    for (const QString &md5 : md5s) {
        RCTQCWareListData *entry = makeEntry(md5);
        m_view->addCourseWare(entry);
        entry->release();
    }
    // The returned size is not used; the call has the delegate compute its size hint before a test
    // such as dropRow() reads itemHeight.
    m_view->listDelegate()->itemSizeHint();
}

// The caller owns the result and must keep it alive while the events are sent, as they only point
// to it.
QMimeData *tst_RCTQCWareListView::files(const QStringList &names) const
{
    auto *data = new QMimeData;
    QList<QUrl> urls;
    for (const QString &name : names)
        urls.append(QUrl::fromLocalFile(m_dir.filePath(name)));
    data->setUrls(urls);
    return data;
}

bool tst_RCTQCWareListView::dragTo(int y, QMimeData *data, bool drop)
{
    QWidget *port = m_view->viewport();
    const QPoint pos(50, y);
    // Enter comes before move, the order in which Qt delivers them, and the drag counts as
    // accepted only if both were.
    QDragEnterEvent enter(pos, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(port, &enter);
    QDragMoveEvent move(pos, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(port, &move);
    const bool accepted = enter.isAccepted() && move.isAccepted();
    // The drop is sent even after a refused drag, which Qt itself would not do. A test can thus
    // show that the view reports nothing for it.
    if (drop) {
        QDropEvent dropped(pos, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(port, &dropped);
    }
    return accepted;
}

void tst_RCTQCWareListView::dropRow_data()
{
    QTest::addColumn<bool>("blankFirst");
    QTest::addColumn<int>("rowOffset"); // y = row * itemHeight + rest
    QTest::addColumn<int>("rest");       // -1: itemHeight / 2, -2: itemHeight / 2 + 1
    QTest::addColumn<int>("index");
    QTest::newRow("top") << false << 0 << 3 << 0;
    // The pointer is in the upper half of row 0, which would normally mean index 0, but a blank
    // first board keeps its place and the drop lands behind it.
    QTest::newRow("top, blank first board") << true << 0 << 3 << 1;
    // The upper half of a row, its middle included, means before that row, and anything lower
    // means after it. With a height of 100, y = 150 gives index 1 and y = 151 gives index 2.
    QTest::newRow("exactly half") << false << 1 << -1 << 1;
    QTest::newRow("one pixel more") << false << 1 << -2 << 2;
    // This is 20 pixels under the last of three rows, so the drop appends at index 3.
    QTest::newRow("below the last row") << false << 3 << 20 << 3;
}

void tst_RCTQCWareListView::dropRow()
{
    QFETCH(bool, blankFirst);
    QFETCH(int, rowOffset);
    QFETCH(int, rest);
    QFETCH(int, index);
    fill({blankFirst ? QString() : QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    const int height = m_view->listDelegate()->itemHeight;
    const int y = rowOffset * height + (rest == -1 ? height / 2 : rest == -2 ? height / 2 + 1 : rest);
    // The view is made 700 pixels high in init() so that three rows and the 20 pixels below them
    // fit; a position outside the viewport would not test a real drop.
    QVERIFY(y < m_view->viewport()->height());
    // One passing file is enough for the drag to be accepted. The rejected c.txt is then left out
    // of the reported items, and the other two keep their order.
    QScopedPointer<QMimeData> data(files({"a.pdf", "c.txt", "b.png"}));
    QVERIFY(dragTo(y, data.data()));
    const QList<WexaRecord> dropped = events(QStringLiteral("onCWareDrop"));
    QCOMPARE(dropped.size(), 1);
    const QVariantMap body = dropped.first().body.toMap();
    QCOMPARE(body.value("index").toInt(), index);
    QCOMPARE(body.value("items").toStringList(), (QStringList{m_dir.filePath("a.pdf"), m_dir.filePath("b.png")}));
    // A reported drop stays pending until the script answers. The marked drop row is gone at once:
    // -1 means none.
    QCOMPARE(m_view->pendingCount(), 1);
    QCOMPARE(m_view->dropRow(), -1);
    QCOMPARE(m_view->courseWareCount(), 3); // the view changes nothing itself
}

void tst_RCTQCWareListView::filterRejectsAll()
{
    fill({"a"});
    QScopedPointer<QMimeData> data(files({"c.txt"}));
    // No file passes, so the drag is refused, and the drop that dragTo() sends all the same
    // produces neither an event nor a pending action.
    QVERIFY(!dragTo(10, data.data()));
    QVERIFY(events(QStringLiteral("onCWareDrop")).isEmpty());
    QCOMPARE(m_view->pendingCount(), 0);

    // With the gate off nothing is reported either.
    QVERIFY(m_views.update(*m_kit, 2, {{"onCWareDrop", false}}));
    QVERIFY(!m_view->acceptDrops());
}

void tst_RCTQCWareListView::moveInsideList()
{
    fill({"a", "b", "c"});
    RCTQCWareListModel *model = m_view->listModel();
    // Row 2 is given before row 0, and the report keeps that order: c, then a.
    QScopedPointer<QMimeData> own(model->mimeData({model->index(2, 0), model->index(0, 0)}));
    // A move is a drag that started in this list; its drop row comes from
    // the drag's position.
    dragTo(5, own.data(), false);
    QCOMPARE(m_view->dropRow(), 0);
    QVERIFY(m_view->reportDrop(own.data(), true));
    const QList<WexaRecord> moved = events(QStringLiteral("onCWareMove"));
    QCOMPARE(moved.size(), 1);
    QCOMPARE(moved.first().body.toMap().value("index").toInt(), 0);
    QCOMPARE(moved.first().body.toMap().value("items").toStringList(), (QStringList{"c", "a"}));

    // Another list's rows are not a move of ours.
    RCTQCWareListModel other(nullptr, nullptr);
    RCTQCWareListData *entry = makeEntry(QStringLiteral("x"));
    other.addCourseWare(entry);
    entry->release();
    QScopedPointer<QMimeData> foreign(other.mimeData({other.index(0, 0)}));
    // The data carries the other model's token, so the move is refused. A refused report adds no
    // pending action, and the count stays at the 1 from the move above.
    QVERIFY(!m_view->reportDrop(foreign.data(), true));
    QCOMPARE(m_view->pendingCount(), 1);

    // Our token and a list that declares 2147483647 entries and holds none:
    // refused, nothing made for the count.
    QByteArray hostile(12, '\0');
    // Bytes 0 to 7 hold the token and bytes 8 to 11 the count, both big-endian; the buffer ends
    // there, so no text follows.
    qToBigEndian(model->dragToken(), hostile.data());
    qToBigEndian(quint32(0x7fffffff), hostile.data() + 8);
    QMimeData lying;
    lying.setData(RCTQCWareListModel::mimeType(), hostile);
    QVERIFY(!m_view->reportDrop(&lying, true));
    QCOMPARE(events(QStringLiteral("onCWareMove")).size(), 1);
}

void tst_RCTQCWareListView::pendingActions()
{
    VoTestLog log;
    fill({"a"});
    QScopedPointer<QMimeData> data(files({"a.pdf"}));
    QVERIFY(dragTo(10, data.data()));
    // While an action is pending the view takes no further drag, so this attempt adds nothing to
    // the count.
    QVERIFY(dragTo(10, data.data()) == false); // pending: refused
    m_view->setPendingAction();                // a second reported action
    QCOMPARE(m_view->pendingCount(), 2);
    // The wait cursor comes only after a delay, so it is polled for instead of compared right
    // away.
    QTRY_COMPARE_WITH_TIMEOUT(m_view->viewport()->cursor().shape(), Qt::WaitCursor, 30000);
    // The answer goes through the view manager with the view's tag, 2. One answer settles one
    // action: the count falls from 2 to 1 and the wait cursor has to stay.
    QVERIFY(m_kit->call(m_kit->module("RCTQCWareListViewManager"), "restorePendingAction", {2}).ok);
    QCOMPARE(m_view->viewport()->cursor().shape(), Qt::WaitCursor);
    QVERIFY(m_kit->call(m_kit->module("RCTQCWareListViewManager"), "restorePendingAction", {2}).ok);
    QCOMPARE(m_view->viewport()->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(m_view->pendingCount(), 0);
    // An answer without a pending action is logged but the call still succeeds. The count must not
    // fall below 0, or the next real action would be miscounted.
    QVERIFY(m_kit->call(m_kit->module("RCTQCWareListViewManager"), "restorePendingAction", {2}).ok);
    QCOMPARE(VoTestLog::count(2, QStringLiteral("cwarelist"), QStringLiteral("invalid pending action: 0")), 1);
    QVERIFY(dragTo(10, data.data(), false)); // accepted again
}

void tst_RCTQCWareListView::restoreWithinASecond()
{
    m_view->setPendingAction();
    // The answer comes after 200 ms, before the delayed cursor is due. The further 1300 ms go past
    // that delay, so a timer that was still running would have shown the wait cursor by then.
    QTest::qWait(200);
    m_view->restorePendingAction();
    QTest::qWait(1300);
    QVERIFY(m_view->viewport()->cursor().shape() != Qt::WaitCursor);
}

void tst_RCTQCWareListView::deleteButton()
{
    fill({"a", "b"});
    RCTQCWareListData *a = m_view->listModel()->courseWareAtRow(0);
    // Bit 0 of flags gives the row its delete button.
    a->flags = 1;
    RCTQCWareListViewDelegate *delegate = m_view->listDelegate();
    delegate->hoverDeleteItem = a; // the painting showed a's button
    const QRect row = m_view->visualRect(m_view->listModel()->index(0, 0));
    const QPoint button = delegate->delRect(row).center();
    QCOMPARE(m_view->testHitDelete(button), a);
    QSignalSpy deleted(m_view, &RCTQCWareListView::deleteItem);

    // Press on the button, release elsewhere: nothing, no selection.
    QTest::mousePress(m_view->viewport(), Qt::LeftButton, {}, button);
    QCOMPARE(delegate->pressedDeleteItem, a);
    // The row's centre is in the same row but off the button, so the release cancels. The noted
    // entry has to be cleared, or a later release could act on it.
    QTest::mouseRelease(m_view->viewport(), Qt::LeftButton, {}, row.center());
    QCOMPARE(deleted.count(), 0);
    QVERIFY(!delegate->pressedDeleteItem);
    // Presses on the button are kept from the normal row handling, which would have selected the
    // row.
    QVERIFY(m_view->selectedCourseWares().isEmpty());

    // Press and release on it: onDelete with a's md5.
    QTest::mousePress(m_view->viewport(), Qt::LeftButton, {}, button);
    QTest::mouseRelease(m_view->viewport(), Qt::LeftButton, {}, button);
    // The click shows up twice, as the view's own signal and as the script's event, both carrying
    // the md5.
    QCOMPARE(deleted.count(), 1);
    QCOMPARE(deleted.first().first().toString(), QStringLiteral("a"));
    const QList<WexaRecord> sent = events(QStringLiteral("onDelete"));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().body.toMap().value("md5").toString(), QStringLiteral("a"));
    QVERIFY(m_view->selectedCourseWares().isEmpty());

    // Without flag bit 0 there is no button.
    a->flags = 0;
    // hoverDeleteItem still names the entry here, so the hit test has to look at the flag as well.
    QVERIFY(!m_view->testHitDelete(button));
    // The delegate keeps a plain pointer to the hovered entry. Removing the row must clear it, as
    // the model's references to the entry go away with the row.
    m_view->removeCourseWare(QStringLiteral("a"));
    QVERIFY(!delegate->hoverDeleteItem);
}

void tst_RCTQCWareListView::contextMenu()
{
    fill({"a", "b", "c"});
    m_view->selectCourseWares(QStringList{"c", "a"});
    const QPoint pos(30, 40);
    QContextMenuEvent off(QContextMenuEvent::Mouse, pos, m_view->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(m_view->viewport(), &off);
    QVERIFY(events(QStringLiteral("onCWareMenu")).isEmpty());

    QVERIFY(m_views.update(*m_kit, 2, {{"onCWareMenu", true}}));
    QContextMenuEvent on(QContextMenuEvent::Mouse, pos, m_view->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(m_view->viewport(), &on);
    const QList<WexaRecord> menu = events(QStringLiteral("onCWareMenu"));
    QCOMPARE(menu.size(), 1);
    const QVariantMap body = menu.first().body.toMap();
    // x and y are relative to the viewport, while globalX is the screen position for the same
    // point.
    QCOMPARE(body.value("x").toInt(), 30);
    QCOMPARE(body.value("y").toInt(), 40);
    QCOMPARE(body.value("globalX").toInt(), m_view->viewport()->mapToGlobal(pos).x());
    // 0 is the value of QContextMenuEvent::Mouse, the reason given to the event above.
    QCOMPARE(body.value("reason").toInt(), 0);
    QStringList selected = body.value("selectedItems").toStringList();
    // Sorted because the order in which the selection is listed is not part of what is tested.
    selected.sort();
    QCOMPARE(selected, (QStringList{"a", "c"}));
}

void tst_RCTQCWareListView::activation()
{
    fill({"a", "b"});
    const QRect row = m_view->visualRect(m_view->listModel()->index(1, 0));
    // Whether a double click emits activated() depends on the platform's style. Emitting it by
    // hand guarantees one report, so the checks below ask only for at least one and look at the
    // first.
    emit m_view->activated(m_view->listModel()->index(1, 0));
    QTest::mouseDClick(m_view->viewport(), Qt::LeftButton, {}, row.center());
    const QList<WexaRecord> activated = events(QStringLiteral("onActivate"));
    QVERIFY(!activated.isEmpty());
    QCOMPARE(activated.first().body.toMap().value("md5").toString(), QStringLiteral("b"));
}

// Rows far from the visible ones give their document back, so a long list
// keeps the memory of a few screenfuls.
void tst_RCTQCWareListView::farRowsDropTheirThumbnails()
{
    m_view->setGeometry(0, 0, 200, 190); // all of it inside the shown host
    CWareManagerFixture files;
    // The 40 rows share one document, so the manager's cache would not show how many rows hold it;
    // the rows themselves are counted at the end.
    const QString pdf = files.pdf(QSizeF(400, 300), 1);
    for (int i = 0; i < 40; ++i) {
        RCTQCWareListData *entry = makeEntry(QString::number(i), pdf, 0, QStringLiteral("pdf"), 2);
        m_view->addCourseWare(entry);
        entry->release();
    }
    RCTQCWareListModel *model = m_view->listModel();
    // Row 0 must really hold its document before the list is scrolled away, or its being empty
    // later would prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(model->courseWareAtRow(0)->hasCourseWare(), 20000);
    m_view->scrollToBottom();
    QTRY_VERIFY_WITH_TIMEOUT(model->courseWareAtRow(39)->hasCourseWare(), 20000);
    QTRY_VERIFY(!model->courseWareAtRow(0)->hasCourseWare());
    int held = 0;
    for (RCTQCWareListData *entry : model->courseWares())
        held += entry->hasCourseWare() ? 1 : 0;
    // The bound is loose because the number of rows that keep their document depends on the row
    // height and on how near they are to the visible ones.
    QVERIFY2(held < 40, qPrintable(QString::number(held)));
}

// Rows scrolled far out of view while their loads are under way keep
// nothing: when the list has settled, the manager caches exactly what the
// rows still show.
void tst_RCTQCWareListView::farRowsWithdrawTheirLoads()
{
    m_view->setGeometry(0, 0, 200, 190);
    CWareManagerFixture files;
    for (int i = 0; i < 40; ++i) {
        // Unlike in the test above, each row gets a document of its own, so the manager's cached
        // count can be compared directly with the number of rows that hold one.
        RCTQCWareListData *entry = makeEntry(QString::number(i), files.pdf(QSizeF(400, 300), 1), 0,
                                             QStringLiteral("pdf"), 2);
        m_view->addCourseWare(entry);
        entry->release();
    }
    RCTQCWareListModel *model = m_view->listModel();
    RCTQCWareListData *top = model->courseWareAtRow(0);
    // Both states are accepted, since a quick load may be finished before the poll sees it
    // waiting.
    QTRY_VERIFY(top->isLoadPending() || top->hasCourseWare());
    m_view->scrollToBottom();
    QTRY_VERIFY_WITH_TIMEOUT(model->courseWareAtRow(39)->hasCourseWare(), 20000);
    QVERIFY(!top->isLoadPending());
    QVERIFY(!top->hasCourseWare());
    // A later load: its report comes after every load the rows asked for.
    QCWareManager *manager = top->cwareManager;
    QVERIFY(manager);
    QSignalSpy finished(manager, &QCWareManager::loadFinish);
    const QString probe = files.dir.filePath(QStringLiteral("missing.png"));
    // The file does not exist, so this load fails: it is still reported, which marks the end of
    // the queue, but adds nothing to the cache count compared below.
    manager->loadCourseWare(probe);
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() && finished.last().first() == probe, 20000);
    // Counting in a lambda lets the comparison below take a new count at each poll, while rows are
    // still picking up their documents.
    const auto held = [model] {
        int count = 0;
        for (RCTQCWareListData *entry : model->courseWares())
            count += entry->hasCourseWare() ? 1 : 0;
        return count;
    };
    // The visible rows take theirs at their repaint.
    QTRY_COMPARE(manager->cachedCount(), held());
    QVERIFY2(held() < 40, qPrintable(QString::number(held())));
}

QTEST_MAIN(tst_RCTQCWareListView)
#include "tst_rctqcwarelistview.moc"
