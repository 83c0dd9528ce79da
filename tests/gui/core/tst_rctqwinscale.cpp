/*
 * Drives window creation, size limits and geometry calls with script values in pixels or in
 * device-independent units, and compares the result with the pixel geometry of the real widget.
 * main() fixes the scale in the environment before the application object exists, and
 * scaleApplies() confirms that it took effect. The other tests are table driven: a _data function
 * lists script input beside the expected pixels, and its partner builds a fresh WinFixture per
 * row. Expected values are thus plain pixels whichever unit went in, and a unit 2 value is half of
 * its expected one.
 */
#include "winfixture.h"

#include <QtGui/QScreen>
#include <QtWidgets/QApplication>

// Device-independent units (unit 2) under a scale factor of 2, forced for the
// whole process before the first window exists: creation, placement and the
// geometry operations with and without resizable windows.
class tst_RCTQWinScale : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scaleApplies();
    void placement_data();
    void placement();
    void sizeLimits_data();
    void sizeLimits();
    void geometryOperations_data();
    void geometryOperations();
};

// Checks the precondition of the other expected numbers: the creation answer carries a map as its
// second argument, and its scale entry must be 2. If this fails, the mismatches in the other tests
// follow from it.
void tst_RCTQWinScale::scaleApplies()
{
    WinFixture f;
    const WexaAnswer answer = f.create(1, QVariantMap{});
    QVERIFY(answer.answered);
    QCOMPARE(answer.args.at(1).toMap().value(QStringLiteral("scale")).toDouble(), 2.0);
}

void tst_RCTQWinScale::placement_data()
{
    // The offscreen screen is 800 x 600 pixels at (0, 0).
    QTest::addColumn<QVariantMap>("props");
    QTest::addColumn<QRect>("geometry"); // (-1, -1): centred
    QTest::addColumn<bool>("fixed");
    const QString geometry = QStringLiteral("geometry"), skip = QStringLiteral("skiparea"),
                  resizable = QStringLiteral("resizable");
    // Position and size are both doubled: (50, 40) becomes (100, 80) and 100 x 50 becomes 200 x
    // 100.
    QTest::newRow("DIP geometry") << QVariantMap{{geometry, scriptRect(50, 40, 100, 50, 2)}} << QRect(100, 80, 200, 100)
                                  << false;
    // The geometry is converted before placement; a skip area in pixels is
    // used as it is (converted, it would not meet the window).
    QTest::newRow("DIP geometry, skip area in pixels")
        << QVariantMap{{geometry, scriptRect(50, 40, 100, 50, 2)}, {skip, scriptRect(150, 0, 100, 600)}}
        << QRect(250, 80, 200, 100) << false;
    // The skip area converts to x 150 to 250 over the full height, the same pixels as in the row
    // above. The window would cover x 100 to 300, so it moves right to x = 250, where the area
    // ends; y stays 80.
    QTest::newRow("DIP geometry, DIP skip area")
        << QVariantMap{{geometry, scriptRect(50, 40, 100, 50, 2)}, {skip, scriptRect(75, 0, 50, 300, 2)}}
        << QRect(250, 80, 200, 100) << false;
    // Each value carries its own unit, so the geometry stays as given while the skip area beside
    // it is doubled.
    QTest::newRow("pixel geometry, DIP skip area")
        << QVariantMap{{geometry, scriptRect(100, 80, 200, 100)}, {skip, scriptRect(75, 0, 50, 300, 2)}}
        << QRect(250, 80, 200, 100) << false;
    // Converted, the window would start at (700, 560) and reach (900, 660). It is pulled back
    // inside the screen: 800 - 200 = 600 and 600 - 100 = 500.
    QTest::newRow("DIP geometry kept on the screen")
        << QVariantMap{{geometry, scriptRect(350, 280, 100, 50, 2)}} << QRect(600, 500, 200, 100) << false;
    QTest::newRow("DIP geometry, not resizable")
        << QVariantMap{{geometry, scriptRect(50, 40, 100, 50, 2)}, {resizable, false}} << QRect(100, 80, 200, 100)
        << true;
    // With no position given, the size alone is converted and the window is centred by its
    // converted size.
    QTest::newRow("DIP size only")
        << QVariantMap{{geometry, scriptSize(100, 50, 2)}} << QRect(-1, -1, 200, 100) << false;
}

void tst_RCTQWinScale::placement()
{
    QFETCH(QVariantMap, props);
    QFETCH(QRect, geometry);
    QFETCH(bool, fixed);
    WinFixture f;
    QVERIFY(f.create(1, props).answered);
    QWidget *w = f.widget(1);
    // The marker position selects the centred check. The expected place is computed from the pixel
    // size, so centring with the unconverted 100 x 50 would fail here.
    if (geometry.topLeft() == QPoint(-1, -1)) {
        QCOMPARE(w->size(), geometry.size());
        QCOMPARE(w->pos(), centredPos(geometry.size()));
    } else {
        QCOMPARE(w->geometry(), geometry);
    }
    QCOMPARE(isFixedSize(w), fixed);

    // A popup takes the same placement and is always fixed.
    QVERIFY(f.create(2, props, "createPopup").answered);
    // The popup has its own id because window 1 still exists.
    QCOMPARE(f.widget(2)->size(), geometry.size());
    QVERIFY(isFixedSize(f.widget(2)));
}

void tst_RCTQWinScale::sizeLimits_data()
{
    // Limits given at creation or by the operations, in pixels or DIP.
    QTest::addColumn<QVariantMap>("props");
    // An empty method means that the limits come from the creation properties alone.
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QSize>("maximum");
    // These are Qt's defaults for a widget without limits, expected on the side that a row does
    // not set.
    const QSize noMin(0, 0), noMax(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const QString minsize = QStringLiteral("minsize"), maxsize = QStringLiteral("maxsize");
    QTest::newRow("minsize in pixels") << QVariantMap{{minsize, scriptSize(100, 60)}} << QByteArray() << QVariantList()
                                       << QSize(100, 60) << noMax;
    QTest::newRow("minsize in DIP") << QVariantMap{{minsize, scriptSize(50, 30, 2)}} << QByteArray() << QVariantList()
                                    << QSize(100, 60) << noMax;
    QTest::newRow("maxsize in DIP") << QVariantMap{{maxsize, scriptSize(300, 200, 2)}} << QByteArray() << QVariantList()
                                    << noMin << QSize(600, 400);
    // The arguments are window id, width, height and unit, where 0 means pixels and 2 means
    // device-independent units.
    QTest::newRow("setMinimumSize in pixels") << QVariantMap() << QByteArray("setMinimumSize")
                                              << QVariantList{1, 100, 60, 0} << QSize(100, 60) << noMax;
    QTest::newRow("setMinimumSize in DIP") << QVariantMap() << QByteArray("setMinimumSize")
                                           << QVariantList{1, 50, 30, 2} << QSize(100, 60) << noMax;
    QTest::newRow("setMaximumSize in DIP") << QVariantMap() << QByteArray("setMaximumSize")
                                           << QVariantList{1, 300, 200, 2} << noMin << QSize(600, 400);
    // A fixed size sets both limits to the same value: 150 x 100 gives 300 x 200 as minimum and as
    // maximum.
    QTest::newRow("setFixedSize in DIP") << QVariantMap() << QByteArray("setFixedSize")
                                         << QVariantList{1, 150, 100, 2} << QSize(300, 200) << QSize(300, 200);
    QTest::newRow("setFixedSize in pixels") << QVariantMap() << QByteArray("setFixedSize")
                                            << QVariantList{1, 300, 200, 0} << QSize(300, 200) << QSize(300, 200);
}

void tst_RCTQWinScale::sizeLimits()
{
    QFETCH(QVariantMap, props);
    QFETCH(QByteArray, method);
    QFETCH(QVariantList, args);
    QFETCH(QSize, minimum);
    QFETCH(QSize, maximum);
    WinFixture f;
    QVERIFY(f.create(1, props).answered);
    if (!method.isEmpty())
        QVERIFY(f.op(method.constData(), args));
    // Both limits are compared in each row, so an operation that sets one must leave the other as
    // it was.
    QCOMPARE(f.widget(1)->minimumSize(), minimum);
    QCOMPARE(f.widget(1)->maximumSize(), maximum);
}

void tst_RCTQWinScale::geometryOperations_data()
{
    // A frameless window at (100, 80), 200 x 100 pixels: without a frame,
    // the position move() sets and the client area's are the same.
    QTest::addColumn<bool>("resizable");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QRect>("expected");
    QTest::addColumn<bool>("fixed");
    // A null argument leaves that coordinate or dimension unchanged.
    const QVariant null;
    // The rows run for both kinds of window, because a window of fixed size must still follow
    // resize and setGeometry and be fixed again at its new size.
    for (bool resizable : {true, false}) {
        const char *kind = resizable ? "resizable" : "fixed";
        QTest::addRow("%s: move in pixels", kind)
            << resizable << QByteArray("move") << QVariantList{1, 50, 60, 0} << QRect(50, 60, 200, 100) << !resizable;
        QTest::addRow("%s: move in DIP", kind)
            << resizable << QByteArray("move") << QVariantList{1, 50, 60, 2} << QRect(100, 120, 200, 100)
            << !resizable;
        // Only y is converted, 100 to 200. The kept x is already 100 pixels and must not be
        // doubled again.
        QTest::addRow("%s: move y only, in DIP", kind)
            << resizable << QByteArray("move") << QVariantList{1, null, 100, 2} << QRect(100, 200, 200, 100)
            << !resizable;
        QTest::addRow("%s: resize in pixels", kind)
            << resizable << QByteArray("resize") << QVariantList{1, 300, 150, 0} << QRect(100, 80, 300, 150)
            << !resizable;
        QTest::addRow("%s: resize in DIP", kind)
            << resizable << QByteArray("resize") << QVariantList{1, 150, 75, 2} << QRect(100, 80, 300, 150)
            << !resizable;
        // The width stays at 200 pixels while the height becomes 60 * 2 = 120.
        QTest::addRow("%s: resize height only, in DIP", kind)
            << resizable << QByteArray("resize") << QVariantList{1, null, 60, 2} << QRect(100, 80, 200, 120)
            << !resizable;
        QTest::addRow("%s: setGeometry in pixels", kind)
            << resizable << QByteArray("setGeometry") << QVariantList{1, 10, 20, 300, 150, 0}
            << QRect(10, 20, 300, 150) << !resizable;
        // All four numbers are converted: (10, 20) to (20, 40) and 150 x 75 to 300 x 150.
        QTest::addRow("%s: setGeometry in DIP", kind)
            << resizable << QByteArray("setGeometry") << QVariantList{1, 10, 20, 150, 75, 2}
            << QRect(20, 40, 300, 150) << !resizable;
    }
}

void tst_RCTQWinScale::geometryOperations()
{
    QFETCH(bool, resizable);
    QFETCH(QByteArray, method);
    QFETCH(QVariantList, args);
    QFETCH(QRect, expected);
    QFETCH(bool, fixed);
    WinFixture f;
    QVERIFY(f.create(1, QVariantMap{{QStringLiteral("geometry"), scriptRect(100, 80, 200, 100)},
                                    {QStringLiteral("flags"), int(Qt::Window | Qt::FramelessWindowHint)},
                                    {QStringLiteral("resizable"), resizable}})
                .answered);
    QWidget *w = f.widget(1);
    // The operation runs on a window that is already on the screen, so its starting geometry is
    // settled before it is compared.
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // Confirms that there is no frame offset; the position checks below rely on it.
    QCOMPARE(w->pos(), w->geometry().topLeft());
    QCOMPARE(isFixedSize(w), !resizable);
    QVERIFY(f.op(method.constData(), args));
    QCOMPARE(w->pos(), expected.topLeft());
    QCOMPARE(w->size(), expected.size());
    QCOMPARE(isFixedSize(w), fixed);
    // The geometry is reported as x, y, width and height in pixels, even after an operation given
    // in the other unit.
    QCOMPARE(f.kit.call(f.manager, "getGeometrySync", {1}).result.toList(),
             (QVariantList{w->geometry().x(), w->geometry().y(), expected.width(), expected.height()}));
}

// Written out instead of using QTEST_MAIN, because the variable has to be set before the
// application object is built.
int main(int argc, char **argv)
{
    // Read once, at the first scale question of the process.
    qputenv("WEXA_SCALE", "2");
    QApplication app(argc, argv);
    tst_RCTQWinScale test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_rctqwinscale.moc"
