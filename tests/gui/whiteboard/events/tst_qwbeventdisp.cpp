#include "recordingdisp.h"

#include <QtTest/QtTest>

class tst_QWBEventDisp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void body_data();
    void body();
    void deleteSendsIdsOnly();
    void listWinsOverSingleItem();
    void coalescable_data();
    void coalescable();
    void baseThreadFlushesNothing();
};

static QWBItemInfo record(int type, int uid, int oid, QVariantMap extra = {})
{
    extra.insert(QStringLiteral("type"), type);
    extra.insert(QStringLiteral("uid"), uid);
    extra.insert(QStringLiteral("oid"), oid);
    QWBItemInfo info(type, uid, oid, extra);
    info.itemId = (qint64(uid) << 32) | oid;
    return info;
}

void tst_QWBEventDisp::body_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QPointF>("cur");
    QTest::addColumn<bool>("follow");
    QTest::addColumn<QVariantMap>("expected");

    const QVariantMap uidOnly{ { "uid", 7 } };
    QTest::newRow("end action") << 6 << QPointF() << false << uidOnly;
    QTest::newRow("tracing, x at the no-cursor bound") << 1 << QPointF(-1000, 5) << false << uidOnly;
    QTest::newRow("tracing just inside")
        << 1 << QPointF(-999.5, 5) << false
        << QVariantMap{ { "uid", 7 }, { "cur", QVariantList{ -999.5, 5.0 } } };
    QTest::newRow("drawing, follow without a point: neither cur nor f")
        << 2 << QPointF(-1000, -1000) << true
        << QVariantMap{ { "uid", 7 }, { "item", QVariantList{ record(5, 7, 1).props } } };
    QTest::newRow("drawing with follow")
        << 2 << QPointF(3, 4) << true
        << QVariantMap{ { "uid", 7 },
                        { "item", QVariantList{ record(5, 7, 1).props } },
                        { "cur", QVariantList{ 3.0, 4.0 } },
                        { "f", 1 } };
    QTest::newRow("edit without follow")
        << 5 << QPointF(3, 4) << false
        << QVariantMap{ { "uid", 7 },
                        { "item", QVariantList{ record(5, 7, 1).props } },
                        { "cur", QVariantList{ 3.0, 4.0 } } };
}

void tst_QWBEventDisp::body()
{
    QFETCH(int, kind);
    QFETCH(QPointF, cur);
    QFETCH(bool, follow);
    QFETCH(QVariantMap, expected);

    RecordingDisp disp;
    const QWBItemInfo rect = record(5, 7, 1);
    switch (kind) {
    case 1: disp.dispatchTracingEvent(3, 7, cur); break;
    case 2: disp.dispatchDrawingEvent(3, 7, rect, cur, follow); break;
    case 5: disp.dispatchEditEvent(3, 7, rect, cur, follow); break;
    case 6: disp.dispatchEndAction(3, 7); break;
    }
    QCOMPARE(disp.messages.size(), 1);
    QCOMPARE(disp.messages[0].wid, 3);
    QCOMPARE(disp.messages[0].msg, kind);
    QCOMPARE(disp.messages[0].data, expected);
}

void tst_QWBEventDisp::deleteSendsIdsOnly()
{
    RecordingDisp disp;
    QVariantMap withoutOid{ { "uid", 9 }, { "type", 5 } };
    QWBItemInfo second(5, 9, 0, withoutOid);
    second.itemId = 42;
    disp.dispatchDelEvent(1, 7, QList<QWBItemInfo>{ record(5, 7, 2, { { "x", 10 } }), second },
                          QWBEventDisp::noCursorPoint());
    const QVariantList items = disp.messages.value(0).data.value("item").toList();
    QCOMPARE(items.size(), 2);
    QCOMPARE(items[0].toMap(), (QVariantMap{ { "uid", 7 }, { "oid", 2 } }));
    // A record without an oid still sends the key, with no value.
    QCOMPARE(items[1].toMap().keys(), (QStringList{ "oid", "uid" }));
    QVERIFY(!items[1].toMap().value("oid").isValid());
}

void tst_QWBEventDisp::listWinsOverSingleItem()
{
    RecordingDisp disp;
    QWBEventDisp::EventInfo e;
    e.wid = 1;
    e.msg = QWBEventDisp::MsgAddItem;
    e.uid = 7;
    e.item = record(5, 7, 1);
    e.items = { record(6, 7, 2) };
    e.cur = QWBEventDisp::noCursorPoint();
    disp.dispatchItem(e);
    QCOMPARE(disp.messages[0].data.value("item").toList(), QVariantList{ record(6, 7, 2).props });

    // A single item without an id names no item.
    QWBItemInfo unnamed;
    unnamed.type = 5;
    disp.dispatchAddEvent(1, 7, unnamed, QWBEventDisp::noCursorPoint());
    QVERIFY(!disp.messages[1].data.contains("item"));
}

void tst_QWBEventDisp::coalescable_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("asList");
    QTest::addColumn<bool>("coalescable");
    QTest::newRow("pencil step") << 1 << false << false;
    QTest::newRow("line step") << 2 << false << true;
    QTest::newRow("rectangle step") << 5 << false << true;
    QTest::newRow("pencil in a list form") << 1 << true << true;
}

void tst_QWBEventDisp::coalescable()
{
    QFETCH(int, type);
    QFETCH(bool, asList);
    QFETCH(bool, coalescable);
    RecordingDisp disp;
    QWBEventDisp::EventInfo e;
    e.msg = QWBEventDisp::MsgDrawing;
    e.uid = 7;
    if (asList)
        e.items = { record(type, 7, 1) };
    else
        e.item = record(type, 7, 1);
    e.cur = QPointF(1, 1);
    disp.dispatchItem(e);
    QCOMPARE(disp.messages[0].coalescable, coalescable);
}

void tst_QWBEventDisp::baseThreadFlushesNothing()
{
    RecordingDisp disp;
    {
        QWBEventDispThread thread(&disp);
        thread.start();
        thread.wakeup();
        QTest::qWait(30);
    }
    QVERIFY(disp.messages.isEmpty());
}

QTEST_GUILESS_MAIN(tst_QWBEventDisp)
#include "tst_qwbeventdisp.moc"
