// The item record without items: ids, rounding, the identity rules of
// applying a map, and the checks of records from outside.
#include "whiteboard/items/qwbrecord.h"

#include <QtTest/QtTest>

#include <limits>

using namespace QWBRecord;

Q_DECLARE_METATYPE(QWBRecord::IdRefusal)
Q_DECLARE_METATYPE(QWBRecord::ValueError)

class tst_QWBRecord : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void makeItemId_data();
    void makeItemId();
    void roundCoord_data();
    void roundCoord();
    void readNumbers_data();
    void readNumbers();
    void identity_data();
    void identity();
    void values_data();
    void values();
    void peerRecord_data();
    void peerRecord();
    void infoFromMap();
    void equalityIgnoresType();
    void writeKeysByFlags_data();
    void writeKeysByFlags();
};

void tst_QWBRecord::makeItemId_data()
{
    QTest::addColumn<int>("uid");
    QTest::addColumn<int>("oid");
    QTest::addColumn<qint64>("id");
    QTest::newRow("12/34") << 12 << 34 << qint64(12000034);
    QTest::newRow("1/999999") << 1 << 999999 << qint64(1999999);
    QTest::newRow("64-bit") << 5000 << 1 << qint64(5000000001LL);
    QTest::newRow("int max") << std::numeric_limits<int>::max() << 999999
                             << qint64(2147483647999999LL);
}

void tst_QWBRecord::makeItemId()
{
    QFETCH(int, uid);
    QFETCH(int, oid);
    QFETCH(qint64, id);
    QCOMPARE(QWBRecord::makeItemId(uid, oid), id);
    QCOMPARE(QWBItemInfo(5, uid, oid, {}).itemId, id);
}

void tst_QWBRecord::roundCoord_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("rounded");
    QTest::newRow("half up") << 20.5 << 21.0;
    QTest::newRow("half away, negative") << -2.5 << -3.0;
    QTest::newRow("below half") << 13.4 << 13.0;
    QTest::newRow("negative below half") << -2.4 << -2.0;
    QTest::newRow("whole") << 7.0 << 7.0;
}

void tst_QWBRecord::roundCoord()
{
    QFETCH(double, value);
    QFETCH(double, rounded);
    QCOMPARE(QWBRecord::roundCoord(value), rounded);
}

void tst_QWBRecord::readNumbers_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<double>("real");
    QTest::addColumn<bool>("realOk");
    QTest::addColumn<int>("integer");
    QTest::addColumn<bool>("intOk");
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("int") << QVariant(12) << 12.0 << true << 12 << true;
    QTest::newRow("double") << QVariant(2.6) << 2.6 << true << 3 << true;
    QTest::newRow("numeric text") << QVariant("7.5") << 7.5 << true << 8 << true;
    QTest::newRow("text reads 0") << QVariant("abc") << 0.0 << true << 0 << true;
    QTest::newRow("list reads 0") << QVariant(QVariantList{ 1, 2 }) << 0.0 << true << 0 << true;
    QTest::newRow("missing") << QVariant() << 0.0 << true << 0 << true;
    QTest::newRow("NaN") << QVariant(std::nan("")) << 0.0 << false << 0 << false;
    QTest::newRow("infinity") << QVariant(inf) << 0.0 << false << 0 << false;
    QTest::newRow("1e300 beyond int") << QVariant(1e300) << 1e300 << true << 0 << false;
    QTest::newRow("-3e9 beyond int") << QVariant(-3e9) << -3e9 << true << 0 << false;
}

void tst_QWBRecord::readNumbers()
{
    QFETCH(QVariant, value);
    QFETCH(double, real);
    QFETCH(bool, realOk);
    QFETCH(int, integer);
    QFETCH(bool, intOk);
    bool ok = !realOk;
    QCOMPARE(readReal(value, &ok), real);
    QCOMPARE(ok, realOk);
    ok = !intOk;
    QCOMPARE(readInt(value, &ok), integer);
    QCOMPARE(ok, intOk);
}

void tst_QWBRecord::identity_data()
{
    QTest::addColumn<int>("uid");
    QTest::addColumn<int>("oid");
    QTest::addColumn<QVariantMap>("props");
    QTest::addColumn<IdRefusal>("refusal");
    QTest::addColumn<int>("own");
    QTest::addColumn<int>("given");
    QTest::addColumn<int>("newUid");
    QTest::addColumn<int>("newOid");
    QTest::newRow("new item takes both") << 0 << 0 << QVariantMap{ { "uid", 3 }, { "oid", 7 } }
                                         << IdRefusal::None << 0 << 0 << 3 << 7;
    QTest::newRow("own ids and kind") << 3 << 7 << QVariantMap{ { "uid", 3 }, { "oid", 7 }, { "type", 5 } }
                                      << IdRefusal::None << 0 << 0 << 3 << 7;
    QTest::newRow("other kind") << 3 << 7 << QVariantMap{ { "type", 6 } } << IdRefusal::Type << 5 << 6
                                << 3 << 7;
    QTest::newRow("other uid") << 3 << 7 << QVariantMap{ { "uid", 4 } } << IdRefusal::Uid << 3 << 4 << 3 << 7;
    QTest::newRow("uid set, oid 0, other oid")
        << 5 << 0 << QVariantMap{ { "oid", 7 } } << IdRefusal::Oid << 0 << 7 << 5 << 0;
    QTest::newRow("oid beyond range") << 0 << 0 << QVariantMap{ { "uid", 3 }, { "oid", 1000000 } }
                                      << IdRefusal::Oid << 0 << 1000000 << 3 << 0;
    QTest::newRow("negative uid") << 0 << 0 << QVariantMap{ { "uid", -1 } } << IdRefusal::Uid << 0 << -1
                                  << 0 << 0;
    QTest::newRow("NaN uid") << 0 << 0 << QVariantMap{ { "uid", std::nan("") } } << IdRefusal::Uid << 0
                             << 0 << 0 << 0;
    QTest::newRow("kind as text") << 0 << 0 << QVariantMap{ { "type", "5" } } << IdRefusal::None << 0 << 0
                                  << 0 << 0;
}

void tst_QWBRecord::identity()
{
    QFETCH(int, uid);
    QFETCH(int, oid);
    QFETCH(QVariantMap, props);
    QFETCH(IdRefusal, refusal);
    const IdentityCheck check = checkIdentity(5, uid, oid, props);
    QCOMPARE(check.refusal, refusal);
    if (refusal != IdRefusal::None) {
        QTEST(check.own, "own");
        QTEST(check.given, "given");
    } else {
        QTEST(check.uid, "newUid");
        QTEST(check.oid, "newOid");
    }
}

static QVariantList filledList(int count)
{
    QVariantList list;
    for (int i = 0; i < count; ++i)
        list.append(1.5);
    return list;
}

void tst_QWBRecord::values_data()
{
    QTest::addColumn<QVariantMap>("props");
    QTest::addColumn<ValueError>("error");
    QTest::addColumn<QString>("key");
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("plain rect") << QVariantMap{ { "x", 10.5 }, { "w", -40 }, { "pw", 4 }, { "cr", "#ffff0000" } }
                                << ValueError::None << QString();
    QTest::newRow("bound itself") << QVariantMap{ { "x1", 1e6 }, { "y2", -1e6 } } << ValueError::None << QString();
    QTest::newRow("not a number reads 0") << QVariantMap{ { "x", "left" } } << ValueError::None << QString();
    QTest::newRow("NaN x") << QVariantMap{ { "x", nan } } << ValueError::NotFinite << "x";
    QTest::newRow("infinite y2") << QVariantMap{ { "y2", -inf } } << ValueError::NotFinite << "y2";
    QTest::newRow("1e300 w") << QVariantMap{ { "w", 1e300 } } << ValueError::OutOfRange << "w";
    QTest::newRow("just over the bound") << QVariantMap{ { "h", 1000000.5 } } << ValueError::OutOfRange << "h";
    QTest::newRow("NaN as text") << QVariantMap{ { "x1", "nan" } } << ValueError::NotFinite << "x1";
    QTest::newRow("rotation inf") << QVariantMap{ { "ro", inf } } << ValueError::NotFinite << "ro";
    QTest::newRow("negative pen") << QVariantMap{ { "pw", -3 } } << ValueError::OutOfRange << "pw";
    QTest::newRow("huge font") << QVariantMap{ { "fs", 1e9 } } << ValueError::OutOfRange << "fs";
    QTest::newRow("kind 0") << QVariantMap{ { "type", 0 } } << ValueError::OutOfRange << "type";
    QTest::newRow("kind 11") << QVariantMap{ { "type", 11 } } << ValueError::OutOfRange << "type";
    QTest::newRow("uid beyond int") << QVariantMap{ { "uid", 1e10 } } << ValueError::OutOfRange << "uid";
    QTest::newRow("path of 2000") << QVariantMap{ { "path", filledList(2000) } } << ValueError::None << QString();
    QTest::newRow("path of 2001") << QVariantMap{ { "path", filledList(2001) } } << ValueError::TooLong << "path";
    QTest::newRow("path with NaN") << QVariantMap{ { "path", QVariantList{ 1, nan } } } << ValueError::NotFinite
                                   << "path";
    QTest::newRow("path with 1e300") << QVariantMap{ { "path", QVariantList{ 1e300, 1 } } }
                                     << ValueError::OutOfRange << "path";
    QTest::newRow("path as text") << QVariantMap{ { "path", "10,10,50,50" } } << ValueError::NotList << "path";
    QTest::newRow("path a number") << QVariantMap{ { "path", 10 } } << ValueError::NotList << "path";
    QTest::newRow("path a map") << QVariantMap{ { "path", QVariantMap{ { "x", 1 } } } } << ValueError::NotList
                                << "path";
    QTest::newRow("path empty") << QVariantMap{ { "path", QVariantList{} } } << ValueError::None << QString();
    QTest::newRow("text of 3000") << QVariantMap{ { "text", QString(3000, 'a') } } << ValueError::None << QString();
    QTest::newRow("text of 3001") << QVariantMap{ { "text", QString(3001, 'a') } } << ValueError::TooLong << "text";
    QTest::newRow("file id") << QVariantMap{ { "fileid", "0123456789abcdef0123456789abcdef" } }
                             << ValueError::None << QString();
    QTest::newRow("no file id") << QVariantMap{ { "fileid", "" } } << ValueError::None << QString();
    QTest::newRow("file id with a path") << QVariantMap{ { "fileid", "../../0123456789abcdef0123456789" } }
                                         << ValueError::BadFileId << "fileid";
    QTest::newRow("upper-case file id") << QVariantMap{ { "fileid", "0123456789ABCDEF0123456789ABCDEF" } }
                                        << ValueError::BadFileId << "fileid";
    QTest::newRow("unknown keys untouched") << QVariantMap{ { "zz", std::nan("") } } << ValueError::None
                                            << QString();
}

void tst_QWBRecord::values()
{
    QFETCH(QVariantMap, props);
    QFETCH(ValueError, error);
    const ValueCheck check = checkValues(props);
    QCOMPARE(check.error, error);
    QTEST(check.key, "key");
    QCOMPARE(check.ok(), error == ValueError::None);
}

void tst_QWBRecord::peerRecord_data()
{
    QTest::addColumn<QVariantMap>("props");
    QTest::addColumn<ValueError>("error");
    QTest::addColumn<QString>("key");
    const QVariantMap good{ { "type", 2 }, { "uid", 9 }, { "oid", 500 }, { "x1", 1 } };
    QTest::newRow("good") << good << ValueError::None << QString();
    QVariantMap m = good;
    m.remove("type");
    QTest::newRow("no kind") << m << ValueError::OutOfRange << "type";
    m = good;
    m["uid"] = 0;
    QTest::newRow("uid 0") << m << ValueError::OutOfRange << "uid";
    m = good;
    m.remove("oid");
    QTest::newRow("no oid") << m << ValueError::OutOfRange << "oid";
    m = good;
    m["oid"] = 1000000;
    QTest::newRow("oid beyond range") << m << ValueError::OutOfRange << "oid";
    m = good;
    m["x1"] = std::nan("");
    QTest::newRow("values first") << m << ValueError::NotFinite << "x1";
}

void tst_QWBRecord::peerRecord()
{
    QFETCH(QVariantMap, props);
    QFETCH(ValueError, error);
    const ValueCheck check = checkPeerRecord(props);
    QCOMPARE(check.error, error);
    QTEST(check.key, "key");
}

void tst_QWBRecord::infoFromMap()
{
    const QVariantMap map{ { "type", 7 }, { "uid", 12 }, { "oid", 34 }, { "x", 1.5 } };
    const QWBItemInfo info(map);
    QCOMPARE(info.type, 7);
    QCOMPARE(info.uid, 12);
    QCOMPARE(info.oid, 34);
    QCOMPARE(info.itemId, qint64(12000034));
    QCOMPARE(info.props, map);
    const QWBItemInfo hostile(QVariantMap{ { "uid", 1e300 }, { "oid", std::nan("") } });
    QCOMPARE(hostile.uid, 0);
    QCOMPARE(hostile.oid, 0);
    QWBItemInfo kept(5, 1, 2, map);
    kept.setProps({});
    QCOMPARE(kept.type, 5);
    QCOMPARE(kept.itemId, qint64(1000002));
    QVERIFY(kept.props.isEmpty());
    const QWBItemInfo empty;
    QCOMPARE(empty.itemId, qint64(0));
    QCOMPARE(empty.type, 0);
}

void tst_QWBRecord::equalityIgnoresType()
{
    const QVariantMap props{ { "uid", 1 }, { "oid", 2 }, { "x", 3.0 } };
    QVERIFY(QWBItemInfo(5, 1, 2, props) == QWBItemInfo(6, 1, 2, props));
    QVERIFY(QWBItemInfo(5, 1, 2, props) != QWBItemInfo(5, 1, 3, props));
    QVERIFY(QWBItemInfo(5, 1, 2, props) != QWBItemInfo(5, 2, 2, props));
    QVariantMap other = props;
    other["x"] = 3.5;
    QVERIFY(QWBItemInfo(5, 1, 2, props) != QWBItemInfo(5, 1, 2, other));
}

void tst_QWBRecord::writeKeysByFlags_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("0") << 0 << QStringList();
    QTest::newRow("ids") << 1 << QStringList{ "oid", "uid" };
    QTest::newRow("type") << 2 << QStringList{ "oid", "type", "uid" };
    QTest::newRow("geometry") << 4 << QStringList{ "oid", "uid", "x1", "x2", "y1", "y2" };
    QTest::newRow("style") << 16 << QStringList{ "cr", "oid", "pw", "uid" };
    QTest::newRow("all") << 0xffff << QStringList{ "cr", "oid", "pw", "type", "uid", "x1", "x2", "y1", "y2" };
}

void tst_QWBRecord::writeKeysByFlags()
{
    QFETCH(int, flags);
    QVariantMap map;
    writeIdentity(map, flags, 2, 1, 2);
    // Font size 0 and style flag 4 unset: no "fs" either way.
    writeStyle(map, flags, StylePenWidth | StyleColor, 3, QStringLiteral("#ff000000"), 0);
    writeLine(map, flags, QLineF(1, 2, 3, 4));
    QTEST(QStringList(map.keys()), "keys");
}

QTEST_GUILESS_MAIN(tst_QWBRecord)
#include "tst_qwbrecord.moc"
