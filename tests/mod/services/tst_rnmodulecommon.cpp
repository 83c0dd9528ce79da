/*
 * Checks the helpers the native modules share: looking up an object by id, sending device events,
 * warning about pending work, and RNObjectTable, which files objects under integer ids. One
 * WexaTestKit serves the whole run, supplying the bridge whose events deviceEvents() reads back
 * and the log capture that the other tests count lines in. The log is cleared before each test
 * row, so the counts cover that row alone.
 */
#include "common/rnmodulecommon.h"
#include <wexatestkit.h>

#include <QtTest/QtTest>

class tst_RNModuleCommon : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void findObject_data();
    void findObject();
    void deviceEvents();
    void pendingWarning();
    void tableInsertReuse_data();
    void tableInsertReuse();
    void tableFindTakeRemove();
    void tableRelease_data();
    void tableRelease();
    void tableReleaseWithDeleter();

private:
    QScopedPointer<WexaTestKit> m_kit; // a runtime and the log capture
};

void tst_RNModuleCommon::initTestCase() { m_kit.reset(new WexaTestKit); }

void tst_RNModuleCommon::cleanupTestCase() { m_kit.reset(); }

// Qt Test calls this before each data row as well as each function, which is what lets a row
// expect a total of exactly 0 or 1 log lines.
void tst_RNModuleCommon::init() { WexaTestKit::clearLogs(); }

void tst_RNModuleCommon::findObject_data()
{
    QTest::addColumn<QVariant>("id");
    QTest::addColumn<QString>("found");
    QTest::newRow("known") << QVariant(7) << "seven";
    QTest::newRow("known as text") << QVariant(QStringLiteral("7")) << "seven";
    // Text without a number and an unset variant both end up as id 0. The map below holds an
    // object under 0, so these rows find "zero" and log nothing.
    QTest::newRow("text that is no number") << QVariant(QStringLiteral("abc")) << "zero";
    QTest::newRow("none") << QVariant() << "zero";
    QTest::newRow("unknown") << QVariant(8) << QString();
}

void tst_RNModuleCommon::findObject()
{
    QFETCH(QVariant, id);
    QFETCH(QString, found);
    QObject zero, seven;
    zero.setObjectName(QStringLiteral("zero"));
    seven.setObjectName(QStringLiteral("seven"));
    const QMap<int, QObject *> map{{0, &zero}, {7, &seven}};
    // The last two arguments only build the warning: "listen" and "server" with the id 8 give
    // "listen invalid server: 8".
    QObject *object = rnFindObject(map, rnObjectId(id), RNTag::LocServMgr, "listen", "server");
    // A miss is compared as an empty string, so both objects need a name for a hit to be told from
    // a miss.
    QCOMPARE(object ? object->objectName() : QString(), found);
    QCOMPARE(WexaTestKit::logs().size(), found.isEmpty() ? 1 : 0);
    if (found.isEmpty())
        QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("locservmgr"), QStringLiteral("listen invalid server: 8")), 1);
}

void tst_RNModuleCommon::deviceEvents()
{
    WexaTestKit &kit = *m_kit;
    EventDispatcher *dispatcher = kit.bridge()->eventDispatcher();
    QVariantMap data = rnEventBody("data", RNOwnerKey::SocketId, 5);
    data.insert(QStringLiteral("data"), QByteArray("abc"));
    rnSendDeviceEvent(dispatcher, RNChannel::Socket, data);
    QVariantMap progress = rnEventBody("progress", RNOwnerKey::TaskId, 3);
    progress.insert(QStringLiteral("current"), 1);
    // Both progress sends use the key made from task id 3, so the later body may replace the
    // earlier one while it waits.
    rnSendCoalesceDeviceEvent(dispatcher, RNChannel::Extract, progress, rnCoalesceKey(3));
    progress.insert(QStringLiteral("current"), 2);
    rnSendCoalesceDeviceEvent(dispatcher, RNChannel::Extract, progress, rnCoalesceKey(3));
    rnSendDeviceEvent(nullptr, RNChannel::Socket, data); // no dispatcher: nothing
    // Events are read back only after the queue has been drained.
    kit.drain();

    const QList<QVariantMap> socket = kit.deviceEvents(QStringLiteral("socket_events"));
    // The send with a null dispatcher used this same body, so a size of 1 also shows that it
    // delivered nothing.
    QCOMPARE(socket.size(), 1);
    QCOMPARE(socket.first(), (QVariantMap{{"event", "data"}, {"socketId", 5}, {"data", QByteArray("abc")}}));
    const QList<QVariantMap> extract = kit.deviceEvents(QStringLiteral("extract_events"));
    // Whether one or two progress events arrive is left open; only the last must carry the newest
    // value, 2.
    QVERIFY(!extract.isEmpty());
    QCOMPARE(extract.last(), (QVariantMap{{"event", "progress"}, {"taskId", 3}, {"current", 2}}));
}

void tst_RNModuleCommon::pendingWarning()
{
    rnWarnPending(RNTag::FileMgr, "%d pending trans task!!!", 0);
    QCOMPARE(WexaTestKit::logs().size(), 0);
    rnWarnPending(RNTag::Mqtt, "pending mqtt clients: %d", 2);
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("mqtt"), QStringLiteral("pending mqtt clients: 2")), 1);
}

void tst_RNModuleCommon::tableInsertReuse_data()
{
    QTest::addColumn<bool>("warn");
    QTest::newRow("quiet reuse") << false;
    QTest::newRow("reuse warning") << true;
}

void tst_RNModuleCommon::tableInsertReuse()
{
    QFETCH(bool, warn);
    // Declared before the table, so they are destroyed after it and the table's pointers stay
    // valid for its whole life.
    QObject first, second;
    RNObjectTable<QObject> table(RNTag::Mqtt, "client");
    // A null format asks for a silent replacement; otherwise the format receives the reused id,
    // here 4.
    const char *reuse = warn ? "client id already exists: %d" : nullptr;
    QCOMPARE(table.insert(4, &first, reuse), nullptr);
    QCOMPARE(WexaTestKit::logs().size(), 0);
    // The object it replaces comes back to the caller, which owns it.
    QCOMPARE(table.insert(4, &second, reuse), &first);
    QCOMPARE(table.value(4), &second);
    QCOMPARE(table.size(), 1);
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("mqtt"), QStringLiteral("client id already exists: 4")),
             warn ? 1 : 0);
    QCOMPARE(WexaTestKit::logs().size(), warn ? 1 : 0);
}

void tst_RNModuleCommon::tableFindTakeRemove()
{
    QObject a, b;
    RNObjectTable<QObject> table(RNTag::LocSockMgr, "socket");
    table.insert(1, &a);
    QCOMPARE(table.find(1, "connect"), &a);
    QCOMPARE(WexaTestKit::logs().size(), 0);
    QCOMPARE(table.find(2, "connect"), nullptr);
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("locsockmgr"), QStringLiteral("connect invalid socket: 2")), 1);
    // An entry is removed only while it still names the object.
    QVERIFY(!table.remove(1, &b));
    // The refused removal must leave the entry in place, as the next remove() with the right
    // object relies on it.
    QCOMPARE(table.value(1), &a);
    QVERIFY(table.remove(1, &a));
    QVERIFY(!table.remove(1, &a));
    table.insert(3, &b);
    QCOMPARE(table.take(3), &b);
    QCOMPARE(table.take(3), nullptr);
    QCOMPARE(table.size(), 0);
}

void tst_RNModuleCommon::tableRelease_data()
{
    QTest::addColumn<bool>("warn");
    QTest::newRow("invalidate: quiet") << false;
    QTest::newRow("destruction: pending warning") << true;
}

void tst_RNModuleCommon::tableRelease()
{
    QFETCH(bool, warn);
    RNObjectTable<QObject> table(RNTag::ProcMgr, "process");
    // QPointer turns null when its object is deleted, so these show that release() itself did the
    // deleting.
    QPointer<QObject> one = new QObject, two = new QObject;
    table.insert(1, one);
    table.insert(2, two);
    // A deleted object that looks itself up finds nothing.
    int seenWhileDeleting = -1;
    // destroyed is emitted from within the object's destructor, so a size of 0 here means the
    // table was emptied before the first delete. The initial -1 would remain if the handler never
    // ran.
    QObject::connect(one.data(), &QObject::destroyed, [&] { seenWhileDeleting = table.size(); });
    table.release(warn ? "%d pending process!!!" : nullptr);
    QVERIFY(one.isNull() && two.isNull());
    QCOMPARE(seenWhileDeleting, 0);
    QCOMPARE(table.size(), 0);
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("procmgr"), QStringLiteral("2 pending process!!!")), warn ? 1 : 0);
    // Nothing left: no warning the second time.
    table.release("%d pending process!!!");
    QCOMPARE(WexaTestKit::logs().size(), warn ? 1 : 0);
}

// Objects that must hear of their end first go through the module's own
// deleter, each once, after the table is empty.
void tst_RNModuleCommon::tableReleaseWithDeleter()
{
    RNObjectTable<QObject> table(RNTag::Mqtt, "client");
    QObject *a = new QObject, *b = new QObject;
    table.insert(10, a);
    table.insert(11, b);
    QVERIFY(table.contains(10) && !table.contains(12));
    QList<QObject *> told;
    int sizeWhenTold = -1;
    // With a deleter passed in, deleting is the callback's job, so it must delete each object it
    // is given.
    table.release("pending mqtt clients: %d", [&](QObject *o) {
        told << o;
        sizeWhenTold = table.size();
        delete o;
    });
    // The objects are gone by now; only their addresses are compared. The expected order fits both
    // ascending ids and order of insertion.
    QCOMPARE(told, (QList<QObject *>{a, b}));
    QCOMPARE(sizeWhenTold, 0);
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("mqtt"), QStringLiteral("pending mqtt clients: 2")), 1);
}

QTEST_MAIN(tst_RNModuleCommon)
#include "tst_rnmodulecommon.moc"
