#include <rnmodulecommon.h>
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

private:
    QScopedPointer<WexaTestKit> m_kit; // a runtime and the log capture
};

void tst_RNModuleCommon::initTestCase() { m_kit.reset(new WexaTestKit); }

void tst_RNModuleCommon::cleanupTestCase() { m_kit.reset(); }

void tst_RNModuleCommon::init() { WexaTestKit::clearLogs(); }

void tst_RNModuleCommon::findObject_data()
{
    QTest::addColumn<QVariant>("id");
    QTest::addColumn<QString>("found");
    QTest::newRow("known") << QVariant(7) << "seven";
    QTest::newRow("known as text") << QVariant(QStringLiteral("7")) << "seven";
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
    QObject *object = rnFindObject(map, rnObjectId(id), RNTag::LocServMgr, "listen", "server");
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
    rnSendCoalesceDeviceEvent(dispatcher, RNChannel::Extract, progress, rnCoalesceKey(3));
    progress.insert(QStringLiteral("current"), 2);
    rnSendCoalesceDeviceEvent(dispatcher, RNChannel::Extract, progress, rnCoalesceKey(3));
    rnSendDeviceEvent(nullptr, RNChannel::Socket, data); // no dispatcher: nothing
    kit.drain();

    const QList<QVariantMap> socket = kit.deviceEvents(QStringLiteral("socket_events"));
    QCOMPARE(socket.size(), 1);
    QCOMPARE(socket.first(), (QVariantMap{{"event", "data"}, {"socketId", 5}, {"data", QByteArray("abc")}}));
    const QList<QVariantMap> extract = kit.deviceEvents(QStringLiteral("extract_events"));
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

QTEST_MAIN(tst_RNModuleCommon)
#include "tst_rnmodulecommon.moc"
