/*
 * Runs Qt Test checks over conversion helpers for geometry, colours, JSON, version order, pointer
 * text, cache hooks and MD5. Where a slot has a partner ending in _data, the partner fills a table
 * and the slot runs once per row, fetching its columns by name. The test class keeps no state
 * between slots, but cache hooks are registered outside it, so the test that adds them also
 * removes them. Rectangles, JSON and pointers are converted there and back to show that both
 * directions agree.
 */
#include <wexa.h>

#include <QtTest/QtTest>
#include <QtWidgets/QWidget>

#include <climits>
#include <cmath>

class tst_WexaConvert : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rect_data();
    void rect();
    void size();
    void color_data();
    void color();
    void colorTexts();
    void json();
    void compareVersion_data();
    void compareVersion();
    void pointerText();
    void clearCacheHooks();
    void md5();
};

void tst_WexaConvert::rect_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<bool>("hasPosition");
    QTest::addColumn<int>("unit");
    QTest::newRow("map") << QVariant(QVariantMap{{"x", 1}, {"y", 2}, {"width", 3}, {"height", 4}}) << QRect(1, 2, 3, 4) << true << 1;
    QTest::newRow("map dip") << QVariant(QVariantMap{{"width", 30}, {"height", 40}, {"unit", 2}}) << QRect(0, 0, 30, 40) << false << 2;
    // hasPosition needs both x and y: with x alone the 5 is still used, y falls back to 0 and the
    // flag is false.
    QTest::newRow("x only") << QVariant(QVariantMap{{"x", 5}, {"width", 1}, {"height", 1}}) << QRect(5, 0, 1, 1) << false << 1;
    QTest::newRow("list") << QVariant(QVariantList{10, 20, 30, 40}) << QRect(10, 20, 30, 40) << true << 1;
    // Each number is rounded by itself: 1.6 gives 2, 2.4 gives 2 and the half in 3.5 goes up to 4.
    QTest::newRow("doubles round") << QVariant(QVariantMap{{"x", 1.6}, {"y", 2.4}, {"width", 3.5}, {"height", 4}}) << QRect(2, 2, 4, 4) << true << 1;
    QTest::newRow("nothing") << QVariant() << QRect(0, 0, 0, 0) << false << 1;
    // Numbers beyond widget geometry are clamped to +-QWIDGETSIZE_MAX; NaN is 0.
    const int m = QWIDGETSIZE_MAX;
    // qint64(1) << 40 does not fit an int, so the clamp has to come before any narrowing.
    QTest::newRow("huge list") << QVariant(QVariantList{1e300, -1e300, qint64(1) << 40, std::nan("")})
                               << QRect(m, -m, m, 0) << true << 1;
    QTest::newRow("huge map") << QVariant(QVariantMap{{"x", qint64(INT_MAX)}, {"y", qint64(INT_MIN)}, {"width", INFINITY},
                                                       {"height", -INFINITY}})
                              << QRect(m, -m, m, -m) << true << 1;
}

void tst_WexaConvert::rect()
{
    QFETCH(QVariant, value);
    QFETCH(QRect, rect);
    QFETCH(bool, hasPosition);
    QFETCH(int, unit);
    // Both outputs start with a value the row does not expect, so a call that leaves them
    // unwritten fails below.
    bool pos = !hasPosition;
    int u = -1;
    QCOMPARE(wexa_variant_to_rect(value, &pos, nullptr, &u), rect);
    QCOMPARE(pos, hasPosition);
    QCOMPARE(u, unit);
    QCOMPARE(wexa_variant_to_rect(wexa_rect_to_variant(rect)), rect);
}

void tst_WexaConvert::size()
{
    int unit = 0;
    QCOMPARE(wexa_variant_to_size(QVariantMap{{"width", 7}, {"height", 8}, {"unit", 2}}, &unit), QSize(7, 8));
    QCOMPARE(unit, 2);
    // unit still holds 2 from the call above, so reading 1 afterwards shows that a list, which
    // names no unit, resets it.
    QCOMPARE(wexa_variant_to_size(QVariantList{3, 4}, &unit), QSize(3, 4));
    QCOMPARE(unit, 1);
    QCOMPARE(wexa_variant_to_size(QVariantList{1e300, std::nan("")}), QSize(QWIDGETSIZE_MAX, 0));
    QCOMPARE(wexa_variant_to_point(QVariantMap{{"x", -1e300}, {"y", qint64(1) << 40}}),
             QPoint(-QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    // Halves go away from zero: -2.5 gives -3, not -2.
    QCOMPARE(wexa_clamp_coord(2.5), 3);
    QCOMPARE(wexa_clamp_coord(-2.5), -3);
}

void tst_WexaConvert::color_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QColor>("color");
    QTest::newRow("#rgb") << QVariant("#f00") << QColor(255, 0, 0);
    QTest::newRow("#rrggbb") << QVariant("#102030") << QColor(0x10, 0x20, 0x30);
    QTest::newRow("#aarrggbb") << QVariant("#80102030") << QColor(0x10, 0x20, 0x30, 0x80);
    QTest::newRow("rgb()") << QVariant("rgb(1, 2, 3)") << QColor(1, 2, 3);
    // 0.5 * 255 is 127.5; color() allows the alpha to differ by 1, so 127 and 128 both pass.
    QTest::newRow("rgba() fraction") << QVariant("rgba(1,2,3,0.5)") << QColor(1, 2, 3, 128);
    QTest::newRow("name") << QVariant("red") << QColor(Qt::red);
    // 0x80ff0000 is above INT_MAX, hence the 64-bit value. The top byte 0x80 is the alpha, the
    // next one, ff, the red.
    QTest::newRow("int argb") << QVariant(qlonglong(0x80ff0000)) << QColor(255, 0, 0, 0x80);
    QTest::newRow("garbage") << QVariant("not a colour") << QColor();
    // A fourth number makes rgb() invalid as a whole; it is not dropped or read as alpha.
    QTest::newRow("rgb with 4") << QVariant("rgb(1,2,3,4)") << QColor();
    QTest::newRow("list") << QVariant(QVariantList{1, 2}) << QColor();
}

void tst_WexaConvert::color()
{
    QFETCH(QVariant, value);
    QFETCH(QColor, color);
    const QColor got = wexa_variant_to_color(value);
    QCOMPARE(got.isValid(), color.isValid());
    if (color.isValid()) {
        // QColor::rgb() reports the alpha as opaque, so this line compares red, green and blue
        // alone.
        QCOMPARE(got.rgb(), color.rgb());
        QVERIFY(qAbs(got.alpha() - color.alpha()) <= 1);
    }
}

void tst_WexaConvert::colorTexts()
{
    const QColor c(1, 2, 3, 4);
    QColor back;
    // Qt's own parser reads the text back, so the alpha of 4 must be written in a form that
    // setNamedColor() knows.
    back.setNamedColor(wexa_color_to_qt_string(c));
    QCOMPARE(back, c);
    QCOMPARE(wexa_color_to_react_string(QColor(10, 20, 30)), QStringLiteral("rgba(10,20,30,1)"));
    QCOMPARE(wexa_color_to_qt_string(QColor()), QString());
}

void tst_WexaConvert::json()
{
    const QVariantMap map{{"text", "quote \" and \\ and \n"}, {"n", 3}};
    const QByteArray text = wexa_variant_to_json_str(map);
    QCOMPARE(wexa_json_to_variant(text).toMap(), map);
    QCOMPARE(wexa_variant_to_json_str(QVariantList{1, "a"}), QByteArray("[1,\"a\"]"));
    // A bare string is a complete JSON value: it gains outer quotes and its inner quote is
    // escaped.
    QCOMPARE(wexa_variant_to_json_str(QStringLiteral("x\"y")), QByteArray("\"x\\\"y\""));
    QVERIFY(!wexa_json_to_variant("{broken").isValid());
}

void tst_WexaConvert::compareVersion_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("sign");
    QTest::newRow("equal") << "1.2.3" << "1.2.3" << 0;
    QTest::newRow("shorter equal") << "1.2" << "1.2.0" << 0;
    QTest::newRow("numeric not text") << "1.10" << "1.9" << 1;
    QTest::newRow("older") << "2.0.1" << "2.1" << -1;
    QTest::newRow("empty oldest") << "" << "0.0.1" << -1;
    // One malformed part spoils the whole version: 1.x ranks below 0.1 although its first number
    // is larger.
    QTest::newRow("malformed oldest") << "1.x" << "0.1" << -1;
    QTest::newRow("both empty") << "" << "" << 0;
}

void tst_WexaConvert::compareVersion()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, sign);
    QCOMPARE(ZUDCompareVersion(a, b), sign);
    // Swapping the arguments must negate the result, and the exact comparison holds it to -1, 0 or
    // 1.
    QCOMPARE(ZUDCompareVersion(b, a), -sign);
}

void tst_WexaConvert::pointerText()
{
    int x = 0;
    QCOMPARE(ZUDString2Ptr(ZUDPtr2String(&x)), static_cast<void *>(&x));
    QCOMPARE(ZUDString2Ptr(QStringLiteral("garbage")), nullptr);
    QCOMPARE(ZUDString2Ptr(ZUDPtr2String(nullptr)), nullptr);
}

static void countHook(void *ctx) { ++*static_cast<int *>(ctx); }

// A hook is identified by function and context together: countHook is registered twice and both
// entries run. Removing the one for a leaves b's in place, so a ends at 1 and b at 2.
void tst_WexaConvert::clearCacheHooks()
{
    int a = 0, b = 0;
    wexa_register_clear_cache(countHook, &a);
    wexa_register_clear_cache(countHook, &b);
    QCOMPARE(wexa_clear_cache(), 2);
    wexa_unregister_clear_cache(countHook, &a);
    QCOMPARE(wexa_clear_cache(), 1);
    QCOMPARE(a, 1);
    QCOMPARE(b, 2);
    // b is a local variable; a hook left behind would write through a dangling pointer at the next
    // clearing.
    wexa_unregister_clear_cache(countHook, &b);
}

void tst_WexaConvert::md5()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("f");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("abc");
    // Closing flushes QFile's buffer, so the bytes are on disk before hbFileMd5() opens the path.
    f.close();
    QCOMPARE(hbFileMd5(path), QByteArray("900150983cd24fb0d6963f7d28e17f72"));
    QCOMPARE(hbDataMd5("abc"), QByteArray("900150983cd24fb0d6963f7d28e17f72"));
    QVERIFY(hbFileMd5(dir.filePath("missing")).isNull());
}

QTEST_GUILESS_MAIN(tst_WexaConvert)
#include "tst_wexaconvert.moc"
