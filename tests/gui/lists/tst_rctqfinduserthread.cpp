// The user search thread: what matches, that only the newest text's results
// are ever published (also under a storm of 1000 requests), that a spare
// wake-up publishes nothing, that the pass reads the names as they were at
// the request, that records are freed on the GUI thread, and that deleting
// an idle thread returns at once.
#include "userlistfixture.h"

#include "lists/rctqfinduserthread.h"
#include "lists/rctquserlistdata.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QRandomGenerator>
#include <QtTest/QtTest>

namespace {

// A record that notes the thread it is destroyed on.
// The texts the thread published, as the view receives them: queued to the
// GUI thread. (A QSignalSpy takes the signal on the searching thread, and
// its wait() misses one emitted before the wait began.)
class FoundKeys : public QObject
{
public:
    explicit FoundKeys(RCTQFindUserThread *thread)
    {
        connect(thread, &RCTQFindUserThread::usersFound, this, [this](const QString &key) { keys.append(key); });
    }
    // Waits for the next text after those waited for before.
    bool wait() { const int n = ++m_awaited; return QTest::qWaitFor([&] { return keys.size() >= n; }, 30000); }
    QStringList keys;

private:
    int m_awaited = 0;
};

class ThreadNotingUser : public RCTQUserListData
{
public:
    ThreadNotingUser(int uid, const QString &name, QThread **destroyedOn)
        : RCTQUserListData(uid, name, QString(), {}, QString(), QString(), 0, 0, 0, 0),
          m_destroyedOn(destroyedOn)
    {
    }
    ~ThreadNotingUser() override { *m_destroyedOn = QThread::currentThread(); }

private:
    QThread **m_destroyedOn;
};

QList<int> uids(const QList<RCTQUserListData *> &users)
{
    QList<int> list;
    for (const RCTQUserListData *user : users)
        list.append(user->uid);
    return list;
}

} // namespace

class tst_RCTQFindUserThread : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void matches_data();
    void matches();
    void noMatchIsPublished();
    void spareWakeUpPublishesNothing();
    void searchesTheNamesAsRequested();
    void recordsAreFreedOnTheGuiThread();
    void thousandSearches();
    void deleteWhileIdleReturnsAtOnce();

private:
    // Posts key over users and waits for its publication.
    QList<RCTQUserListData *> search(RCTQFindUserThread &thread, const QList<RCTQUserListData *> &users,
                                     const QString &key);
};

void tst_RCTQFindUserThread::cleanup()
{
    QCOMPARE(WEXAObject::liveCount("RCTQUserListData"), 0);
    QCOMPARE(WEXAObject::liveCount("RCTQFindUserThread"), 0);
}

QList<RCTQUserListData *> tst_RCTQFindUserThread::search(RCTQFindUserThread &thread,
                                                         const QList<RCTQUserListData *> &users,
                                                         const QString &key)
{
    FoundKeys found(&thread);
    thread.find(users, key);
    if (!found.wait())
        return {};
    return thread.takeFoundUsers();
}

void tst_RCTQFindUserThread::matches_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QList<int>>("found");
    // Users: 3120 "Ann", 7 "Room12", 12 "bob", 45 "annex".
    QTest::newRow("uid digits and name") << QStringLiteral("12") << QList<int>{3120, 7, 12};
    QTest::newRow("case-sensitive") << QStringLiteral("ann") << QList<int>{45};
    QTest::newRow("capital") << QStringLiteral("Ann") << QList<int>{3120};
    QTest::newRow("single digit in uid") << QStringLiteral("7") << QList<int>{7};
    QTest::newRow("list order kept") << QStringLiteral("o") << QList<int>{7, 12};
}

void tst_RCTQFindUserThread::matches()
{
    QFETCH(QString, key);
    QFETCH(QList<int>, found);
    QList<RCTQUserListData *> users{makeUser(3120, QStringLiteral("Ann")), makeUser(7, QStringLiteral("Room12")),
                                    makeUser(12, QStringLiteral("bob")), makeUser(45, QStringLiteral("annex"))};
    users.first()->roleName = QStringLiteral("ann-role");
    RCTQFindUserThread thread;
    thread.start();
    const QList<RCTQUserListData *> result = search(thread, users, key);
    QCOMPARE(uids(result), found);
    releaseUsers(result);
    releaseUsers(users);
}

void tst_RCTQFindUserThread::noMatchIsPublished()
{
    QList<RCTQUserListData *> users{makeUser(1, QStringLiteral("a"))};
    RCTQFindUserThread thread;
    thread.start();
    FoundKeys found(&thread);
    thread.find(users, QStringLiteral("zzz"));
    QVERIFY(found.wait());
    QCOMPARE(found.keys.first(), QStringLiteral("zzz"));
    bool published = false;
    QVERIFY(thread.takeFoundUsers(&published).isEmpty());
    QVERIFY(published);
    releaseUsers(users);
}

void tst_RCTQFindUserThread::spareWakeUpPublishesNothing()
{
    QList<RCTQUserListData *> users{makeUser(1, QStringLiteral("alpha")), makeUser(2, QStringLiteral("beta"))};
    RCTQFindUserThread thread;
    FoundKeys found(&thread);
    // Two requests before the thread first wakes: two releases of the
    // semaphore for one request left to take.
    thread.find(users, QStringLiteral("alpha"));
    thread.find(users, QStringLiteral("beta"));
    thread.start();
    QVERIFY(found.wait());
    QTest::qWait(200);
    QCOMPARE(found.keys.size(), 1);
    QCOMPARE(found.keys.first(), QStringLiteral("beta"));
    QCOMPARE(thread.finishedPasses(), 1);
    bool published = false;
    const QList<RCTQUserListData *> result = thread.takeFoundUsers(&published);
    QVERIFY(published);
    QCOMPARE(uids(result), QList<int>{2});
    releaseUsers(result);
    // Nothing new since: an empty answer that says so.
    QVERIFY(thread.takeFoundUsers(&published).isEmpty());
    QVERIFY(!published);
    releaseUsers(users);
}

void tst_RCTQFindUserThread::searchesTheNamesAsRequested()
{
    RCTQUserListData *ann = makeUser(1, QStringLiteral("Ann"));
    RCTQFindUserThread thread;
    FoundKeys found(&thread);
    thread.find({ann}, QStringLiteral("Ann"));
    // The GUI thread renames the user while the request waits.
    ann->update(QStringLiteral("Zed"), QString(), {}, QString(), QString(), 0, 0, 0, 0);
    thread.start();
    QVERIFY(found.wait());
    const QList<RCTQUserListData *> result = thread.takeFoundUsers();
    QCOMPARE(result, QList<RCTQUserListData *>{ann});
    releaseUsers(result);
    ann->release();
}

void tst_RCTQFindUserThread::recordsAreFreedOnTheGuiThread()
{
    QThread *destroyedOn = nullptr;
    auto *user = new ThreadNotingUser(1, QStringLiteral("gone"), &destroyedOn);
    {
        RCTQFindUserThread thread;
        thread.start();
        FoundKeys found(&thread);
        thread.find({user}, QStringLiteral("x"));
        // The list lets the user go; only the request holds it now.
        user->release();
        QVERIFY(found.wait());
        thread.find({}, QStringLiteral("y"));
        QVERIFY(found.wait());
        releaseUsers(thread.takeFoundUsers());
    }
    QCOMPARE(destroyedOn, QThread::currentThread());
}

void tst_RCTQFindUserThread::thousandSearches()
{
    QList<RCTQUserListData *> users;
    for (int uid = 1; uid <= 3000; ++uid)
        users.append(makeUser(uid, QStringLiteral("name%1").arg(uid * 7919 % 10007)));
    RCTQFindUserThread thread;
    thread.start();
    QStringList keys;
    QString lastPublished;
    connect(&thread, &RCTQFindUserThread::usersFound, this,
            [&](const QString &key) { lastPublished = key; }, Qt::DirectConnection);
    QRandomGenerator random(33);
    QString key;
    for (int i = 0; i < 1000; ++i) {
        key = QString::number(random.bounded(1, 2000));
        thread.find(users, key);
        // Now and then take what is there, as the view does between requests.
        if (i % 50 == 0)
            releaseUsers(thread.takeFoundUsers());
    }
    QTRY_VERIFY_WITH_TIMEOUT(thread.finishedPasses() > 0 && lastPublished == key, 10000);
    // Every pass ended, by finishing or by a newer request; the last one
    // published was the last text's, and nothing came after it.
    QTRY_COMPARE_WITH_TIMEOUT(thread.finishedPasses() + thread.stoppedPasses() > 0, true, 1000);
    QTest::qWait(100);
    QCOMPARE(lastPublished, key);
    QList<int> expected;
    for (const RCTQUserListData *user : qAsConst(users)) {
        if (user->name.contains(key) || QString::number(user->uid).contains(key))
            expected.append(user->uid);
    }
    bool published = false;
    const QList<RCTQUserListData *> result = thread.takeFoundUsers(&published);
    QVERIFY(published);
    QCOMPARE(uids(result), expected);
    releaseUsers(result);
    releaseUsers(users);
}

void tst_RCTQFindUserThread::deleteWhileIdleReturnsAtOnce()
{
    auto *thread = new RCTQFindUserThread;
    thread->start();
    QList<RCTQUserListData *> users{makeUser(1)};
    FoundKeys found(thread);
    thread->find(users, QStringLiteral("1"));
    QVERIFY(found.wait());
    QTest::qWait(20);
    QElapsedTimer timer;
    timer.start();
    delete thread;
    // Woken by the destructor, the idle thread ends without a pass.
    QVERIFY2(timer.elapsed() < 500, qPrintable(QString::number(timer.elapsed())));
    releaseUsers(users);
}

QTEST_MAIN(tst_RCTQFindUserThread)
#include "tst_rctqfinduserthread.moc"
