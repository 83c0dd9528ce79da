/*
 * Checks the plain data behind a form, with no window or script thread. A form is built from a
 * scale and a map, changed by later maps that may be partial, and read back as a lookup key,
 * application properties or a pixel rectangle. The main rule is that positions are kept as
 * fractions while updates may carry whole numbers, so an echoed value must not move a form.
 */
#include "whiteboard/forms/qwbforminfo.h"

#include <QtTest/QtTest>

class tst_QWBFormInfo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaults();
    void reads_data();
    void reads();
    void echoKeepsFractions_data();
    void echoKeepsFractions();
    void partialUpdateKeepsTheRest();
    void formKey();
    void appProps();
    void pixelRect();
};

// Built from a scale alone, the sizes and limits stay 0. Built with a map, even one lacking those
// keys, the limits become 100 to 5000 and the size 100 by 100.
void tst_QWBFormInfo::defaults()
{
    const QWBFormInfo empty(2.0f);
    QCOMPARE(empty.scale, 2.0f);
    QCOMPARE(empty.w, 0.0f);
    QCOMPARE(empty.maxw, 0);
    const QWBFormInfo info(1.5f, QVariantMap{ { "type", "quiz" } });
    QCOMPARE(info.type, QStringLiteral("quiz"));
    QCOMPARE(info.uid, 0);
    QCOMPARE(info.oid, 0);
    QCOMPARE(info.minw, 100);
    QCOMPARE(info.minh, 100);
    QCOMPARE(info.maxw, 5000);
    QCOMPARE(info.maxh, 5000);
    QCOMPARE(info.w, 100.0f);
    QCOMPARE(info.h, 100.0f);
    QCOMPARE(info.scale, 1.5f);
    QVERIFY(QWBFormInfo(1, {}).type.isEmpty());
}

void tst_QWBFormInfo::reads_data()
{
    QTest::addColumn<QVariant>("hide");
    QTest::addColumn<int>("expected");
    QTest::newRow("bool true") << QVariant(true) << 1;
    // "hide" is kept as an int, so 2 stays 2 instead of collapsing to 1.
    QTest::newRow("number") << QVariant(2) << 2;
    QTest::newRow("text that is no number") << QVariant("yes") << 0;
    QTest::newRow("numeric text") << QVariant("1") << 1;
}

void tst_QWBFormInfo::reads()
{
    QFETCH(QVariant, hide);
    QFETCH(int, expected);
    const QWBFormInfo info(1, QVariantMap{ { "hide", hide } });
    QCOMPARE(info.hide, expected);
}

void tst_QWBFormInfo::echoKeepsFractions_data()
{
    QTest::addColumn<float>("stored");
    QTest::addColumn<int>("echo");
    QTest::addColumn<bool>("force");
    QTest::addColumn<float>("expected");
    QTest::newRow("same whole part") << 10.75f << 10 << false << 10.75f;
    QTest::newRow("forced") << 10.75f << 10 << true << 10.0f;
    // -3.4 truncates to -3, which equals the echo, so the fraction stays. Rounding down would give
    // -4 and the echo would wrongly count as a change.
    QTest::newRow("negative, truncated toward zero") << -3.4f << -3 << false << -3.4f;
    QTest::newRow("a real change") << 10.75f << 11 << false << 11.0f;
}

void tst_QWBFormInfo::echoKeepsFractions()
{
    QFETCH(float, stored);
    QFETCH(int, echo);
    QFETCH(bool, force);
    QFETCH(float, expected);
    QWBFormInfo info(1, QVariantMap{ { "uid", 1 } });
    info.x = stored;
    info.update(QVariantMap{ { "x", echo } }, force);
    QCOMPARE(info.x, expected);
}

void tst_QWBFormInfo::partialUpdateKeepsTheRest()
{
    QWBFormInfo info(1, QVariantMap{ { "type", "quiz" }, { "uid", 1 }, { "oid", 2 }, { "y", 40 },
                                     { "w", 300 }, { "title", "Q1" } });
    info.update(QVariantMap{ { "uid", 1 }, { "oid", 2 }, { "x", 25 } }, false);
    QCOMPARE(info.x, 25.0f);
    QCOMPARE(info.y, 40.0f);
    QCOMPARE(info.w, 300.0f);
    QCOMPARE(info.type, QStringLiteral("quiz"));
    QCOMPARE(info.props.value("title").toString(), QStringLiteral("Q1"));
}

// The key is uid * 1000000 + oid, so object ids must stay below 1000000 to be distinct: 1 and
// 1000000 give 2000000, as do 2 and 0.
void tst_QWBFormInfo::formKey()
{
    const QWBFormInfo a(1, QVariantMap{ { "uid", 1 }, { "oid", 1000000 } });
    const QWBFormInfo b(1, QVariantMap{ { "uid", 2 }, { "oid", 0 } });
    QCOMPARE(a.key(), b.key());
    // Widened before the product: no overflow for large user ids.
    QCOMPARE(QWBFormInfo::formKey(3000000, 5), qint64(3000000) * 1000000 + 5);
}

// Position, size and limits are held back from the application, while unknown keys such as "title"
// pass through. The form's own scale of 1.5 wins over the 9 in the map.
void tst_QWBFormInfo::appProps()
{
    const QWBFormInfo info(1.5f, QVariantMap{ { "type", "quiz" }, { "uid", 1 }, { "oid", 2 }, { "x", 5 },
                                               { "w", 300 }, { "minw", 50 }, { "title", "Q1" },
                                               { "scale", 9 } });
    const QVariantMap props = info.appProps();
    QCOMPARE(props.keys(), (QStringList{ "oid", "scale", "title", "type", "uid" }));
    QCOMPARE(props.value("scale").toFloat(), 1.5f);
}

void tst_QWBFormInfo::pixelRect()
{
    QWBFormInfo info(1, QVariantMap{ { "x", 10 }, { "y", 20 }, { "w", 300 }, { "h", 200 } });
    QCOMPARE(info.pixelRect(1.0f), QRect(10, 20, 300, 200));
    QCOMPARE(info.pixelRect(1.5f), QRect(15, 30, 450, 300));
    // A drag stores pixels / scale; placing it again gives the same pixel.
    for (int px = 0; px < 2000; ++px) {
        for (float s : { 1.5f, 0.7f, 1.3333334f, 2.5f }) {
            info.x = float(px) / s;
            QCOMPARE(info.pixelRect(s).left(), px);
        }
    }
}

QTEST_GUILESS_MAIN(tst_QWBFormInfo)
#include "tst_qwbforminfo.moc"
