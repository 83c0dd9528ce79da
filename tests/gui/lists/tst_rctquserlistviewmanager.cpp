// The user list manager through the runtime's test kit: its props, its
// seven methods, partial updates, the current user (also for a tag of no
// user list) and the onHandup event.
#include "userlistfixture.h"
#include "votestlog.h"
#include "viewfixture.h"

#include "core/voguientry.h"
#include "lists/rctquserlistdata.h"
#include "lists/rctquserlistmodel.h"
#include "lists/rctquserlistview.h"
#include "lists/rctquserlistviewdelegate.h"
#include "lists/rctquserlistviewmanager.h"

#include <QtTest/QtTest>

// Drives the user list as the runtime does: calls go by method name and view tag through
// WexaTestKit to the manager, and the results are read from the view and its model. init() loads
// the modules, fetches the manager and creates the list under tag 2, in that order. call() checks
// that a method could be called, while current() waits for the answer of currentUser. Tag 77
// stands for a view that does not exist. cleanup() deletes the kit, runs the deferred deletions
// and then counts the users still alive.
class tst_RCTQUserListViewManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void props();
    void addUsersSkipsKnownUids();
    void addUsersEmptyListDoesNothing();
    void partialUpdate();
    void updateUnknownUid();
    void searchLocateRemoveClear();
    void currentUser();
    void badTag_data();
    void badTag();
    void handupEvent();

private:
    // QVERIFY2 returns from this helper alone, so after a failed call the test function runs on,
    // already marked as failed. A bad tag does not make ok false: badTag() sends its calls through
    // here too and looks for the warning in the log.
    void call(const char *method, const QVariantList &args)
    {
        QVERIFY2(m_kit->call(m_manager, method, args).ok, method);
    }
    // Gives -1 when no answer came or it did not hold exactly one value. That keeps a missing
    // answer apart from 0, the answer for no current user.
    int current(int tag = 2)
    {
        const WexaAnswer answer = m_kit->callAndWait(m_manager, "currentUser", {tag});
        return answer.answered && answer.args.size() == 1 ? answer.args.first().toInt() : -1;
    }
    // A complete record with every field filled, so that partialUpdate() can tell a field that was
    // kept from one that was reset. For uid 4 the icon is "face4.png".
    static QVariantMap user(int uid, const QString &name, int handup = 0)
    {
        return QVariantMap{{"uid", uid},
                           {"name", name},
                           {"icon", QStringLiteral("face%1.png").arg(uid)},
                           {"roles", QStringList{QStringLiteral("student")}},
                           {"role", QVariantMap{{"name", "Student"}, {"icon", "role.png"}}},
                           {"level", 2},
                           {"flags", 1},
                           {"flower", 4},
                           {"handup", handup}};
    }

    // Shared by all test functions, while the kit, the manager and the view are replaced for each.
    ViewFixture m_views{QStringLiteral("RCTQUserListView")};
    WexaTestKit *m_kit = nullptr;
    RCTQUserListViewManager *m_manager = nullptr;
    RCTQUserListView *m_view = nullptr;
};

void tst_RCTQUserListViewManager::initTestCase() { m_views.showHost(); }

void tst_RCTQUserListViewManager::init()
{
    m_kit = new WexaTestKit;
    // The modules come first, as the manager is fetched from the kit by type. If a check fails
    // here, QtTest skips the test function, so the tests use these pointers without testing them.
    QVERIFY(m_kit->loadModules(&wexa_load_module));
    m_manager = m_kit->module<RCTQUserListViewManager>();
    QVERIFY(m_manager);
    // The view is created with onHandup set, the event that handupEvent() waits for.
    m_view = m_views.create<RCTQUserListView>(
        *m_kit, 2,
        {{"iconSpace", 5}, {"iconSize", QVariantMap{{"width", 20}, {"height", 18}}},
         {"faceSize", QVariantMap{{"width", 30}, {"height", 30}}}, {"onHandup", true}, {"style", QVariantMap{{"width", 300}, {"height", 180}}}});
    QVERIFY(m_view);
    // Gives the list a real size at once, as visualRect() and the mouse click in handupEvent()
    // need one.
    m_view->setGeometry(0, 0, 300, 180);
}

void tst_RCTQUserListViewManager::cleanup()
{
    delete m_kit;
    m_kit = nullptr;
    // Objects given to deleteLater() go only when such events are delivered, and no event loop
    // runs here. Without this the count below could still find users.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(WEXAObject::liveCount("RCTQUserListData"), 0);
    WexaTestKit::clearLogs();
}

void tst_RCTQUserListViewManager::props()
{
    QCOMPARE(m_view->getIconSpace(), 5);
    QCOMPARE(m_view->getIconSize(), QSize(20, 18));
    QCOMPARE(m_view->getFaceSize(), QSize(30, 30));
    // The update names one prop only.
    QVERIFY(m_views.update(*m_kit, 2, {{"iconList", QVariantList{QVariantMap{{"flags", 1}, {"icon", ""}, {"tips", "t"}}}}}));
    QCOMPARE(m_view->listDelegate()->icons.size(), 1);
    QCOMPARE(m_view->listDelegate()->icons.first()->tips, QStringLiteral("t"));
}

void tst_RCTQUserListViewManager::addUsersSkipsKnownUids()
{
    call("addUsers", {2, QVariantList{user(1, "Ann"), user(2, "Bob")}});
    // For a known uid the whole record is skipped, so user 1 stays "Ann" and is not renamed to
    // "Other"; changing a user is left to updateUsers.
    call("addUsers", {2, QVariantList{user(1, "Other"), user(3, "Cy")}});
    QCOMPARE(uidsOf(m_view->mainModel()), (QList<int>{1, 2, 3}));
    RCTQUserListData *ann = m_view->findUser(1);
    QCOMPARE(ann->name, QStringLiteral("Ann"));
    QCOMPARE(ann->roleName, QStringLiteral("Student"));
    QCOMPARE(ann->roleIcon, QStringLiteral("role.png"));
    QCOMPARE(ann->roles, QStringList{QStringLiteral("student")});
    QCOMPARE(ann->level + ann->flags + ann->flower, 2 + 1 + 4);
    // One uid twice in one call passes the check; the model warns.
    VoTestLog log;
    call("addUsers", {2, QVariantList{user(9, "a"), user(9, "b"), QVariantMap{{"name", "no uid"}}}});
    QCOMPARE(VoTestLog::count(2, QStringLiteral("ulistmodel"), QStringLiteral("user already exists: 9")), 1);
    // The second user 9 is added in spite of the warning: 3 users from before, two with uid 9 and
    // one without a uid make 6.
    QCOMPARE(m_view->userCount(), 6);
    // A record without a uid is stored under 0.
    QCOMPARE(m_view->findUser(0)->name, QStringLiteral("no uid"));
    call("updateUsers", {2, QVariantList{QVariantMap{{"uid", 1}, {"name", "Ann B"}}}});
    // The pointer from before the update is still good: the user is changed in place and not
    // replaced.
    QCOMPARE(ann->name, QStringLiteral("Ann B"));
}

void tst_RCTQUserListViewManager::addUsersEmptyListDoesNothing()
{
    QSignalSpy inserted(m_view->mainModel(), &QAbstractItemModel::rowsInserted);
    call("addUsers", {2, QVariantList{}});
    // A value that is no list ends like an empty list, without a row inserted or a sort scheduled.
    call("addUsers", {2, QStringLiteral("not a list")});
    QCOMPARE(inserted.count(), 0);
    QVERIFY(!m_view->isSortPending());
}

void tst_RCTQUserListViewManager::partialUpdate()
{
    call("addUsers", {2, QVariantList{user(4, "Dee")}});
    RCTQUserListData *dee = m_view->findUser(4);
    // A raised hand alone: every other field stays.
    call("updateUsers", {2, QVariantList{QVariantMap{{"uid", 4}, {"handup", 3}}}});
    // The update must tell a missing key from an empty value. Reading missing keys as defaults
    // would blank the name and the icon here.
    QCOMPARE(dee->handup, 3);
    QCOMPARE(dee->name, QStringLiteral("Dee"));
    QCOMPARE(dee->icon, QStringLiteral("face4.png"));
    QCOMPARE(dee->roleName, QStringLiteral("Student"));
    QCOMPARE(dee->flower, 4);
    // The order is not renewed within the call; a sort is only scheduled.
    QVERIFY(m_view->isSortPending());
    // Keys given with empty values still clear their fields.
    call("updateUsers", {2, QVariantList{QVariantMap{{"uid", 4}, {"icon", ""}, {"role", QVariantMap()}}}});
    QCOMPARE(dee->icon, QString());
    QCOMPARE(dee->roleName, QString());
    QCOMPARE(dee->name, QStringLiteral("Dee"));
}

void tst_RCTQUserListViewManager::updateUnknownUid()
{
    VoTestLog log;
    call("updateUsers", {2, QVariantList{QVariantMap{{"uid", 77}, {"name", "x"}}}});
    QCOMPARE(VoTestLog::count(2, QStringLiteral("ulistmodel"), QStringLiteral("invalid update user: 77")), 1);
    // An unknown uid is reported and does not create a user.
    QCOMPARE(m_view->userCount(), 0);
}

void tst_RCTQUserListViewManager::searchLocateRemoveClear()
{
    VoTestLog log;
    call("addUsers", {2, QVariantList{user(1, "Ann"), user(2, "Bob"), user(3, "Cy")}});
    call("locateUser", {2, 2});
    QCOMPARE(current(), 2);
    call("locateUser", {2, 99});
    // An unknown uid is worth a warning; a known user whom the search hides is not, as the check
    // for uid 1 below shows.
    QCOMPARE(VoTestLog::count(2, QStringLiteral("ulistmgr"), QStringLiteral("locate invalid userid: 99")), 1);
    call("findUser", {2, "Bo"});
    QVERIFY(m_view->isSearching());
    // The search is on as soon as the call returns, but its rows come later, hence the wait. Of
    // Ann, Bob and Cy only Bob contains "Bo".
    QTRY_COMPARE(m_view->shownModel()->rowCount(), 1);
    // A user who is no match: nothing happens, and nothing is logged.
    call("locateUser", {2, 1});
    // Nobody is current by now, although Bob was before the search.
    QCOMPARE(current(), 0);
    QCOMPARE(VoTestLog::count(2, QStringLiteral("ulistmgr"), QStringLiteral("locate invalid userid: 1")), 0);
    call("findUser", {2, ""});
    QVERIFY(!m_view->isSearching());
    call("removeUser", {2, 1});
    // Removing an unknown uid leaves the list as it is.
    call("removeUser", {2, 42});
    QCOMPARE(uidsOf(m_view->mainModel()), (QList<int>{2, 3}));
    call("clearUsers", {2});
    QCOMPARE(m_view->userCount(), 0);
}

void tst_RCTQUserListViewManager::currentUser()
{
    // With an empty list the answer is 0, not a missing answer, for which current() would give -1.
    QCOMPARE(current(), 0);
    call("addUsers", {2, QVariantList{user(5, "Eve")}});
    // Adding users makes none of them current; that takes locateUser.
    QCOMPARE(current(), 0);
    call("locateUser", {2, 5});
    QCOMPARE(current(), 5);
}

void tst_RCTQUserListViewManager::badTag_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QVariantList>("args");
    // Six of the seven methods are listed. The seventh, currentUser, has to answer as well and is
    // checked with tag 77 in handupEvent().
    QTest::newRow("addUsers") << QByteArray("addUsers") << QVariantList{77, QVariantList{user(1, "a")}};
    QTest::newRow("updateUsers") << QByteArray("updateUsers") << QVariantList{77, QVariantList{user(1, "a")}};
    QTest::newRow("findUser") << QByteArray("findUser") << QVariantList{77, "a"};
    QTest::newRow("locateUser") << QByteArray("locateUser") << QVariantList{77, 1};
    QTest::newRow("removeUser") << QByteArray("removeUser") << QVariantList{77, 1};
    QTest::newRow("clearUsers") << QByteArray("clearUsers") << QVariantList{77};
}

void tst_RCTQUserListViewManager::badTag()
{
    QFETCH(QByteArray, method);
    QFETCH(QVariantList, args);
    VoTestLog log;
    // The real list gets a user first, so that a removeUser or clearUsers reaching the wrong view
    // would show in the count.
    call("addUsers", {2, QVariantList{user(1, "a")}});
    call(method.constData(), args);
    QCOMPARE(VoTestLog::count(2, QStringLiteral("ulistmgr"), QStringLiteral("invalid view: 77")), 1);
    QCOMPARE(m_view->userCount(), 1);
    QCOMPARE(m_view->findUser(1)->name, QStringLiteral("a"));
}

void tst_RCTQUserListViewManager::handupEvent()
{
    VoTestLog log;
    // A tag of no user list still answers, with 0.
    QCOMPARE(current(77), 0);
    QCOMPARE(VoTestLog::count(2, QStringLiteral("ulistmgr"), QStringLiteral("invalid view: 77")), 1);

    call("addUsers", {2, QVariantList{user(6, "Fay", 1)}});
    // The 6 is the uid and not a row: the list holds a single user.
    const QRect row = m_view->visualRect(m_view->mainModel()->index(6, 0));
    // Sixteen pixels in from the right edge, which is x = 283 in a row 300 wide, inside the
    // hand-up slot.
    const QPoint mark(row.right() - 16, row.center().y());
    // Checked before the click, so that a wrong position is not mistaken for an event that was not
    // sent.
    QVERIFY(m_view->handupAtPos(mark));
    // visualRect() gives viewport coordinates, so the click goes to the viewport and not to the
    // view.
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, mark);
    QTRY_COMPARE(m_kit->records(WEXABridge::ViewEvent, QStringLiteral("onHandup")).size(), 1);
    const WexaRecord event = m_kit->records(WEXABridge::ViewEvent, QStringLiteral("onHandup")).first();
    // The event calls the field "userid", while the records sent in call it "uid".
    QCOMPARE(event.body.toMap().value(QStringLiteral("userid")).toInt(), 6);
}

QTEST_MAIN(tst_RCTQUserListViewManager)
#include "tst_rctquserlistviewmanager.moc"
