// Records through items: every built kind writes its record, a fresh item
// of the kind applies it and writes it back unchanged, for each flag set and
// for seeded random records within the limits; hostile records are refused
// whole.
#include "whiteboard/items/qwbitem.h"

#include "itemfixture.h"

#include <QtCore/QRandomGenerator>
#include <QtTest/QtTest>

class tst_QWBItemRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void seededRoundTrip_data();
    void seededRoundTrip();
    void hostileRefused_data();
    void hostileRefused();
    void partialRecords();
};

static const QList<int> &builtKinds()
{
    static const QList<int> kinds{ 2, 3, 4, 5, 6, 7, 8 };
    return kinds;
}

static bool isLineKind(int kind)
{
    return kind >= 2 && kind <= 4;
}

// An item of kind with ids 7/42, a pen and geometry drawn up and to the left
// with fractional values, as a peer's record may carry them.
static ItemPtr sampleItem(int kind)
{
    ItemPtr item = makeItem(kind);
    item->setIds(7, 42);
    item->setDrawPen(QPen(QColor(10, 20, 30, 200), 5));
    QVariantMap geometry = isLineKind(kind)
                               ? QVariantMap{ { "x1", 100.25 }, { "y1", 80 }, { "x2", -3.5 }, { "y2", 12 } }
                               : QVariantMap{ { "x", 100.25 }, { "y", 80 }, { "w", -60.5 }, { "h", -40 } };
    if (!item->changeProps(geometry))
        return nullptr;
    return item;
}

void tst_QWBItemRecords::roundTrip_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("flags");
    for (int kind : builtKinds())
        for (int flags : { 1, 2, 4, 8, 16, 2 | 4, 4 | 16, 0xffff })
            QTest::addRow("kind %d, flags %d", kind, flags) << kind << flags;
}

void tst_QWBItemRecords::roundTrip()
{
    QFETCH(int, kind);
    QFETCH(int, flags);
    ItemPtr item = sampleItem(kind);
    QVERIFY(item);
    const QWBItemInfo written = item->info(flags);
    QCOMPARE(written.itemId, qint64(7000042));

    ItemPtr fresh = makeItem(kind);
    QVERIFY(fresh->changeProps(written.props));
    QCOMPARE(fresh->itemId(), written.itemId);
    QCOMPARE(fresh->info(flags), written);
    QCOMPARE(fresh->info(flags).props, written.props);
    // Whatever the set carried is now the same in the whole record.
    const QVariantMap all = fresh->info(0xffff).props;
    for (auto it = written.props.cbegin(); it != written.props.cend(); ++it)
        QCOMPARE(all.value(it.key()), it.value());
    if (flags & 4)
        QCOMPARE(fresh->itemPos(), item->itemPos());
    if (flags & 16) {
        QCOMPARE(fresh->drawPen().color(), QColor(10, 20, 30, 200));
        QCOMPARE(fresh->drawPen().width(), 5);
    }
}

void tst_QWBItemRecords::seededRoundTrip_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed : { 1u, 24u, 4711u, 20261214u })
        QTest::addRow("seed %u", seed) << seed;
}

// Random whole records within the limits: write -> apply -> write is exact.
void tst_QWBItemRecords::seededRoundTrip()
{
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    auto coord = [&random]() {
        // Whole values, fractions, negative values, and now and then the bound.
        switch (random.bounded(4)) {
        case 0: return double(random.bounded(-2000, 2000));
        case 1: return (random.generateDouble() * 2 - 1) * QWBRecord::MaxCoordinate;
        case 2: return random.bounded(2) ? QWBRecord::MaxCoordinate : -QWBRecord::MaxCoordinate;
        default: return random.bounded(-2000, 2000) + 0.25 * random.bounded(4);
        }
    };
    for (int round = 0; round < 200; ++round) {
        const int kind = builtKinds().at(random.bounded(builtKinds().size()));
        QVariantMap record{ { "type", kind },
                            { "uid", int(random.bounded(1u, 2147483647u)) },
                            { "oid", int(random.bounded(1, QWBRecord::MaxObjectId + 1)) },
                            { "pw", int(random.bounded(1, 200)) },
                            { "cr", QColor::fromRgba(random.generate()).name(QColor::HexArgb) } };
        const QStringList keys = isLineKind(kind) ? QStringList{ "x1", "y1", "x2", "y2" }
                                                  : QStringList{ "x", "y", "w", "h" };
        for (const QString &key : keys)
            record.insert(key, coord());
        QVERIFY(QWBRecord::checkPeerRecord(record).ok());

        ItemPtr item = makeItem(kind);
        QVERIFY2(item->changeProps(record), qPrintable(QString::number(round)));
        const QVariantMap written = item->info(0xffff).props;
        QCOMPARE(written, record);
        ItemPtr again = makeItem(kind);
        QVERIFY(again->changeProps(written));
        QCOMPARE(again->info(0xffff).props, written);
    }
}

void tst_QWBItemRecords::hostileRefused_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QVariantMap>("props");
    const QVariantList longList = QVector<QVariant>(QWBRecord::MaxPathValues + 1, 1.0).toList();
    const QList<QPair<const char *, QVariantMap>> hostile{
        { "NaN", { { "x1", std::nan("") }, { "x", std::nan("") } } },
        { "infinity", { { "y2", -qInf() }, { "h", qInf() } } },
        { "1e300", { { "x2", 1e300 }, { "w", 1e300 } } },
        { "NaN text", { { "y1", "nan" }, { "y", "nan" } } },
        { "over-long path", { { "path", longList } } },
        { "over-long text", { { "text", QString(QWBRecord::MaxTextLength + 1, 'x') } } },
        { "file id outside hex", { { "fileid", "http://127.0.0.1/x?y=1#000000000000" } } },
        { "pen 1e300", { { "pw", 1e300 } } },
        { "uid 1e300 on a new item", { { "uid", 1e300 } } },
        { "oid beyond 999999", { { "oid", 1000000 } } },
    };
    for (int kind : builtKinds())
        for (const auto &entry : hostile)
            QTest::addRow("kind %d, %s", kind, entry.first) << kind << entry.second;
}

void tst_QWBItemRecords::hostileRefused()
{
    QFETCH(int, kind);
    QFETCH(QVariantMap, props);
    // Geometry and pen first, so a valid key beside the bad one would show.
    props.insert("pw", props.value("pw", 9));
    props.insert("cr", "#ff00ff00");
    ItemPtr item = makeItem(kind);
    QVERIFY(item->changeProps({ { "x1", 1 }, { "x", 1 } }));
    const QWBItemInfo before = item->info(0xffff);
    const QRectF bounds = item->graphicsItem()->boundingRect();
    ItemLog log;
    QVERIFY(!item->changeProps(props));
    QCOMPARE(ItemLog::lines().size(), 1);
    QVERIFY(ItemLog::lines().first().startsWith("W/qwbitem: invalid "));
    QCOMPARE(item->info(0xffff), before);
    QCOMPARE(item->graphicsItem()->boundingRect(), bounds);
    QCOMPARE(item->uid(), 0);
    QCOMPARE(item->oid(), 0);
    QCOMPARE(item->styleFlags(), 0);
}

// A record holding only some geometry keys changes only those values; one
// holding none leaves the geometry and still answers true.
void tst_QWBItemRecords::partialRecords()
{
    ItemPtr line = makeItem(2);
    QVERIFY(line->changeProps({ { "x1", 1 }, { "y1", 2 }, { "x2", 3 }, { "y2", 4 } }));
    QVERIFY(line->changeProps({ { "x2", 30 } }));
    QCOMPARE(line->itemProps(4).value("x1").toDouble(), 1.0);
    QCOMPARE(line->itemProps(4).value("x2").toDouble(), 30.0);
    QVERIFY(line->changeProps({ { "pw", 2 } }));
    QCOMPARE(line->itemProps(4).value("y2").toDouble(), 4.0);

    ItemPtr rect = makeItem(5);
    QVERIFY(rect->changeProps({ { "x", 1 }, { "y", 2 }, { "w", 3 }, { "h", 4 } }));
    QVERIFY(rect->changeProps({ { "h", -40 } }));
    QCOMPARE(rect->itemProps(4), (QVariantMap{ { "uid", 0 }, { "oid", 0 }, { "x", 1.0 }, { "y", 2.0 },
                                               { "w", 3.0 }, { "h", -40.0 } }));
    // A value that is no number reads as 0.
    QVERIFY(rect->changeProps({ { "x", "left" } }));
    QCOMPARE(rect->itemPos(), QPointF(0, 2));
}

QTEST_MAIN(tst_QWBItemRecords)
#include "tst_qwbitemrecords.moc"
