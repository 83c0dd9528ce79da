// The user list view: the deferred, folded sort; the cap on picture loads;
// searching (result model, earlier results kept until new ones come, back to
// the main list); the hand-up click; the icon list; and the view's end while
// a search runs.
#include "userlistfixture.h"
#include "votestlog.h"

#include "lists/rctquserlistdata.h"
#include "lists/rctquserlistmodel.h"
#include "lists/rctquserlistview.h"
#include "lists/rctquserlistviewdelegate.h"

#include <wexatestkit.h>

#include <QtCore/QElapsedTimer>
#include <QtTest/QtTest>

// Runs a real, shown view and checks its timed sort, picture loads, background search and mouse
// handling. Sorts, results and pictures arrive through the event loop, so the tests act first,
// check what must hold at once, and then wait with a timeout. The main list stays complete while a
// search puts a second model in the view. For this reason mainModel() and shownModel() are checked
// separately. cleanup() deletes the view and expects no user, model or search thread to be left.
class tst_RCTQUserListView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void sortIsDeferredAndFolded();
    void loadCap();
    void searchSwitchesModels();
    void searchKeepsRemovedUsersUntilNextSearch();
    void locateDuringSearch();
    void handupClick_data();
    void handupClick();
    void iconList();
    void destroyWhileSearching();

private:
    void addUsers(int count);
    QPoint markOf(int uid) const;
    bool waitResults(int rows);

    WexaTestKit *m_kit = nullptr;
    RCTQUserListView *m_view = nullptr;
    VoTestLog *m_log = nullptr;
};

void tst_RCTQUserListView::init()
{
    m_kit = new WexaTestKit;
    m_log = new VoTestLog;
    // The view works through the kit's bridge, so the kit is made before it and deleted after it.
    m_view = new RCTQUserListView(m_kit->bridge());
    m_view->resize(300, 400);
    m_view->show();
    // Row rectangles and mouse positions are meaningful only once the window is laid out and on
    // screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
}

void tst_RCTQUserListView::cleanup()
{
    // destroyWhileSearching() has already deleted the view and set this to null, and deleting null
    // does nothing.
    delete m_view;
    m_view = nullptr;
    QCOMPARE(WEXAObject::liveCount("RCTQUserListData"), 0);
    QCOMPARE(WEXAObject::liveCount("RCTQFindUserThread"), 0);
    QCOMPARE(WEXAObject::liveCount("RCTQUserListModel"), 0);
    delete m_log;
    delete m_kit;
    VoTestLog::clear();
}

// Adds uids 1 to count, named "user1", "user2" and so on. The row counts expected from searches
// rest on these names.
void tst_RCTQUserListView::addUsers(int count)
{
    QList<RCTQUserListData *> users;
    for (int uid = 1; uid <= count; ++uid)
        users.append(makeUser(uid, QStringLiteral("user%1").arg(uid)));
    m_view->addUsers(users);
    releaseUsers(users);
}

QPoint tst_RCTQUserListView::markOf(int uid) const
{
    // The row is looked up by uid in the model on show, so the point stays right after a sort or
    // during a search.
    const QRect rect = m_view->visualRect(m_view->shownModel()->index(uid, 0));
    // The point is 16 pixels in from the row's right edge: with right at 299, x is 283.
    return QPoint(rect.right() - 32 + 16, rect.center().y());
}

bool tst_RCTQUserListView::waitResults(int rows)
{
    // Only the number of rows is watched. If it already matches, this returns at once, so it
    // cannot tell two results of equal size apart.
    return QTest::qWaitFor([&] { return m_view->shownModel()->rowCount() == rows; }, 30000);
}

void tst_RCTQUserListView::sortIsDeferredAndFolded()
{
    QSignalSpy sorted(m_view->mainModel(), &QAbstractItemModel::layoutChanged);
    QElapsedTimer timer;
    timer.start();
    // Users come in from 50 down to 1, so the list is in reverse until it is sorted. The loop
    // never returns to the event loop, so no timer can fire between two adds.
    for (int uid = 50; uid >= 1; --uid) {
        RCTQUserListData *user = makeUser(uid);
        m_view->addUser(user);
        user->release();
    }
    QVERIFY(m_view->isSortPending());
    QCOMPARE(sorted.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(sorted.count(), 1, 30000);
    // The sort is due after about a second; 900 ms leaves room for a timer that fires a little
    // early.
    QVERIFY(timer.elapsed() >= 900);
    QVERIFY(!m_view->isSortPending());
    // User 1 was added last, so finding it first shows that the one sort covered all fifty.
    QCOMPARE(uidsOf(m_view->mainModel()).first(), 1);
    // An update sorts again a second later: a raised hand comes first.
    m_view->updateUser(30, QStringLiteral("hand"), QString(), {}, QString(), QString(), 0, 0, 0, 1);
    QTRY_COMPARE_WITH_TIMEOUT(sorted.count(), 2, 30000);
    QCOMPARE(uidsOf(m_view->mainModel()).first(), 30);
    // Neither removing nor clearing sorts.
    m_view->removeUser(30);
    m_view->clearUsers();
    // User 30 was removed and the list cleared without a new sort being requested.
    QVERIFY(!m_view->isSortPending());
}

// The directory is empty, so these URLs name no file and each load is bound to fail. The count can
// still be checked, because the loads end only once the event loop runs in the last step.
void tst_RCTQUserListView::loadCap()
{
    QTemporaryDir dir;
    auto url = [&dir](int n) { return QUrl::fromLocalFile(dir.filePath(QStringLiteral("f%1.png").arg(n))).toString(); };
    for (int n = 0; n < 100; ++n)
        QVERIFY(m_view->loadImageForUrl(url(n), false));
    QCOMPARE(m_view->loadingCount(), 100);
    // A URL under way is shared, even at the cap.
    QVERIFY(m_view->loadImageForUrl(url(5), false));
    // url(5) is one of the hundred already loading, so it needs no new place and logs no refusal.
    QCOMPARE(VoTestLog::count(2, QStringLiteral("ulistview"), QStringLiteral("too many load images")), 0);
    // Painting is refused; the icon list still loads.
    QVERIFY(!m_view->loadImageForUrl(url(100), false));
    QCOMPARE(VoTestLog::count(2, QStringLiteral("ulistview"), QStringLiteral("too many load images: 100")), 1);
    QVERIFY(m_view->loadImageForUrl(url(101), true));
    // The second argument, true, lets a load pass the cap, so the set grows to 101.
    QCOMPARE(m_view->loadingCount(), 101);
    // Failed loads only leave the set.
    QTRY_COMPARE(m_view->loadingCount(), 0);
}

void tst_RCTQUserListView::searchSwitchesModels()
{
    addUsers(30);
    RCTQUserListModel *main = m_view->mainModel();
    // An empty text without a search changes nothing.
    m_view->findUser(QString());
    QCOMPARE(m_view->model(), main);
    QVERIFY(!m_view->isSearching());

    // Makes a row current in the main list first, so that losing it at the switch can be seen.
    m_view->locateUser(main->findUser(3));
    QVERIFY(m_view->currentUser());
    m_view->findUser(QStringLiteral("user1"));
    QVERIFY(m_view->isSearching());
    QVERIFY(m_view->model() != main);
    // No current row after the switch; no rows until the results come.
    QCOMPARE(m_view->currentUser(), nullptr);
    // The search runs on another thread and its result comes back through the event loop, so
    // nothing can be here yet.
    QCOMPARE(m_view->shownModel()->rowCount(), 0);
    QVERIFY(waitResults(11)); // user1, user10 .. user19
    // The next search keeps these in sight until its own arrive.
    m_view->findUser(QStringLiteral("user2"));
    QCOMPARE(m_view->shownModel()->rowCount(), 11);
    // Both searches find 11 users, so the row count cannot show the change. The first uid, going
    // from 1 to 2, does.
    QTRY_COMPARE(uidsOf(m_view->shownModel()).first(), 2); // user2, user20 .. user29
    QCOMPARE(m_view->shownModel()->rowCount(), 11);
    m_view->findUser(QStringLiteral("nobody"));
    // A search without a match must also report back, or the earlier rows would stay in view.
    QVERIFY(waitResults(0));
    m_view->findUser(QString());
    QVERIFY(!m_view->isSearching());
    QCOMPARE(m_view->model(), main);
    QCOMPARE(m_view->shownModel(), main);
    // findUser(uid) always answers from the main list.
    QCOMPARE(m_view->findUser(7)->uid, 7);

    // Searches leave no selection model behind: one, on the list shown.
    for (int i = 0; i < 100; ++i) {
        m_view->findUser(QStringLiteral("user%1").arg(i % 30));
        m_view->findUser(QString());
    }
    // Qt's setModel() makes a new selection model and leaves the old one to the caller. Each round
    // above switches models twice, so old ones would pile up if the view did not delete them.
    const QList<QItemSelectionModel *> selections = m_view->findChildren<QItemSelectionModel *>();
    QCOMPARE(selections.size(), 1);
    QCOMPARE(selections.first(), m_view->selectionModel());
    QCOMPARE(m_view->selectionModel()->model(), main);
    m_view->findUser(QStringLiteral("user1"));
    QCOMPARE(m_view->findChildren<QItemSelectionModel *>().size(), 1);
    // The selection model must belong to the model on show, or clicks and the current row would
    // refer to the wrong list.
    QCOMPARE(m_view->selectionModel()->model(), m_view->model());
}

// The result model holds its own references, so a removed user stays listed and valid there while
// the main list is already one shorter.
void tst_RCTQUserListView::searchKeepsRemovedUsersUntilNextSearch()
{
    addUsers(5);
    m_view->findUser(QStringLiteral("user"));
    QVERIFY(waitResults(5));
    m_view->removeUser(2);
    QCOMPARE(m_view->userCount(), 4);
    QCOMPARE(m_view->shownModel()->rowCount(), 5);
    // "use" matches the same names as "user", so the drop from 5 to 4 comes from the removal
    // alone.
    m_view->findUser(QStringLiteral("use"));
    QVERIFY(waitResults(4));
}

void tst_RCTQUserListView::locateDuringSearch()
{
    addUsers(20);
    m_view->findUser(QStringLiteral("user1"));
    QVERIFY(waitResults(11));
    // findUser(int) finds user 5 in the main list, but "user5" does not contain "user1". It has no
    // row on show, so nothing becomes current.
    m_view->locateUser(m_view->findUser(5));
    QCOMPARE(m_view->currentUser(), nullptr);
    // "user15" does match, so it can become current.
    m_view->locateUser(m_view->findUser(15));
    QCOMPARE(m_view->currentUser()->uid, 15);
}

// Each row gives the user pressed on, the user released on, and the uids that onHandup should
// report. A click counts only if both ends are on the same user's mark.
void tst_RCTQUserListView::handupClick_data()
{
    QTest::addColumn<int>("pressOn");
    QTest::addColumn<int>("releaseOn");
    QTest::addColumn<QList<int>>("events");
    QTest::newRow("same mark") << 1 << 1 << QList<int>{1};
    QTest::newRow("mark of another") << 1 << 2 << QList<int>{};
    QTest::newRow("negative hand-up counts as a mark") << 3 << 3 << QList<int>{3};
    QTest::newRow("no hand") << 4 << 4 << QList<int>{};
}

void tst_RCTQUserListView::handupClick()
{
    QFETCH(int, pressOn);
    QFETCH(int, releaseOn);
    QFETCH(QList<int>, events);
    // The hand-ups are 1, 2, -1 and 0 for users 1 to 4, so user 4 alone has no mark.
    QList<RCTQUserListData *> users{makeUser(1, QString(), 1), makeUser(2, QString(), 2),
                                    makeUser(3, QString(), -1), makeUser(4)};
    m_view->addUsers(users);
    releaseUsers(users);
    QSignalSpy handups(m_view, &RCTQUserListView::onHandup);
    QVERIFY(m_view->handupAtPos(markOf(pressOn)) || pressOn == 4);
    // Mouse events go to the viewport, because visualRect() gives its positions in viewport
    // coordinates.
    QTest::mousePress(m_view->viewport(), Qt::LeftButton, {}, markOf(pressOn));
    QTest::mouseRelease(m_view->viewport(), Qt::LeftButton, {}, markOf(releaseOn));
    QList<int> got;
    for (const QList<QVariant> &args : qAsConst(handups))
        got.append(args.first().toInt());
    QCOMPARE(got, events);
    // Left of the mark is no mark.
    QCOMPARE(m_view->handupAtPos(markOf(1) - QPoint(20, 0)), nullptr);
}

void tst_RCTQUserListView::iconList()
{
    QTemporaryDir dir;
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString path = dir.filePath(QStringLiteral("icon.png"));
    QVERIFY(picture.save(path));
    // The first list has one icon; the second replaces it with two, the latter of which names a
    // file that does not exist.
    const QVariantList first{QVariantMap{{"flags", 1}, {"icon", QUrl::fromLocalFile(path).toString()}, {"tips", "a"}}};
    const QVariantList second{
        QVariantMap{{"flags", 2}, {"icon", QUrl::fromLocalFile(path).toString()}, {"tips", "b"}},
        QVariantMap{{"flags", 4}, {"icon", QUrl::fromLocalFile(dir.filePath("missing.png")).toString()}, {"tips", "c"}}};
    m_view->setIconList(first);
    QCOMPARE(VoTestLog::count(2, QStringLiteral("ulistview"), QStringLiteral("icon list repeat set")), 0);
    m_view->setIconList(second);
    QCOMPARE(VoTestLog::count(2, QStringLiteral("ulistview"), QStringLiteral("icon list repeat set: 2")), 1);
    // The list is handed back as it was set, including the icon that cannot be loaded.
    QCOMPARE(m_view->getIconList(), QVariant(second));
    const QList<RCTQUserListIcon *> icons = m_view->listDelegate()->icons;
    QCOMPARE(icons.size(), 2);
    QCOMPARE(icons.at(0)->tips, QStringLiteral("b"));
    QCOMPARE(icons.at(1)->flags, 4);
    QTRY_VERIFY(icons.at(0)->image);
    // Waits until both loads have ended. Before that, a null image would only mean that the file
    // had not been tried yet.
    QTRY_COMPARE(m_view->loadingCount(), 0);
    QCOMPARE(icons.at(1)->image, nullptr);
    // Two, not three: the icon of the first list was freed when the second was set.
    QCOMPARE(WEXAObject::liveCount("RCTQUserListIcon"), 2);
}

void tst_RCTQUserListView::destroyWhileSearching()
{
    // With 2000 users and twenty requests in a row, the view is deleted while requests or results
    // may still be on their way.
    addUsers(2000);
    for (int i = 0; i < 20; ++i)
        m_view->findUser(QString::number(i));
    // Deleting the view has to end its thread and release the records held by requests and
    // results; cleanup() checks both.
    delete m_view;
    // Keeps cleanup() from deleting the view a second time.
    m_view = nullptr;
    QCOMPARE(WEXAObject::liveCount("RCTQUserListIcon"), 0);
}

QTEST_MAIN(tst_RCTQUserListView)
#include "tst_rctquserlistview.moc"
