// The square crop widget: what a press grabs (corners, whole edges, the
// inside) and the cursor that says so, the square after a drag with the
// opposite corner or edge fixed, the image fitted again on resizes, a press
// that ends when the widget stops being editable, the frame on the square's
// edges, and a first square that stays the largest centred one, with its
// crop, whatever size the widget had when the image came.
#include "controls/hbfaceeditwidget.h"

#include <QtTest/QtTest>

class tst_HbFaceEditWidget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pressAndDrag_data();
    void pressAndDrag();
    void resizeKeepsPlace_data();
    void resizeKeepsPlace();
    void imageBeforeSize_data();
    void imageBeforeSize();
    void centredSquareFollowsResizes_data();
    void centredSquareFollowsResizes();
    void userSquareKeptAfterTinyStart();
    void pressEndsWhenNotEditable_data();
    void pressEndsWhenNotEditable();
    void frameOnTheEdges();
    void movePoint_data();
    void movePoint();

private:
    // 400 x 300 showing a 400 x 200 image at (0, 50), the selection its
    // centred 200-pixel square (100, 50). Shown in a larger window, so that
    // resizes reach it at once.
    HbFaceEditWidget *setUp(const QSize &size = QSize(400, 300))
    {
        HbFaceEditWidget *widget = showWidget(size);
        QImage image(400, 200, QImage::Format_RGB32);
        image.fill(Qt::gray);
        widget->setImage(image);
        return widget;
    }
    // The widget at size, shown without an image.
    HbFaceEditWidget *showWidget(const QSize &size)
    {
        m_host.reset(new QWidget);
        m_host->resize(900, 700);
        auto *widget = new HbFaceEditWidget(m_host.data());
        widget->resize(size);
        m_host->show();
        return widget;
    }
    // An image whose every pixel has its own colour, so that crops of it
    // are equal only when they come from the same place.
    static QImage patterned(const QSize &size)
    {
        QImage image(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x)
                image.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 16 + y / 256));
        }
        return image;
    }
    static void move(QWidget *widget, const QPoint &pos, Qt::MouseButtons buttons)
    {
        QMouseEvent event(QEvent::MouseMove, pos, Qt::NoButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
    }
    QScopedPointer<QWidget> m_host;
};

void tst_HbFaceEditWidget::pressAndDrag_data()
{
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<int>("point");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QRect>("square");

    const int fdiag = Qt::SizeFDiagCursor, bdiag = Qt::SizeBDiagCursor;
    const int ver = Qt::SizeVerCursor, hor = Qt::SizeHorCursor;
    // The square: left 100, top 50, right 300, bottom 250; the image's
    // bottom is also 250, so it cannot grow downward.
    QTest::newRow("inside moves") << QPoint(200, 150) << QPoint(260, 150) << int(selectRect::Centre)
                                  << int(Qt::SizeAllCursor) << QRect(160, 50, 200, 200);
    QTest::newRow("moved against the image's edge") << QPoint(200, 150) << QPoint(500, 0) << int(selectRect::Centre)
                                                    << int(Qt::SizeAllCursor) << QRect(200, 50, 200, 200);
    QTest::newRow("top-left corner inward") << QPoint(101, 51) << QPoint(150, 120) << int(selectRect::TopLeft)
                                            << fdiag << QRect(150, 100, 150, 150);
    QTest::newRow("top-right corner inward") << QPoint(299, 52) << QPoint(250, 150) << int(selectRect::TopRight)
                                             << bdiag << QRect(100, 100, 150, 150);
    QTest::newRow("bottom-left corner, the larger wins") << QPoint(102, 248) << QPoint(150, 220)
                                                         << int(selectRect::BottomLeft) << bdiag
                                                         << QRect(130, 50, 170, 170);
    QTest::newRow("bottom-right corner to the minimum") << QPoint(300, 250) << QPoint(0, 0)
                                                        << int(selectRect::BottomRight) << fdiag
                                                        << QRect(100, 50, 8, 8);
    QTest::newRow("bottom-right corner outward stops at the image")
        << QPoint(300, 250) << QPoint(1000, 1000) << int(selectRect::BottomRight) << fdiag
        << QRect(100, 50, 200, 200);
    // Whole edges grab, not only their middle; the opposite edge stays and
    // the square grows or shrinks toward the right or bottom.
    QTest::newRow("top edge near its end") << QPoint(280, 50) << QPoint(280, 120) << int(selectRect::Top) << ver
                                           << QRect(100, 120, 130, 130);
    QTest::newRow("top edge just above") << QPoint(150, 47) << QPoint(150, 120) << int(selectRect::Top) << ver
                                         << QRect(100, 120, 130, 130);
    QTest::newRow("left edge") << QPoint(100, 90) << QPoint(160, 90) << int(selectRect::Left) << hor
                               << QRect(160, 50, 140, 140);
    QTest::newRow("right edge just inside") << QPoint(297, 220) << QPoint(250, 220) << int(selectRect::Right) << hor
                                            << QRect(100, 50, 150, 150);
    QTest::newRow("bottom edge") << QPoint(120, 250) << QPoint(120, 150) << int(selectRect::Bottom) << ver
                                 << QRect(100, 50, 100, 100);
    QTest::newRow("outside does nothing") << QPoint(20, 280) << QPoint(200, 150) << int(selectRect::NoAction)
                                          << int(Qt::ArrowCursor) << QRect(100, 50, 200, 200);
    QTest::newRow("just past an edge grabs nothing") << QPoint(150, 45) << QPoint(150, 120)
                                                     << int(selectRect::NoAction) << int(Qt::ArrowCursor)
                                                     << QRect(100, 50, 200, 200);
}

void tst_HbFaceEditWidget::pressAndDrag()
{
    QFETCH(QPoint, press);
    QFETCH(QPoint, to);
    QFETCH(int, point);
    QFETCH(int, cursor);
    QFETCH(QRect, square);

    HbFaceEditWidget &widget = *setUp();
    QCOMPARE(widget.selection(), QRect(100, 50, 200, 200));
    QCOMPARE(widget.pointAt(press), point);
    // Hovering shows what a press would do.
    move(&widget, press, Qt::NoButton);
    QCOMPARE(int(widget.cursor().shape()), cursor);
    QSignalSpy changed(&widget, &HbFaceEditWidget::previewChanged);
    QTest::mousePress(&widget, Qt::LeftButton, {}, press);
    move(&widget, to, Qt::LeftButton);
    QCOMPARE(widget.selection(), square);
    QTest::mouseRelease(&widget, Qt::LeftButton, {}, to);
    QCOMPARE(widget.selection(), square);
    QCOMPARE(changed.size(), square == QRect(100, 50, 200, 200) ? 0 : 1);
    // The square stays on the image.
    QVERIFY(widget.imageRect().contains(widget.selection()));
}

void tst_HbFaceEditWidget::resizeKeepsPlace_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("image");
    QTest::addColumn<QRect>("square");

    // After a drag to (160, 50, 140, 140): 0.4 of the image's width in from
    // its left, 0.35 of it across.
    QTest::newRow("narrower") << QSize(200, 300) << QRect(0, 100, 200, 100) << QRect(80, 100, 70, 70);
    QTest::newRow("lower") << QSize(400, 100) << QRect(100, 0, 200, 100) << QRect(180, 0, 70, 70);
    QTest::newRow("larger: not enlarged") << QSize(800, 600) << QRect(200, 200, 400, 200)
                                          << QRect(360, 200, 140, 140);
    QTest::newRow("same") << QSize(400, 300) << QRect(0, 50, 400, 200) << QRect(160, 50, 140, 140);
}

void tst_HbFaceEditWidget::resizeKeepsPlace()
{
    QFETCH(QSize, size);
    QFETCH(QRect, image);
    QFETCH(QRect, square);

    HbFaceEditWidget &widget = *setUp();
    QTest::mousePress(&widget, Qt::LeftButton, {}, QPoint(100, 90));
    move(&widget, QPoint(160, 90), Qt::LeftButton);
    QTest::mouseRelease(&widget, Qt::LeftButton, {}, QPoint(160, 90));
    QCOMPARE(widget.selection(), QRect(160, 50, 140, 140));
    QSignalSpy changed(&widget, &HbFaceEditWidget::previewChanged);
    widget.resize(size);
    QCoreApplication::processEvents();
    QCOMPARE(widget.imageRect(), image);
    QCOMPARE(widget.selection(), square);
    QCOMPARE(changed.size(), 0);
    // Back to where it was.
    widget.resize(400, 300);
    QCOMPARE(widget.imageRect(), QRect(0, 50, 400, 200));
    QVERIFY(widget.imageRect().contains(widget.selection()));
    QVERIFY(qAbs(widget.selection().width() - 140) <= 2);
}

void tst_HbFaceEditWidget::imageBeforeSize_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("0 x 0") << QSize(0, 0);
    QTest::newRow("1 x 1") << QSize(1, 1);
    QTest::newRow("3 x 3") << QSize(3, 3);
    QTest::newRow("7 x 300") << QSize(7, 300);
}

// A picture that comes while the widget has no size yet, or only a few
// pixels, is fitted once it has one, with the largest centred square.
void tst_HbFaceEditWidget::imageBeforeSize()
{
    QFETCH(QSize, size);
    HbFaceEditWidget &widget = *setUp(size);
    widget.resize(400, 300);
    QCOMPARE(widget.imageRect(), QRect(0, 50, 400, 200));
    QCOMPARE(widget.selection(), QRect(100, 50, 200, 200));
    QCOMPARE(widget.preview().size(), QSize(200, 200));
    widget.resize(300, 300);
    QCOMPARE(widget.imageRect(), QRect(0, 75, 300, 150));
    QCOMPARE(widget.selection(), QRect(75, 75, 150, 150));
}

void tst_HbFaceEditWidget::centredSquareFollowsResizes_data()
{
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QSize>("first");

    const QSize images[] = {{300, 150}, {2000, 400}, {150, 301}, {120, 80}, {401, 399}};
    // Before any layout, a few pixels, and a real size.
    const QSize firsts[] = {{0, 0}, {8, 8}, {10, 10}, {16, 16}, {16, 9}, {250, 180}};
    for (const QSize &image : images) {
        for (const QSize &first : firsts) {
            QTest::addRow("%dx%d image, %dx%d first", image.width(), image.height(), first.width(), first.height())
                << image << first;
        }
    }
}

// The square set with an image is the largest centred one after every
// resize, whatever size the widget had when the image came, and the crop
// announced with the image is that square's.
void tst_HbFaceEditWidget::centredSquareFollowsResizes()
{
    QFETCH(QSize, image);
    QFETCH(QSize, first);

    HbFaceEditWidget &widget = *showWidget(first);
    QCOMPARE(widget.size(), first);
    QImage announced; // the crop of the last previewChanged(), as a view publishes it
    int announcements = 0;
    connect(&widget, &HbFaceEditWidget::previewChanged, &widget, [&] {
        announced = widget.preview();
        ++announcements;
    });
    const QImage source = patterned(image);
    widget.setImage(source);
    QCOMPARE(announcements, 1);
    const int side = qMin(image.width(), image.height());
    const QRect centred((image.width() - side) / 2, (image.height() - side) / 2, side, side);
    const QImage expected = source.copy(centred);
    QVERIFY(announced == expected);

    // A real size, larger, smaller.
    for (const QSize &size : {QSize(300, 300), QSize(500, 400), QSize(160, 120)}) {
        widget.resize(size);
        QCOMPARE(widget.size(), size);
        // The image fitted, never enlarged, and centred.
        const double factor = qMin(1.0, qMin(double(size.width()) / image.width(),
                                             double(size.height()) / image.height()));
        const QSize shown(int(image.width() * factor), int(image.height() * factor));
        const QRect picture(QPoint((size.width() - shown.width()) / 2, (size.height() - shown.height()) / 2), shown);
        QCOMPARE(widget.imageRect(), picture);
        // The largest square of it, centred.
        const int square = qMin(shown.width(), shown.height());
        QCOMPARE(widget.selection(), QRect(picture.x() + (shown.width() - square) / 2,
                                           picture.y() + (shown.height() - square) / 2, square, square));
        // It stands for the crop announced, to within a shown pixel.
        const QRect selection = widget.selection().translated(-picture.topLeft());
        const double tolerance = 1 / factor + 1;
        QVERIFY2(qAbs(selection.x() / factor - centred.x()) <= tolerance
                     && qAbs(selection.y() / factor - centred.y()) <= tolerance
                     && qAbs(selection.width() / factor - centred.width()) <= tolerance,
                 qPrintable(QStringLiteral("%1x%2: square (%3, %4) side %5")
                                .arg(size.width()).arg(size.height())
                                .arg(selection.x()).arg(selection.y()).arg(selection.width())));
        QVERIFY(widget.preview() == expected);
    }
    // Resizes announce nothing: the crop did not change.
    QCOMPARE(announcements, 1);
    QVERIFY(announced == expected);
}

// The square the user moved keeps its place relative to the picture over
// resizes, also when the image came while the widget had a few pixels; a
// new image gives a centred square again.
void tst_HbFaceEditWidget::userSquareKeptAfterTinyStart()
{
    HbFaceEditWidget &widget = *showWidget(QSize(10, 10));
    QImage announced;
    connect(&widget, &HbFaceEditWidget::previewChanged, &widget, [&] { announced = widget.preview(); });
    const QImage source = patterned(QSize(300, 150));
    widget.setImage(source);
    widget.resize(300, 300);
    QCOMPARE(widget.selection(), QRect(75, 75, 150, 150));

    QTest::mousePress(&widget, Qt::LeftButton, {}, QPoint(150, 150));
    move(&widget, QPoint(110, 150), Qt::LeftButton);
    QTest::mouseRelease(&widget, Qt::LeftButton, {}, QPoint(110, 150));
    QCOMPARE(widget.selection(), QRect(35, 75, 150, 150));
    QVERIFY(announced == source.copy(35, 0, 150, 150));

    // Larger: the picture is not enlarged and the square stays on it.
    widget.resize(600, 500);
    QCOMPARE(widget.imageRect(), QRect(150, 175, 300, 150));
    QCOMPARE(widget.selection(), QRect(185, 175, 150, 150));
    QVERIFY(widget.preview() == announced);
    // Smaller: half the picture, half the square at half the place.
    widget.resize(150, 150);
    QCOMPARE(widget.imageRect(), QRect(0, 37, 150, 75));
    QCOMPARE(widget.selection(), QRect(17, 37, 75, 75));

    widget.setImage(source);
    QCOMPARE(widget.selection(), QRect(37, 37, 75, 75));
    widget.resize(300, 300);
    QCOMPARE(widget.selection(), QRect(75, 75, 150, 150));
    QVERIFY(announced == source.copy(75, 0, 150, 150));
}

void tst_HbFaceEditWidget::pressEndsWhenNotEditable_data()
{
    QTest::addColumn<bool>("releaseWhileOff");
    QTest::newRow("released while not editable") << true;
    QTest::newRow("editable off and on again") << false;
}

// A press that the widget stops being editable under ends with the release
// or with setEditable(false): once editable again, moving the mouse does not
// drag the square.
void tst_HbFaceEditWidget::pressEndsWhenNotEditable()
{
    QFETCH(bool, releaseWhileOff);
    HbFaceEditWidget &widget = *setUp();
    const QRect square(100, 50, 200, 200);
    QCOMPARE(widget.selection(), square);
    QTest::mousePress(&widget, Qt::LeftButton, {}, QPoint(200, 150));
    widget.setEditable(false);
    if (releaseWhileOff)
        QTest::mouseRelease(&widget, Qt::LeftButton, {}, QPoint(200, 150));
    widget.setEditable(true);
    move(&widget, QPoint(160, 150), releaseWhileOff ? Qt::NoButton : Qt::LeftButton);
    move(&widget, QPoint(150, 140), releaseWhileOff ? Qt::NoButton : Qt::LeftButton);
    QCOMPARE(widget.selection(), square);
    if (!releaseWhileOff)
        QTest::mouseRelease(&widget, Qt::LeftButton, {}, QPoint(150, 140));
    // Hovering shows again what a press would do.
    move(&widget, QPoint(200, 150), Qt::NoButton);
    QCOMPARE(widget.cursor().shape(), Qt::SizeAllCursor);
    QCOMPARE(widget.selection(), square);

    // A new press drags again.
    QTest::mousePress(&widget, Qt::LeftButton, {}, QPoint(200, 150));
    move(&widget, QPoint(180, 150), Qt::LeftButton);
    QTest::mouseRelease(&widget, Qt::LeftButton, {}, QPoint(180, 150));
    QCOMPARE(widget.selection(), square.translated(-20, 0));
}

// The frame's lines lie on the square's edges, where its handles are: left
// and top at x and y, right and bottom at x + side and y + side.
void tst_HbFaceEditWidget::frameOnTheEdges()
{
    HbFaceEditWidget &widget = *setUp();
    QCOMPARE(widget.selection(), QRect(100, 50, 200, 200));
    const QImage shot = widget.grab().toImage();
    const QColor frame(0, 102, 153);
    // Away from the handles, the circle and the thirds' lines.
    const struct
    {
        QPoint on, inside;
    } edges[] = {
        {{100, 80}, {101, 80}},  // left
        {{300, 80}, {299, 80}},  // right
        {{130, 50}, {130, 51}},  // top
        {{130, 250}, {130, 249}}, // bottom
    };
    for (const auto &edge : edges) {
        QCOMPARE(shot.pixelColor(edge.on), frame);
        QCOMPARE(shot.pixelColor(edge.inside), QColor(Qt::gray));
    }
}

void tst_HbFaceEditWidget::movePoint_data()
{
    QTest::addColumn<int>("point");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QRect>("square");

    // The square (20, 20) side 40 in the limits (0, 0) to (100, 80), with a
    // minimum side of 10.
    QTest::newRow("top-left out") << int(selectRect::TopLeft) << QPoint(-50, 5) << QRect(0, 0, 60, 60);
    QTest::newRow("top-left in past the minimum") << int(selectRect::TopLeft) << QPoint(90, 90)
                                                  << QRect(50, 50, 10, 10);
    QTest::newRow("top up") << int(selectRect::Top) << QPoint(0, 10) << QRect(20, 10, 50, 50);
    QTest::newRow("top up to the limit") << int(selectRect::Top) << QPoint(0, -100) << QRect(20, 0, 60, 60);
    QTest::newRow("top-right out") << int(selectRect::TopRight) << QPoint(200, 50) << QRect(20, 0, 60, 60);
    QTest::newRow("left out") << int(selectRect::Left) << QPoint(5, 0) << QRect(5, 20, 55, 55);
    QTest::newRow("left out to the limit") << int(selectRect::Left) << QPoint(-9, 0)
                                                    << QRect(0, 20, 60, 60);
    QTest::newRow("right out") << int(selectRect::Right) << QPoint(70, 0) << QRect(20, 20, 50, 50);
    QTest::newRow("right in past the minimum") << int(selectRect::Right) << QPoint(0, 0) << QRect(20, 20, 10, 10);
    QTest::newRow("bottom-left out") << int(selectRect::BottomLeft) << QPoint(0, 100) << QRect(0, 20, 60, 60);
    QTest::newRow("bottom down") << int(selectRect::Bottom) << QPoint(0, 75) << QRect(20, 20, 55, 55);
    QTest::newRow("bottom-right, the larger wins") << int(selectRect::BottomRight) << QPoint(50, 75)
                                                   << QRect(20, 20, 55, 55);
    QTest::newRow("centre does nothing") << int(selectRect::Centre) << QPoint(0, 0) << QRect(20, 20, 40, 40);
    QTest::newRow("no point does nothing") << int(selectRect::NoPoint) << QPoint(0, 0) << QRect(20, 20, 40, 40);
}

void tst_HbFaceEditWidget::movePoint()
{
    QFETCH(int, point);
    QFETCH(QPoint, to);
    QFETCH(QRect, square);

    selectRect rect;
    rect.setLimitRange(0, 0, 100, 80);
    rect.setMinSideLength(10);
    rect.setX(20);
    rect.setY(20);
    rect.resetSideLength(40);
    QCOMPARE(rect.rect(), QRect(20, 20, 40, 40));
    rect.movePoint(point, to.x(), to.y());
    QCOMPARE(rect.rect(), square);
}

QTEST_MAIN(tst_HbFaceEditWidget)
#include "tst_hbfaceeditwidget.moc"
