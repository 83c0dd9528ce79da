/*
 * Lets the user pick a rectangle of a frozen picture of the whole desktop and returns it as an
 * image or saves it to a file. takeScreenShot blocks in a local event loop while start grabs the
 * desktop, collects the window and screen rectangles to snap to and shows the overlay. The mouse
 * handlers then turn a click on a snapped rectangle or a drag into a selection, which later drags
 * move or resize. finish and save both cut the picture through takeImage before they close the
 * overlay, and the closed signal ends the waiting loop. All geometry after start is in overlay
 * coordinates.
 */
#include "whiteboard/screenshot/qscreenshot.h"

#include "core/kit/voguikit.h"
#include "core/services/rctqsysutils.h"
#include "whiteboard/screenshot/qscreenshotgeometry.h"
#include "whiteboard/screenshot/qsstoolbar.h"
#include "whiteboard/qwhiteboard.h"
#include "whiteboard/wbtags.h"

#include <wexalog.h>
#include <wexautils.h>

#include <QtCore/QDateTime>
#include <QtCore/QEventLoop>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QRegion>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDesktopWidget>
#include <QtWidgets/QFileDialog>

namespace G = QScreenShotGeometry;

namespace {
// Not owned and shared by all overlays. start copies the desktop while it runs, so the object must
// live until then; null brings back the real grab.
const QScreenShotDesktop *testDesktop = nullptr; // GUI thread only
QScreenShot::SaveDialog testSaveDialog = nullptr; // GUI thread only
const QColor FrameColour(0, 174, 255, 255);
// Alpha 192 of 255 leaves about a quarter of the desktop's brightness showing through.
const QColor ShadowColour(0, 0, 0, 192);
} // namespace

// Owned by the overlay, GUI thread. The overlay paints through a private
// board that covers it and has the overlay as its draw delegate: the board
// caches its background layer (the frozen desktop), so a repaint draws the
// foreground (dimming, frame, handles, label) over a copy of that cache, and
// a change repaints only the area whose foreground changed. The tool bar and
// magnifier are the board's children.
class QScreenShotPrivate
{
public:
    explicit QScreenShotPrivate(QScreenShot *q) : owner(q) {}

    QPoint pos(QMouseEvent *event) const { return event->localPos().toPoint(); }
    QSize overlay() const { return owner->size(); }
    void updateDraw();
    QRect frameRect() const;
    QRegion foregroundArea() const;
    void updateCursor(int zone);
    void updateToolBarPos();
    void magnify(const QPoint &p);
    // The index is checked against the list, so -1 or a stale index gives a null rectangle.
    QRect hoverRect() const { return hover >= 0 && hover < snapList.size() ? snapList.at(hover) : QRect(); }
    void drawShadow(QPainter *painter, const QRect &r);

    QScreenShot *owner;
    bool started = false;
    QPointer<QWhiteBoard> board;
    // Where the foreground was last drawn, in overlay coordinates.
    QRegion painted;
    QPointer<QSSToolBar> toolBar;
    QPointer<QMousePixel> magnifier;
    int hover = -1; // index into the snap list, -1 for none
    // 0 while the first selection is being made, 1 once a release has left a valid one. Nothing
    // sets it back to 0, so from then on the selection can be moved or resized but not drawn anew.
    int state = 0;
    int pressZone = 0;
    bool pressed = false;
    // Set as soon as a drag begins, thus earlier than state, which waits for the release. It
    // switches the foreground to the frame with handles.
    bool selectionMade = false;
    // True while takeImage draws, so that drawForeground leaves dimming, frame and label out of
    // the picture.
    bool rendering = false;
    bool firstPaintPending = false;
    int screenCount = 0;
    QRect selection;
    QRect selectionAtPress;
    QPoint pressPos;
    QString defaultPath;
    QPixmap picture;
    // Filled by finish alone; after a save it stays null and outcome and savedPath tell what
    // happened.
    QImage result;
    QList<QRect> snapList;
    QScreenShot::Outcome outcome = QScreenShot::Cancelled;
    QString savedPath;
};

// The frame the foreground draws for the hover rectangle or the selection.
QRect QScreenShotPrivate::frameRect() const
{
    return G::cutToOverlay(hover >= 0 ? hoverRect() : selection, overlay());
}

// What the foreground draws beyond the dimming: the frame with its handles
// (6 pixels wide about the edge) and the size label. Outside every frame
// the dimming is the same whatever the frame, so a change of frame changes
// only the old and the new area.
QRegion QScreenShotPrivate::foregroundArea() const
{
    const QRect r = frameRect();
    if (!selectionMade && hover < 0 && !r.isValid())
        return QRegion();
    // The handles' 6 pixel pen reaches 3 pixels to each side of the edge, so a margin of 4 covers
    // it. A wider pen in drawForeground needs a wider margin here, or old handles stay on the
    // screen.
    QRegion area(r.normalized().adjusted(-4, -4, 4, 4));
    return area.united(G::labelRect(r).adjusted(-1, -1, 1, 1));
}

// Each change of the hover rectangle or the selection: only the foreground
// layer changes, over the old and the new area.
void QScreenShotPrivate::updateDraw()
{
    const QRegion now = foregroundArea();
    const QRegion dirty = painted.united(now);
    painted = now;
    if (board && !dirty.isEmpty())
        board->viewport()->update(dirty);
}

void QScreenShotPrivate::updateCursor(int zone)
{
    // Indexed by the zone numbers of G::hitTest, so the order of the entries must follow them.
    // Zone 0, outside the selection, has the plain arrow, as has a number out of range.
    static const Qt::CursorShape shapes[] = {Qt::ArrowCursor,    Qt::SizeVerCursor,   Qt::SizeHorCursor,
                                             Qt::SizeVerCursor,  Qt::SizeHorCursor,   Qt::SizeFDiagCursor,
                                             Qt::SizeBDiagCursor, Qt::SizeBDiagCursor, Qt::SizeFDiagCursor,
                                             Qt::SizeAllCursor};
    owner->setCursor(zone >= 0 && zone <= 9 ? shapes[zone] : Qt::ArrowCursor);
}

void QScreenShotPrivate::updateToolBarPos()
{
    if (toolBar)
        toolBar->setGeometry(G::toolBarRect(selection, toolBar->size(), overlay()));
}

void QScreenShotPrivate::magnify(const QPoint &p)
{
    if (!magnifier)
        return;
    const QRect source = G::magnifierSource(p, picture.size());
    // The white fill shows wherever the source area is cut off at the picture's edge. The 22x18
    // pixels are enlarged five times to 110x90, and the fast transformation keeps each one a sharp
    // square.
    QPixmap small(22, 18);
    small.fill(Qt::white);
    if (source.isValid()) {
        QPainter painter(&small);
        painter.drawPixmap(G::magnifierOffset(p, source), picture, source);
    }
    magnifier->setPosPixel(p.x(), p.y(),
                           small.scaled(110, 90, Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

void QScreenShotPrivate::drawShadow(QPainter *painter, const QRect &r)
{
    for (const QRect &s : G::shadowRects(r, overlay())) {
        if (s.isValid())
            painter->fillRect(s, ShadowColour);
    }
}

QScreenShot::QScreenShot(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint)
    , WEXAObject("QScreenShot")
    , d(new QScreenShotPrivate(this))
{
    // Nothing else of the application takes input while the user selects.
    setWindowModality(Qt::ApplicationModal);
    setAttribute(Qt::WA_MacNoShadow);
    setAttribute(Qt::WA_MouseTracking);
    // The snap rectangle and the cursor shape follow the pointer with no button down, which needs
    // move events without a press.
    setMouseTracking(true);
}

QScreenShot::~QScreenShot() { delete d; }

QImage QScreenShot::takeScreenShot(QWidget *parent, const QString &defaultPath, int delayMs,
                                   Outcome *outcome, QString *savedPath)
{
    // Set first, so a failed start reports Cancelled along with the null image.
    if (outcome)
        *outcome = Cancelled;
    // The caller's window may be deleted while the delay runs.
    QPointer<QWidget> guardedParent(parent);
    QEventLoop loop;
    if (delayMs > 0) {
        QTimer::singleShot(delayMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    QScreenShot shot;
    if (!shot.start(guardedParent, defaultPath))
        return QImage();
    // quit only marks the loop as finished; exec returns after the handler that closed the overlay
    // has unwound. save closes the overlay before its file dialog, so the outcome and path read
    // below are still the final ones.
    connect(&shot, &QScreenShot::closed, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    loop.exec();
    if (outcome)
        *outcome = shot.outcome();
    if (savedPath)
        *savedPath = shot.savedPath();
    return shot.image();
}

bool QScreenShot::start(QWidget *parent, const QString &defaultPath)
{
    // An overlay serves one capture: started is never reset. It is set late, so a start that
    // failed for want of a screen or picture may be tried again.
    if (d->started)
        return false;
    QScreen *screen = ZUDGetWidgetScreen(parent);
    if (!screen) {
        wexa_warning(VoTag::ScreenShot, "takeScreenShot no screen!!!");
        return false;
    }
    QScreenShotDesktop desktop;
    if (testDesktop) {
        desktop = *testDesktop;
    } else {
        desktop.virtualGeometry = screen->virtualGeometry();
        const QRect &g = desktop.virtualGeometry;
        desktop.picture = screen->grabWindow(QApplication::desktop()->winId(), g.x(), g.y(), g.width(), g.height());
        const QList<QScreen *> siblings = screen->virtualSiblings();
        for (QScreen *s : siblings)
            desktop.screens.append(s->geometry());
    }
    const QRect v = desktop.virtualGeometry;
    QPixmap picture = desktop.picture;
    if (picture.isNull()) {
        wexa_warning(VoTag::ScreenShot, "takeScreenShot grab failed!!!");
        return false;
    }
    // Windows and screens report desktop coordinates; the overlay's (0, 0)
    // is the virtual desktop's top-left corner, which is not the origin when
    // a monitor stands left of or above the primary one.
    QList<QRect> desktopRects = getTopLevelWindowRects();
    // Windows come first and screens last, and G::snapIndex gets the list together with
    // screenCount. Keep order and count in step; without screens the virtual desktop stands in as
    // the single one.
    desktopRects += desktop.screens;
    if (desktop.screens.isEmpty())
        desktopRects.append(v);
    d->screenCount = desktop.screens.isEmpty() ? 1 : desktop.screens.size();
    // With a monitor to the left that puts the desktop's corner at (-1920, 0), a window at desktop
    // x -1820 lies at overlay x 100.
    d->snapList = G::toOverlay(desktopRects, v.topLeft());
    // The grab can have more pixels than the desktop has units: 3840x2160 for a 1920x1080 desktop
    // is reduced to 1920x1080. Other proportions are fitted inside the desktop's size, not
    // stretched.
    if (picture.size() != v.size()) {
        wexa_debug(VoTag::ScreenShot, "scale to screen size: %dx%d, %dx%d", picture.width(), picture.height(), v.width(),
                   v.height());
        picture = picture.scaled(v.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    d->defaultPath = defaultPath;
    d->picture = picture;
    d->started = true;
    d->board = new QWhiteBoard(this, false, this);
    d->board->setEventDispatch(nullptr);
    d->board->setDrawDelegate(this);
    d->board->setAutoSceneSize(true);
    d->board->setGeometry(rect());
    // The pointer shows the overlay's cursor (the hit zone's shape).
    d->board->viewport()->unsetCursor();
    d->board->show();
    d->toolBar = new QSSToolBar(this, d->board);
    d->toolBar->hide();
    d->magnifier = new QMousePixel(d->board);
    d->magnifier->hide();
    showMaximized();
    d->firstPaintPending = true;
    // Places the overlay at full size up and left of the desktop, sharing one pixel with it, until
    // the first background paint is done. For a desktop from (0, 0) to (1919, 1079) it spans
    // (-1919, -1079) to (0, 0); updatePos then moves it into place.
    setGeometry(QRect(QPoint(2 * v.left() - v.right(), 2 * v.top() - v.bottom()), v.topLeft()));
    activateWindow();
    return true;
}

void QScreenShot::setDesktopForTest(const QScreenShotDesktop *desktop) { testDesktop = desktop; }
void QScreenShot::setSaveDialogForTest(SaveDialog dialog) { testSaveDialog = dialog; }

QImage QScreenShot::image() const { return d->result; }
QScreenShot::Outcome QScreenShot::outcome() const { return d->outcome; }
QString QScreenShot::savedPath() const { return d->savedPath; }
QRect QScreenShot::selection() const { return d->selection; }
int QScreenShot::state() const { return d->state; }

QImage QScreenShot::takeImage()
{
    QImage all(size(), QImage::Format_ARGB32);
    all.fill(Qt::transparent);
    if (d->started) {
        QPainter painter(&all);
        d->rendering = true;
        drawBackground(&painter, QRectF(rect()));
        drawForeground(&painter, QRectF(rect()));
        d->rendering = false;
    }
    // A null selection means nothing was pressed or dragged yet, and the whole overlay is the
    // picture. A selection without width or height gives a null image, which the callers treat as
    // a failure.
    if (d->selection.isNull())
        return all;
    if (d->selection.width() <= 0 || d->selection.height() <= 0)
        return QImage();
    return all.copy(d->selection);
}

void QScreenShot::drawBackground(QPainter *painter, const QRectF &)
{
    painter->drawPixmap(0, 0, d->picture);
    if (d->firstPaintPending) {
        d->firstPaintPending = false;
        // Queued, so that the window is moved after this paint has returned. The flag is cleared
        // first because a second updatePos would push the overlay one desktop further.
        QMetaObject::invokeMethod(this, &QScreenShot::updatePos, Qt::QueuedConnection);
    }
}

void QScreenShot::drawForeground(QPainter *painter, const QRectF &)
{
    if (d->rendering)
        return;
    // Sharp frame and handles, as the dimming's edges are.
    painter->setRenderHint(QPainter::Antialiasing, false);
    const QSize overlay = size();
    const QPen framePen(FrameColour, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    QRect r;
    if (d->hover >= 0) {
        r = G::cutToOverlay(d->hoverRect(), overlay);
        d->drawShadow(painter, r);
        painter->setPen(framePen);
        painter->drawRect(QRect(QPoint(r.left() + 1, r.top() + 1), QPoint(r.right() - 2, r.bottom() - 2)));
    } else if (d->selectionMade) {
        r = G::cutToOverlay(d->selection, overlay);
        d->drawShadow(painter, r);
        painter->setPen(framePen);
        // drawRect puts the far lines at left plus width, so these corners keep the 2 pixel pen
        // inside the rectangle. For 0 to 99 the lines lie at 1 and 99 and cover pixels 0-1 and
        // 98-99.
        painter->drawRect(QRect(QPoint(r.left() + 1, r.top() + 1), QPoint(r.right() - 1, r.bottom() - 1)));
        painter->setPen(QPen(FrameColour, 6, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        const int mx = (r.left() + r.right()) / 2, my = (r.top() + r.bottom()) / 2;
        const QPoint points[] = {r.topLeft(), r.bottomLeft(), r.topRight(), r.bottomRight(),
                                 QPoint(mx, r.top()), QPoint(mx, r.bottom()), QPoint(r.left(), my),
                                 QPoint(r.right(), my)};
        painter->drawPoints(points, 8);
    } else {
        r = G::cutToOverlay(d->selection, overlay);
        d->drawShadow(painter, r);
    }
    // No label without a rectangle to measure, for instance while the pointer is over nothing to
    // snap to.
    if (!d->selectionMade && !r.isValid())
        return;
    const QRect label = G::labelRect(r);
    painter->fillRect(label, ShadowColour);
    painter->setPen(Qt::white);
    QFont f = font();
    f.setPixelSize(12);
    painter->setFont(f);
    painter->drawText(label, Qt::AlignCenter, G::labelText(r));
}

// Mirrors the geometry about its bottom right corner, undoing the shift made in start: (-1919,
// -1079) to (0, 0) becomes (0, 0) to (1919, 1079). It relies on that geometry and must run just
// once.
void QScreenShot::updatePos()
{
    const QRect g = geometry();
    setGeometry(QRect(QPoint(g.right(), g.bottom()), QPoint(2 * g.right() - g.left(), 2 * g.bottom() - g.top())));
}

void QScreenShot::mousePressEvent(QMouseEvent *event)
{
    const QPoint p = d->pos(event);
    if (d->state == 1) {
        d->pressZone = G::hitTest(d->selection, p);
        d->updateCursor(d->pressZone);
        // A press outside the selection starts no drag; pressed stays false and moves go on
        // updating the cursor.
        if (d->pressZone != 0) {
            d->pressed = true;
            d->pressPos = p;
            d->selectionAtPress = d->selection;
        }
    } else {
        d->pressed = true;
        d->selectionMade = false;
        d->pressPos = p;
        // The hovered rectangle becomes the selection at once, but hover is kept: a release
        // without a move confirms it, while a move replaces it with a rubber band.
        d->selection = d->hover >= 0 ? G::cutToOverlay(d->hoverRect(), size()) : QRect();
        d->updateDraw();
    }
    QWidget::mousePressEvent(event);
}

void QScreenShot::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint p = d->pos(event);
    if (d->state == 1) {
        if (!d->pressed) {
            d->updateCursor(G::hitTest(d->selection, p));
        } else {
            if (d->pressZone != G::Inside) {
                d->magnify(p);
                if (d->magnifier)
                    d->magnifier->show();
                if (d->toolBar)
                    d->toolBar->hide();
            }
            // Worked out from the rectangle and point saved at the press, not from the previous
            // move, so limits applied on the way do not add up.
            d->selection = G::dragSelection(d->pressZone, d->selectionAtPress, d->pressPos, p, size());
            d->updateDraw();
        }
    } else {
        d->magnify(p);
        if (d->magnifier)
            d->magnifier->show();
        if (d->toolBar)
            d->toolBar->hide();
        if (!d->pressed) {
            const int r = G::snapIndex(d->snapList, d->screenCount, p, size());
            if (r != d->hover) {
                d->hover = r;
                d->updateDraw();
            }
        } else {
            d->selection = G::rubberBand(d->pressPos, p, size());
            d->hover = -1;
            d->selectionMade = true;
            d->updateDraw();
        }
    }
    // During a resize the bar is hidden and the release places it; when the whole selection is
    // moved it stays visible and follows.
    if (d->toolBar && d->toolBar->isVisible())
        d->updateToolBarPos();
    QWidget::mouseMoveEvent(event);
}

void QScreenShot::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint p = d->pos(event);
    if (d->state == 1) {
        d->pressZone = 0;
        d->pressed = false;
        if (d->magnifier)
            d->magnifier->hide();
        d->updateToolBarPos();
        if (d->toolBar)
            d->toolBar->show();
        d->updateCursor(G::hitTest(d->selection, p));
    } else {
        d->pressed = false;
        if (d->hover >= 0) {
            d->selection = G::cutToOverlay(d->hoverRect(), size());
            d->selectionMade = true;
            d->hover = -1;
        }
        // A drag that encloses nothing leaves state at 0, and the user can simply try again.
        if (d->selection.isValid()) {
            d->state = 1;
            if (d->magnifier)
                d->magnifier->hide();
            d->updateToolBarPos();
            if (d->toolBar)
                d->toolBar->show();
        }
        d->updateDraw();
    }
    QWidget::mouseReleaseEvent(event);
}

void QScreenShot::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The first click of a double click has already selected the hovered rectangle and set state
    // to 1, so double-clicking a window captures it in one go.
    if (d->state == 1)
        finish();
    QWidget::mouseDoubleClickEvent(event);
}

void QScreenShot::keyPressEvent(QKeyEvent *event)
{
    // Works in either state: before any press the selection is null and the whole desktop is
    // saved. Return needs a finished selection.
    if (event->matches(QKeySequence::Save)) {
        save();
        return;
    }
    if (event->key() == Qt::Key_Escape)
        close();
    else if (event->key() == Qt::Key_Return && d->state == 1)
        finish();
    QWidget::keyPressEvent(event);
}

// The board always covers the overlay.
void QScreenShot::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (d->board)
        d->board->setGeometry(rect());
}

void QScreenShot::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // Every way out, be it Escape, cancel, finish, save or the window system, passes here, and
    // takeScreenShot waits for this signal.
    emit closed();
}

void QScreenShot::showEvent(QShowEvent *event)
{
    ZUDMacSetWidgetTopMost(this);
    QWidget::showEvent(event);
}

void QScreenShot::cancel() { close(); }

void QScreenShot::finish()
{
    d->result = takeImage();
    // An empty image keeps the overlay open and the outcome unchanged, so the user can correct the
    // selection.
    if (d->result.isNull()) {
        wexa_warning(VoTag::ScreenShot, "take image empty!!!");
        return;
    }
    d->outcome = Finished;
    close();
}

void QScreenShot::save()
{
    const QString caption = tr("Save As");
    // The path and the 14 digit time are joined without a separator, so a directory must be passed
    // with its trailing slash: "/tmp/" gives "/tmp/" plus digits plus ".png".
    const QString name = d->defaultPath + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")) + QLatin1String(".png");
    // Rendered before the overlay closes: its size is the picture's.
    const QImage image = takeImage();
    d->outcome = Cancelled;
    // The overlay is application modal and stays on top, so it has to go before the file dialog
    // appears. Leaving the dialog without a name keeps the outcome at Cancelled.
    close();
    const QString filter = QStringLiteral("Images (*.png *.bmp *.jpeg *.jpg *.gif)");
    const QString chosen = testSaveDialog ? testSaveDialog(caption, name, filter)
                                          : QFileDialog::getSaveFileName(nullptr, caption, name, filter);
    if (chosen.isEmpty())
        return;
    if (image.isNull()) {
        wexa_warning(VoTag::ScreenShot, "take image empty!!!");
        d->outcome = SaveFailed;
        return;
    }
    QString reason;
    if (!wexa_save_image(image, chosen, nullptr, -1, &reason)) {
        wexa_warning(VoTag::ScreenShot, "save screenshot error: %s: %s", chosen.toUtf8().constData(),
                     reason.toUtf8().constData());
        d->outcome = SaveFailed;
        return;
    }
    d->outcome = Saved;
    d->savedPath = chosen;
}
