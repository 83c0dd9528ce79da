// The check of a whole peer message: which message is refused and why,
// and what a sound one reads as.
#include "support/peerrecords.h"
#include "whiteboard/events/qwbpeermessage.h"

#include <QtTest/QtTest>

#include <limits>

class tst_QWBPeerMessage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refused_data();
    void refused();
    void recordsSkipped_data();
    void recordsSkipped();
    void missingPartsReadEmpty();
    void soundMessage();
    void cursorWithoutTwoValues();
};

static QVariantMap msg(int type, const QVariantMap &data, QVariant wid = 5)
{
    return QVariantMap{ { "wid", wid }, { "msg", type }, { "data", data } };
}

void tst_QWBPeerMessage::refused_data()
{
    QTest::addColumn<QVariant>("message");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("text");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const QVariantMap box = rec(5, 12, 3, { { "x", 1.0 }, { "y", 2.0 }, { "w", 3.0 }, { "h", 4.0 } });
    auto add = [](const QVariantList &items) {
        return msg(3, { { "uid", 12 }, { "item", items } });
    };
    using M = QWBPeerMessage;

    QTest::newRow("not a map") << QVariant(QVariantList{ 1, 2 }) << int(M::NotMap) << "not a map";
    QTest::newRow("no wid, read as 0") << QVariant(QVariantMap{ { "msg", 1 } }) << int(M::WrongWid) << "wid 0";
    QTest::newRow("wid NaN") << QVariant(msg(1, { { "uid", 1 } }, nan)) << int(M::BadWid) << "bad wid";
    QTest::newRow("other wid") << QVariant(msg(1, { { "uid", 1 } }, 7)) << int(M::WrongWid) << "wid 7";
    QTest::newRow("type 0") << QVariant(msg(0, { { "uid", 1 } })) << int(M::BadType) << "type 0";
    QTest::newRow("type 7") << QVariant(msg(7, { { "uid", 1 } })) << int(M::BadType) << "type 7";
    QTest::newRow("uid negative") << QVariant(msg(6, { { "uid", -4 } })) << int(M::BadUid) << "bad uid";
    QTest::newRow("uid 1e12") << QVariant(msg(6, { { "uid", 1e12 } })) << int(M::BadUid) << "bad uid";
    QTest::newRow("cur infinite") << QVariant(msg(1, { { "uid", 1 }, { "cur", QVariantList{ inf, 2 } } }))
                                  << int(M::BadCursor) << "cur: out of range";
    QTest::newRow("cur 1e300") << QVariant(msg(5, { { "uid", 1 }, { "cur", QVariantList{ 1, 1e300 } } }))
                               << int(M::BadCursor) << "cur: out of range";
    QTest::newRow("item a map") << QVariant(msg(3, { { "uid", 1 }, { "item", box } }))
                                << int(M::BadItemList) << "item: not a list";
    QTest::newRow("1001 records") << QVariant(add(repeated(1001, box)))
                                  << int(M::TooManyItems) << "item: more than 1000 records";
}

void tst_QWBPeerMessage::refused()
{
    QFETCH(QVariant, message);
    QFETCH(int, error);
    QFETCH(QString, text);
    const QWBPeerMessage m = QWBPeerMessage::read(message, 5);
    QCOMPARE(int(m.error), error);
    QCOMPARE(m.errorText(), text);
    QVERIFY(m.items.isEmpty());
    QVERIFY(m.skipped.isEmpty());
}

// A bad record is left out and named; the records beside it are kept.
void tst_QWBPeerMessage::recordsSkipped_data()
{
    QTest::addColumn<QVariant>("message");
    QTest::addColumn<int>("kept");
    QTest::addColumn<QStringList>("skipped");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QVariantMap box = rec(5, 12, 3, { { "x", 1.0 }, { "y", 2.0 }, { "w", 3.0 }, { "h", 4.0 } });
    auto add = [](const QVariantList &items) {
        return msg(3, { { "uid", 12 }, { "item", items } });
    };

    QTest::newRow("element not a map")
        << QVariant(add({ box, 5 })) << 1
        << QStringList{ "item 1: not a map" };
    QTest::newRow("add without ids")
        << QVariant(add({ rec(5, 0, 0) })) << 0
        << QStringList{ "item 0: uid: out of range" };
    QTest::newRow("add without oid")
        << QVariant(add({ QVariantMap{ { "type", 5 }, { "uid", 12 } } })) << 0
        << QStringList{ "item 0: oid: out of range" };
    QTest::newRow("oid beyond 999999")
        << QVariant(add({ rec(5, 12, 1000000) })) << 0
        << QStringList{ "item 0: oid: out of range" };
    QTest::newRow("unknown kind")
        << QVariant(add({ rec(11, 12, 3) })) << 0
        << QStringList{ "item 0: type: out of range" };
    QTest::newRow("add without type")
        << QVariant(add({ QVariantMap{ { "uid", 12 }, { "oid", 3 } } })) << 0
        << QStringList{ "item 0: type: out of range" };
    QTest::newRow("x NaN in the second record")
        << QVariant(add({ box, rec(5, 12, 4, { { "x", nan } }) })) << 1
        << QStringList{ "item 1: x: not finite" };
    QTest::newRow("w 2e6")
        << QVariant(add({ rec(5, 12, 4, { { "w", 2e6 } }) })) << 0
        << QStringList{ "item 0: w: out of range" };
    QTest::newRow("path of 2002 values")
        << QVariant(add({ rec(1, 12, 4, { { "path", repeated(2002, 1.0) } }) })) << 0
        << QStringList{ "item 0: path: too long" };
    QTest::newRow("path as text beside a sound record")
        << QVariant(add({ box, rec(1, 12, 4, { { "path", "10,10,50,50" } }) })) << 1
        << QStringList{ "item 1: path: not a list" };
    QTest::newRow("text of 3001 characters")
        << QVariant(add({ rec(9, 12, 4, { { "text", QString(3001, 'a') } }) })) << 0
        << QStringList{ "item 0: text: too long" };
    QTest::newRow("file id with a slash")
        << QVariant(add({ rec(10, 12, 4, { { "fileid", "../../../etc/passwd0123456789abcd" } }) })) << 0
        << QStringList{ "item 0: fileid: bad file id" };
    QTest::newRow("file id upper case")
        << QVariant(add({ rec(10, 12, 4, { { "fileid", "0123456789ABCDEF0123456789abcdef" } }) })) << 0
        << QStringList{ "item 0: fileid: bad file id" };
    QTest::newRow("edit without ids")
        << QVariant(msg(5, { { "uid", 12 }, { "item", QVariantList{ QVariantMap{ { "x", 1 } } } } })) << 0
        << QStringList{ "item 0: uid: out of range" };
    QTest::newRow("delete oid 0")
        << QVariant(msg(4, { { "uid", 12 }, { "item", QVariantList{ QVariantMap{ { "uid", 12 }, { "oid", 0 } } } } })) << 0
        << QStringList{ "item 0: oid: out of range" };
    QTest::newRow("drawing pen width negative")
        << QVariant(msg(2, { { "uid", 12 }, { "item", QVariantList{ rec(1, 12, 3, { { "pw", -1 } }) } } })) << 0
        << QStringList{ "item 0: pw: out of range" };
    QTest::newRow("some bad among sound ones")
        << QVariant(add({ 7, box, rec(5, 12, 0), rec(5, 12, 4), rec(5, 12, 5, { { "h", nan } }) })) << 2
        << QStringList{ "item 0: not a map", "item 2: oid: out of range", "item 4: h: not finite" };
    QTest::newRow("all bad")
        << QVariant(add({ rec(5, 0, 1), QVariantList{}, rec(11, 12, 2) })) << 0
        << QStringList{ "item 0: uid: out of range", "item 1: not a map", "item 2: type: out of range" };
}

void tst_QWBPeerMessage::recordsSkipped()
{
    QFETCH(QVariant, message);
    QFETCH(int, kept);
    QFETCH(QStringList, skipped);
    const QWBPeerMessage m = QWBPeerMessage::read(message, 5);
    QVERIFY2(m.ok(), qPrintable(m.errorText()));
    QCOMPARE(m.items.size(), kept);
    QStringList texts;
    for (const QWBPeerMessage::SkippedRecord &r : m.skipped)
        texts.append(r.text());
    QCOMPARE(texts, skipped);
}

// What a message lacks reads as 0 or empty.
void tst_QWBPeerMessage::missingPartsReadEmpty()
{
    const QWBPeerMessage noWid = QWBPeerMessage::read(QVariantMap{ { "msg", 6 }, { "data", QVariantMap{ { "uid", 3 } } } }, 0);
    QVERIFY(noWid.ok());
    QCOMPARE(noWid.wid, 0);
    QCOMPARE(noWid.uid, 3);
    for (const QVariant &data : { QVariant(QVariantList{ 1 }), QVariant("x"), QVariant() }) {
        const QWBPeerMessage m = QWBPeerMessage::read(QVariantMap{ { "wid", 5 }, { "msg", 3 }, { "data", data } }, 5);
        QVERIFY(m.ok());
        QCOMPARE(m.uid, 0);
        QVERIFY(!m.hasCursor);
        QVERIFY(m.items.isEmpty());
        QVERIFY(m.skipped.isEmpty());
    }
}

void tst_QWBPeerMessage::soundMessage()
{
    // As a JSON reader gives it: numbers as doubles.
    const QVariantMap record{ { "type", 1.0 }, { "uid", 12.0 }, { "oid", 3.0 },
                              { "path", QVariantList{ 1.0, 2.0 } }, { "extra", "kept" } };
    const QWBPeerMessage m = QWBPeerMessage::read(
        QVariantMap{ { "wid", 5.0 }, { "msg", 3.0 },
                     { "data", QVariantMap{ { "uid", 12.0 },
                                            { "item", QVariantList{ record } },
                                            { "cur", QVariantList{ 4.5, -6 } },
                                            { "f", 1 } } } },
        5);
    QVERIFY2(m.ok(), qPrintable(m.errorText()));
    QCOMPARE(m.msg, 3);
    QCOMPARE(m.uid, 12);
    QVERIFY(m.hasCursor);
    QCOMPARE(m.cursor, QPointF(4.5, -6));
    QVERIFY(m.follow);
    QCOMPARE(m.items.size(), 1);
    QCOMPARE(m.items[0].type, 1);
    QCOMPARE(m.items[0].itemId, Q_INT64_C(12000003));
    QCOMPARE(m.items[0].props, record);

    // uid 0 and no "item" are the board's to judge, not faults.
    QVERIFY(QWBPeerMessage::read(msg(3, { { "uid", 0 } }), 5).ok());
}

// A "cur" that is not two values is no fault: the board reads no pointer.
void tst_QWBPeerMessage::cursorWithoutTwoValues()
{
    for (const QVariant &cur : { QVariant(QVariantList{ 1 }), QVariant("1,2"), QVariant(),
                                 QVariant(QVariantList{ 1, 2, 3 }) }) {
        const QWBPeerMessage m = QWBPeerMessage::read(msg(1, { { "uid", 3 }, { "cur", cur }, { "f", 1 } }), 5);
        QVERIFY(m.ok());
        QVERIFY(!m.hasCursor);
        QVERIFY(!m.follow);
    }
}

QTEST_APPLESS_MAIN(tst_QWBPeerMessage)
#include "tst_qwbpeermessage.moc"
