// Courseware list painting: the row geometry, and rows painted into images
// and probed by pixels (badges, frames, the progress disk, annotations kept
// inside their thumbnail), and the tooltips.
#include "cwarelistfixture.h"
#include "votestlog.h"

#include "lists/rctqcwarelistdata.h"
#include "lists/rctqcwarelistmodel.h"
#include "lists/rctqcwarelistview.h"
#include "lists/rctqcwarelistviewdelegate.h"

#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolTip>
#include <QtTest/QtTest>

// Paints single courseware rows into off-screen images and checks chosen pixels, beside checks of
// the row geometry and the tooltips. init() gives each test a fresh view; tests that need entries
// put them in with add(), and paintRow() then calls the delegate directly instead of grabbing the
// screen. Probe points come from the delegate's own rectangles, asked for a row at (0, 0), which
// is also the origin of the image. Those rectangles rest on sizes that itemSizeHint() brings up to
// date, so it has to run before rowRect() is used. cleanup() deletes the view and then counts
// leftover entries.
class tst_RCTQCWareListViewDelegate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void geometry_data();
    void geometry();
    void badge_data();
    void badge();
    void frame_data();
    void frame();
    void progress_data();
    void progress();
    void blankBoardAnnotations();
    void annotationsStayInsideThumbnail();
    void noSceneSizeNoAnnotations();
    void tooltips();

private:
    RCTQCWareListData *add(const QString &md5, const QString &type, int state, int flags = 0, int progress = 0);
    QImage paintRow(int row, QStyle::State extra = QStyle::State_None);
    QRect image() const { return m_view->listDelegate()->imageRect(rowRect()); }
    // The row sits at the origin whichever index is painted, so a point in it is also a pixel
    // position in the picture from paintRow(). itemHeight must already fit the current viewport.
    QRect rowRect() const { return QRect(0, 0, m_view->viewport()->width(), m_view->listDelegate()->itemHeight); }

    WexaTestKit *m_kit = nullptr;
    RCTQCWareListView *m_view = nullptr;
};

namespace {
// Pixels of an opaque colour, within a small tolerance for blending.
bool near(QRgb pixel, const QColor &colour, int tolerance = 6)
{
    // Channels are compared one by one and alpha is ignored: with tolerance 6, a grey of 130
    // matches 124 to 136 in red, green and blue. One channel out of range fails the match.
    return qAbs(qRed(pixel) - colour.red()) <= tolerance && qAbs(qGreen(pixel) - colour.green()) <= tolerance
           && qAbs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// Puts the pixel that was read into the failure message, since QVERIFY2 on its own reports only
// that the condition was false.
QString describe(QRgb pixel)
{
    return QStringLiteral("(%1, %2, %3)").arg(qRed(pixel)).arg(qGreen(pixel)).arg(qBlue(pixel));
}
} // namespace

void tst_RCTQCWareListViewDelegate::initTestCase()
{
    m_kit = new WexaTestKit;
}

void tst_RCTQCWareListViewDelegate::init()
{
    m_view = new RCTQCWareListView(nullptr);
    // PDF in capitals and txt count as documents here, yet badge_data() expects no badge for them:
    // being in this list is not enough to get one.
    m_view->setDocFmts({"pdf", "doc", "docx", "ppt", "pptx", "xls", "xlsx", "PDF", "txt"});
    m_view->setImgFmts({"png", "jpg"});
    m_view->setAudioFmts({"mp3"});
    m_view->setVideoFmts({"mp4"});
    m_view->resize(200, 600);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
    // The returned size is dropped. The call is made for the delegate's stored sizes, which
    // rowRect() and image() read.
    m_view->listDelegate()->itemSizeHint();
}

void tst_RCTQCWareListViewDelegate::cleanup()
{
    delete m_view;
    m_view = nullptr;
    // With the view gone nothing should still hold an entry, so a reference kept by mistake shows
    // up at the test that caused it.
    QCOMPARE(WEXAObject::liveCount("RCTQCWareListData"), 0);
}

// The list takes its own references while adding, so the one from makeEntry() is given back at
// once. The returned pointer is borrowed: use it only while the entry is in the list, and do not
// release it.
RCTQCWareListData *tst_RCTQCWareListViewDelegate::add(const QString &md5, const QString &type, int state,
                                                      int flags, int progress)
{
    RCTQCWareListData *entry = makeEntry(md5, QString(), 0, type, state, flags, progress);
    m_view->addCourseWare(entry);
    entry->release();
    return entry;
}

// Paints one row on its own, with extra adding states such as State_MouseOver. Painting a hovered
// row also updates the delegate's hoverDeleteItem, which tooltips() relies on.
QImage tst_RCTQCWareListViewDelegate::paintRow(int row, QStyle::State extra)
{
    RCTQCWareListViewDelegate *delegate = m_view->listDelegate();
    delegate->itemSizeHint();
    QImage picture(rowRect().size(), QImage::Format_ARGB32);
    // A new QImage has undefined pixels. On white, a spot the delegate leaves alone reads as
    // white, and translucent colours blend to a known value.
    picture.fill(Qt::white);
    QPainter painter(&picture);
    QStyleOptionViewItem option;
    option.initFrom(m_view);
    // initFrom() fills in the whole view's rectangle and its live state, which can include focus
    // or hover. Both are replaced, so the picture does not depend on where the pointer happens to
    // be.
    option.rect = rowRect();
    option.state = QStyle::State_Enabled | extra;
    delegate->paint(&painter, option, m_view->listModel()->index(row, 0));
    return picture;
}

void tst_RCTQCWareListViewDelegate::geometry_data()
{
    QTest::addColumn<int>("listWidth");
    QTest::addColumn<int>("viewportWidth");
    QTest::addColumn<int>("itemWidth");
    QTest::addColumn<int>("thumbHeight");
    QTest::addColumn<int>("itemHeight");
    QTest::addColumn<int>("thumbTop");
    // The numbers hang together: 85 - 8 gives the item width 77, three quarters of that cut to a
    // whole number is the thumbnail height 57, and 57 + 2 * 13 + 28 is the row height 111.
    QTest::newRow("100 / 85") << 100 << 85 << 77 << 57 << 111 << 13;
    // Here 55 - 8 would be 47, but 64 is expected: a narrow list does not shrink its items to fit.
    // The height still adds up as 48 + 2 * 6 + 28 = 88.
    QTest::newRow("narrow") << 70 << 55 << 64 << 48 << 88 << 6;
    QTest::newRow("no scroll bar") << 208 << 208 << 200 << 150 << 192 << 7;
}

void tst_RCTQCWareListViewDelegate::geometry()
{
    QFETCH(int, listWidth);
    QFETCH(int, viewportWidth);
    // The scroll bar takes up the difference between the two widths, 100 - 85 = 15 pixels in the
    // first row. Forcing it on or off keeps the viewport width independent of how many rows there
    // are.
    m_view->setStyleSheet(QStringLiteral("QScrollBar:vertical { width: %1px; }").arg(listWidth - viewportWidth));
    m_view->setVerticalScrollBarPolicy(listWidth == viewportWidth ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
    m_view->resize(listWidth, 300);
    // The new width arrives through layout events, and itemSizeHint() works from the viewport, so
    // wait before asking for sizes.
    QTRY_COMPARE(m_view->viewport()->width(), viewportWidth);
    RCTQCWareListViewDelegate *delegate = m_view->listDelegate();
    const QSize hint = delegate->itemSizeHint();
    QCOMPARE(hint, QSize(delegate->itemWidth, delegate->itemHeight));
    QTEST(delegate->itemWidth, "itemWidth");
    QTEST(delegate->thumbHeight, "thumbHeight");
    QTEST(delegate->itemHeight, "itemHeight");
    QTEST(delegate->thumbTop, "thumbTop");
    const QRect row(0, 0, viewportWidth, delegate->itemHeight);
    QCOMPARE(delegate->delRect(row).size(), QSize(16, 16));
    // The delete button sticks out of the thumbnail by 4 pixels at the top left corner.
    QCOMPARE(delegate->delRect(row).topLeft(), delegate->imageRect(row).topLeft() - QPoint(4, 4));
    QCOMPARE(delegate->textRect(row).height(), delegate->thumbTop + 28);
    QCOMPARE(delegate->badgeRect(row).size(), QSize(28, 14));
}

void tst_RCTQCWareListViewDelegate::badge_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QColor>("colour"); // invalid: no badge
    QTest::newRow("pdf") << "pdf" << QColor(252, 92, 94);
    QTest::newRow("docx") << "docx" << QColor(81, 153, 252);
    QTest::newRow("ppt") << "ppt" << QColor(253, 151, 77);
    QTest::newRow("xlsx") << "xlsx" << QColor(102, 194, 50);
    QTest::newRow("other document") << "txt" << QColor();
    QTest::newRow("PDF in capitals") << "PDF" << QColor();
    QTest::newRow("image") << "png" << QColor(253, 119, 75);
    QTest::newRow("audio") << "mp3" << QColor(130, 134, 238);
    QTest::newRow("video") << "mp4" << QColor(130, 134, 238);
    QTest::newRow("unknown") << "zip" << QColor();
}

void tst_RCTQCWareListViewDelegate::badge()
{
    QFETCH(QString, type);
    QFETCH(QColor, colour);
    add(QStringLiteral("m"), type, 2);
    const QImage row = paintRow(0);
    const QRect badge = m_view->listDelegate()->badgeRect(rowRect());
    const QRgb probe = row.pixel(badge.left() + 1, badge.top() + 1);
    if (colour.isValid())
        QVERIFY2(near(probe, colour), qPrintable(describe(probe)));
    else
        QVERIFY2(near(probe, Qt::white), qPrintable(describe(probe))); // the scene colour
}

void tst_RCTQCWareListViewDelegate::frame_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("active");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("plain") << 2 << false << QColor(130, 130, 130);
    QTest::newRow("active") << 2 << true << QColor(48, 163, 216);
    QTest::newRow("failed") << 3 << false << QColor(221, 19, 3);
    QTest::newRow("failed wins over active") << 3 << true << QColor(221, 19, 3);
}

void tst_RCTQCWareListViewDelegate::frame()
{
    QFETCH(int, state);
    QFETCH(bool, active);
    QFETCH(QColor, colour);
    add(QStringLiteral("m"), QString(), state);
    if (active)
        m_view->setActiveCourseWare(QStringLiteral("m"));
    const QImage row = paintRow(0);
    // The frame is the outermost column of the thumbnail; half way down, the probe stays away from
    // the corners.
    const QRgb edge = row.pixel(image().left(), image().center().y());
    QVERIFY2(near(edge, colour), qPrintable(describe(edge)));
    // The title is written in the frame's colour too: some pixel of it.
    const QRect text = m_view->listDelegate()->textRect(rowRect());
    bool found = false;
    // Smoothed glyph edges blend with the background, so one pixel within 40 per channel is
    // enough; for the grey 130 that means 90 to 170. Both loops stop at the first match.
    for (int y = text.top() + 2; y <= text.bottom() && !found; ++y) {
        for (int x = text.left(); x <= text.right() && !found; ++x)
            found = near(row.pixel(x, y), colour, 40);
    }
    QVERIFY(found);
}

void tst_RCTQCWareListViewDelegate::progress_data()
{
    QTest::addColumn<int>("progress");
    QTest::addColumn<bool>("leftDark");
    QTest::addColumn<bool>("rightDark");
    QTest::newRow("0") << 0 << true << true;
    // Half way, the right side is already clear and the left still veiled, which fixes the order
    // in which the disk empties.
    QTest::newRow("50") << 50 << true << false;
    QTest::newRow("100") << 100 << false << false;
}

void tst_RCTQCWareListViewDelegate::progress()
{
    QFETCH(int, progress);
    QFETCH(bool, leftDark);
    QFETCH(bool, rightDark);
    add(QStringLiteral("m"), QString(), 1, 0, progress);
    const QImage row = paintRow(0);
    const RCTQCWareListViewDelegate *delegate = m_view->listDelegate();
    const int h = delegate->thumbHeight;
    // The clear window is a square of side h - 16, centred across the thumbnail. With itemWidth 77
    // and h 57 it starts (77 + 16 - 57) / 2 = 18 pixels in, its radius is 20 and its centre lies
    // 38 pixels from the left. The probes then sit 8 pixels to either side of the centre, well off
    // the vertical line that divides the halves at 50.
    const int windowLeft = image().left() + (delegate->itemWidth + 16 - h) / 2;
    const int radius = (h - 16) / 2;
    const QPoint centre(windowLeft + radius, image().top() + 8 + radius);
    const int quarter = (h - 22) / 4;
    // 255 - 120 leaves 135 in each channel.
    const QColor veiled(135, 135, 135); // black at alpha 120 over white
    auto dark = [&](const QPoint &p) { return near(row.pixel(p), veiled, 10); };
    auto clear = [&](const QPoint &p) { return near(row.pixel(p), Qt::white); };
    QCOMPARE(dark(centre - QPoint(quarter, 0)), leftDark);
    QCOMPARE(dark(centre + QPoint(quarter, 0)), rightDark);
    QVERIFY(clear(centre + QPoint(radius - 2, 0)));        // the clear ring
    QVERIFY(dark(image().topLeft() + QPoint(3, 3)));        // outside the window
    // Not being dark would also hold for some third colour, so a finished left half is checked for
    // white as well.
    if (!leftDark)
        QVERIFY(clear(centre - QPoint(quarter, 0)));
}

void tst_RCTQCWareListViewDelegate::blankBoardAnnotations()
{
    m_view->setHSceneSize(QSize(400, 300));
    RCTQCWareListData *entry = add(QString(), QString(), 2);
    entry->setAnnotations(QVariantList{rectRecord(1, 1, 100, 75, 200, 150)});
    const QImage row = paintRow(0);
    // The scene covers the picture: its outline runs through the middle half.
    const QRect picture = image();
    // The record's left edge is at 100 of 400 scene units, a quarter of the width, and its height
    // from 75 to 225 includes the middle line at 150. A few pixels to each side are tried because
    // scaling and pen width can shift the line.
    const QPoint edge(picture.left() + picture.width() / 4, picture.center().y());
    bool red = false;
    for (int dx = -4; dx <= 4 && !red; ++dx)
        red = near(row.pixel(edge + QPoint(dx, 0)), Qt::red, 40);
    QVERIFY(red);
}

// Strokes the board drew beside the page stay off the title and the rows
// around the thumbnail.
void tst_RCTQCWareListViewDelegate::annotationsStayInsideThumbnail()
{
    m_view->setHSceneSize(QSize(400, 300));
    // State 2 matters: the failed colour (221, 19, 3) lies within 60 of pure red in each channel,
    // so a failed row's title would be taken for a stray stroke.
    RCTQCWareListData *entry = add(QString(), QString(), 2);
    // The outline runs from -200 to 600 across and from -200 to 500 down, beyond the 400 by 300
    // scene on all four sides.
    entry->setAnnotations(QVariantList{rectRecord(1, 1, -200, -200, 800, 700)});
    const QImage row = paintRow(0);
    for (int y = 0; y < row.height(); ++y) {
        for (int x = 0; x < row.width(); ++x) {
            if (!image().contains(x, y))
                QVERIFY2(!near(row.pixel(x, y), Qt::red, 60), qPrintable(QStringLiteral("%1, %2").arg(x).arg(y)));
        }
    }
}

void tst_RCTQCWareListViewDelegate::noSceneSizeNoAnnotations()
{
    RCTQCWareListData *entry = add(QString(), QString(), 2);
    entry->setAnnotations(QVariantList{rectRecord(1, 1, 0, 0, 400, 300)});
    const QImage row = paintRow(0);
    // The outermost pixels are skipped because the frame is drawn there. QRect::bottom() and
    // right() are the last pixels inside, so the strict comparison leaves them out.
    for (int y = image().top() + 1; y < image().bottom(); ++y) {
        for (int x = image().left() + 1; x < image().right(); ++x)
            QVERIFY(near(row.pixel(x, y), Qt::white));
    }
}

void tst_RCTQCWareListViewDelegate::tooltips()
{
    // The last argument sets the flags: 1 lets a be deleted, 0 does not let b.
    add(QStringLiteral("a"), QString(), 2, 1);
    add(QStringLiteral("b"), QString(), 2, 0);
    RCTQCWareListViewDelegate *delegate = m_view->listDelegate();
    paintRow(0, QStyle::State_MouseOver); // shows a's delete button
    QCOMPARE(delegate->hoverDeleteItem, m_view->listModel()->courseWareAtRow(0));

    QStyleOptionViewItem option;
    option.rect = rowRect();
    const QPoint onDelete = delegate->delRect(option.rect).center();
    QHelpEvent del(QEvent::ToolTip, onDelete, m_view->viewport()->mapToGlobal(onDelete));
    // The answer for the button depends on the hover paint above as well as on the position, so
    // the row has to be painted first.
    QVERIFY(delegate->helpEvent(&del, m_view, option, m_view->listModel()->index(0, 0)));
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("Delete"));

    const QPoint onTitle = delegate->textRect(option.rect).center();
    QHelpEvent title(QEvent::ToolTip, onTitle, m_view->viewport()->mapToGlobal(onTitle));
    QVERIFY(delegate->helpEvent(&title, m_view, option, m_view->listModel()->index(0, 0)));
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("title a"));

    // b cannot be deleted: over its button place only the title would answer.
    paintRow(1, QStyle::State_MouseOver);
    QHelpEvent none(QEvent::ToolTip, onDelete, m_view->viewport()->mapToGlobal(onDelete));
    // The option still holds the rectangle at the origin, so the same point is over the button
    // place of row 1 too.
    QVERIFY(!delegate->helpEvent(&none, m_view, option, m_view->listModel()->index(1, 0)));
}

// The private slots run as tests, with the _data slots feeding them rows. The moc file is included
// below because a Q_OBJECT class defined in a .cpp needs its generated code in the same unit.
QTEST_MAIN(tst_RCTQCWareListViewDelegate)
#include "tst_rctqcwarelistviewdelegate.moc"
