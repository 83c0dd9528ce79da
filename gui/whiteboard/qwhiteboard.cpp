/*
 * Shows a QWBScene in a graphics view and stands between it and the rest of the program. The scene
 * is built on QWhiteBoardPrivate, which holds the shared state and passes calls on to the board:
 * changes to send become dispatched events, changes to record become undo commands. Mouse, key and
 * tablet events enter through the view's handlers, which hold most of them back while an upload is
 * waiting and let mouse events through to the parent when the tool is 0. Resizing runs the layout
 * steps in a fixed order. The scene must exist before the setters run, and bars and actions must
 * go before the private object.
 */
#include "whiteboard/qwhiteboard.h"
#include "whiteboard/qwhiteboard_p.h"
#include "whiteboard/qwbdataprovider.h"
#include "whiteboard/courseware/qcourseware.h"
#include "whiteboard/navibar/qwbnavibar.h"
#include "whiteboard/items/qwbitem.h"
#include "whiteboard/scene/qwbscene.h"

#include "voguiglobal.h"
#include "core/kit/voguikit.h"
#include "whiteboard/wbtags.h"

#include <wexabridge.h>
#include <wexalog.h>
#include <wexanetworking.h>
#include <wexautils.h>

#include <QtCore/QTimerEvent>
#include <wexahttp.h>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QScrollBar>

// Mouse moves the system makes from tablet moves arrive this soon after them.
static const qint64 kTabletMouseWindowMs = 1000;

// One switch for every board in the process; atomic, so that it can be set from a thread other
// than the one handling tablet events.
std::atomic<bool> qwb_tabletDisabled{ false };

void vogui_set_tablet_disabled(bool disabled)
{
    qwb_tabletDisabled.store(disabled);
}

QWhiteBoardPrivate::~QWhiteBoardPrivate()
{
    // The scene goes first, while the state it was built on is still whole. Its pointer is cleared
    // so that the steps below cannot meet a deleted scene.
    delete scene;
    scene = nullptr;
    dropRenderCache();
    releaseCourseWare();
    deleteUndoStacks();
}

void QWhiteBoardPrivate::init(QWhiteBoard *b, QWidget *host)
{
    // Board and host are set before the scene is created, because the scene receives this object
    // and the forwarding methods use board without a check.
    board = b;
    hostWidget = host;
    scene = new QWBScene(this, board);
    board->setScene(scene);
    drawFont = board->font();
    drawPen.setCapStyle(Qt::RoundCap);
    drawPen.setJoinStyle(Qt::RoundJoin);
    updateTextSize();
    updatePenSize();
    updatePenColor();
    // The board is both sender and receiver, so these connections end with it; the private object
    // needs no disconnecting.
    QObject::connect(board, &QWhiteBoard::lockChanged, board, &QWhiteBoard::onLockChanged);
    QObject::connect(board, &QWhiteBoard::toolChanged, board, &QWhiteBoard::onToolChanged);
}

void QWhiteBoardPrivate::reportItemError(const QString &text)
{
    emit board->errorMessage(text);
}

void QWhiteBoardPrivate::setSceneCursor(int shape)
{
    // The cursor is set on the viewport, the widget that lies under the mouse. The number is cast
    // unchecked and has to be a Qt::CursorShape value.
    board->viewport()->setCursor(QCursor(Qt::CursorShape(shape)));
}

// The send methods dispatch events and the record methods below add undo commands; neither kind
// triggers the other here, so a change that needs both takes two calls.
void QWhiteBoardPrivate::sendTracing(const QPointF &pos)
{
    board->dispatchTracingEvent(pos);
}

void QWhiteBoardPrivate::sendDrawing(const QWBItemInfo &info, const QPointF &pos)
{
    board->dispatchDrawingEvent(info, pos);
}

void QWhiteBoardPrivate::sendAdd(const QWBItemInfo &info, const QPointF *pos)
{
    board->dispatchAddEvent(info, pos);
}

void QWhiteBoardPrivate::sendDel(const QList<QWBItemInfo> &infos, const QPointF *pos)
{
    board->dispatchDelEvent(infos, pos);
}

void QWhiteBoardPrivate::sendEdit(const QList<QWBItemInfo> &infos, const QPointF *pos)
{
    board->dispatchEditEvent(infos, pos);
}

void QWhiteBoardPrivate::recordAdd(const QWBItemInfo &info)
{
    board->addAddCommand(info);
}

void QWhiteBoardPrivate::recordDel(const QList<QWBItemInfo> &infos)
{
    board->addDelCommand(infos);
}

void QWhiteBoardPrivate::recordEdit(int mergeId, int flags, const QList<QWBItemInfo> &oldInfos,
                                    const QList<QWBItemInfo> &newInfos)
{
    board->addEditCommand(mergeId, flags, oldInfos, newInfos);
}

void QWhiteBoardPrivate::triggerUndo() { board->undoTriggered(); }
void QWhiteBoardPrivate::triggerRedo() { board->redoTriggered(); }
void QWhiteBoardPrivate::triggerPaste() { board->pasteImageTriggered(); }
void QWhiteBoardPrivate::triggerDeleteSelected() { board->deleteSelected(); }

bool QWhiteBoardPrivate::isCurrentPageVertical() const
{
    if (!courseWare || courseWare->pageCount() <= 0)
        return false;
    // The step is clamped to the pages present: step 12 of 10 pages asks about page 9, a negative
    // step about page 0. The check above keeps the upper bound from being -1.
    return courseWare->isPageVertical(qBound(0, courseStep, courseWare->pageCount() - 1));
}

QWhiteBoard::QWhiteBoard(QWidget *host, bool openGL, QWidget *parent)
    : QGraphicsView(parent), d(new QWhiteBoardPrivate)
{
    // The board always paints through an ordinary widget viewport.
    Q_UNUSED(openGL);
    setObjectName(QStringLiteral("QWhiteBoard"));
    // Has to precede the settings below, since handlers such as resizeEvent, and setters such as
    // setUserId, work through the state made here.
    d->init(this, host);
    wexa_debug(VoTag::WhiteBd, "use widget viewport");
    setCacheMode(QGraphicsView::CacheBackground);
    // The cached background is a picture of the viewport's size: the board
    // is never larger than the screens can hold.
    setMaximumSize(voMaxWidgetSize());
    viewport()->setObjectName(QStringLiteral("QWBViewport"));
    viewport()->setBackgroundRole(QPalette::Window);
    // Qt no longer erases the viewport before a paint, so the background has to cover every pixel
    // of it.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, true);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
                   | QPainter::SmoothPixmapTransform);
    // With this flag the view paints items through its own drawItems; without it Qt goes past that
    // method and the clipping done there is lost.
    setOptimizationFlags(QGraphicsView::IndirectPainting);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setAttribute(Qt::WA_MouseTracking, true);
    setAcceptDrops(true);
    // The scroll bars are hidden and disabled for the user but still carry the view's scroll
    // position, so their valueChanged signals are followed.
    horizontalScrollBar()->setCursor(Qt::ArrowCursor);
    horizontalScrollBar()->setEnabled(false);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &QWhiteBoard::onHScrollChanged);
    verticalScrollBar()->setCursor(Qt::ArrowCursor);
    verticalScrollBar()->setEnabled(false);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &QWhiteBoard::onVScrollChanged);
}

QWhiteBoard::~QWhiteBoard()
{
    // The bar is a child of the host widget and would outlive the board. If the host has already
    // destroyed it the pointer is null, and deleting null does nothing.
    delete d->naviBar.data();
    d->dropToolBar();
    d->clearActions();
    // Detaches the view before the private object deletes the scene. The base class destructor
    // runs after that and must not find a dead scene.
    setScene(nullptr);
    delete d;
    d = nullptr;
}

QWidget *QWhiteBoard::hostWidget() const { return d->hostWidget; }
QWBScene *QWhiteBoard::wbScene() const { return d->scene; }
WEXABridge *QWhiteBoard::bridge() const { return d->bridge; }

WEXAHttpClient *QWhiteBoard::httpClient() const
{
    // The data provider's, else the runtime's client of the GUI thread;
    // taken at the first upload.
    if (!d->httpClient && d->dataProvider)
        d->httpClient = d->dataProvider->httpClient();
    if (!d->httpClient && d->bridge && d->bridge->networking())
        d->httpClient = d->bridge->networking()->httpClient();
    // A client once found is kept, so a provider or bridge set later does not replace it here.
    // When neither has one the result is null and the next call looks again.
    return d->httpClient;
}
void QWhiteBoard::setBridge(WEXABridge *bridge) { d->bridge = bridge; }
void QWhiteBoard::enableDebug(bool enable) { d->debug = enable; }
QPen QWhiteBoard::drawPen() const { return d->drawPen; }
QPen QWhiteBoard::textPen() const { return d->textPen; }
QFont QWhiteBoard::drawFont() const { return d->drawFont; }

void QWhiteBoard::setDragMove(bool enable)
{
    // Setting an invalid QVariant removes the dynamic property, so off means absent and not false.
    viewport()->setProperty("dragmove", enable ? QVariant(true) : QVariant());
}

void QWhiteBoard::updateDraw(QGraphicsScene::SceneLayers layers)
{
    // Invalidating drops the cached background when its layer is among those given, which a plain
    // update would paint again unchanged. The viewport update then covers the area outside the
    // scene rectangle too.
    invalidateScene(sceneRect(), layers);
    viewport()->update();
}

int QWhiteBoard::toolButton() const { return d->toolButton; }
int QWhiteBoard::currentTool() const { return d->m_currentTool; }

int QWhiteBoard::penWidth() const { return d->drawPen.width(); }
void QWhiteBoard::setPenWidth(int width) { d->drawPen.setWidth(qMax(0, width)); }
QColor QWhiteBoard::penColor() const { return d->drawPen.color(); }

int QWhiteBoard::textSize() const { return d->drawFont.pixelSize(); }

void QWhiteBoard::setTextSize(int size)
{
    // Qt refuses (and warns about) pixel sizes of 0 and below.
    if (size > 0)
        d->drawFont.setPixelSize(size);
}

QColor QWhiteBoard::textColor() const { return d->textPen.color(); }
void QWhiteBoard::setTextColor(const QColor &color) { d->textPen.setColor(color); }
int QWhiteBoard::maxItem() const { return d->m_maxItem; }
// This setter and the undo ones below only store the number; nothing already present is trimmed by
// the call.
void QWhiteBoard::setMaxItem(int count) { d->m_maxItem = count; }
int QWhiteBoard::maxUndoStack() const { return d->maxUndoStack; }
void QWhiteBoard::setMaxUndoStack(int count) { d->maxUndoStack = count; }
int QWhiteBoard::undoLimit() const { return d->undoLimit; }
void QWhiteBoard::setUndoLimit(int limit) { d->undoLimit = limit; }
int QWhiteBoard::roomId() const { return d->roomId; }
void QWhiteBoard::setRoomId(int id) { d->roomId = id; }
int QWhiteBoard::userId() const { return d->m_userId; }

void QWhiteBoard::setUserId(int id)
{
    d->m_userId = id;
    // Follows the assignment so that the items' flags are worked out for the new user;
    // setIsSpeaker and onToolChanged refresh them for the same reason.
    d->scene->updateItemFlags();
}

bool QWhiteBoard::isSpeaker() const { return d->m_isSpeaker; }

void QWhiteBoard::setIsSpeaker(bool speaker)
{
    d->m_isSpeaker = speaker;
    d->scene->updateItemFlags();
}

bool QWhiteBoard::enableLaser() const { return d->enableLaser; }
bool QWhiteBoard::lockToolBar() const { return d->lockToolBar; }

bool QWhiteBoard::hideOnSShot() const { return d->hideOnSShot; }
void QWhiteBoard::setHideOnSShot(bool hide) { d->hideOnSShot = hide; }

void QWhiteBoard::onToolChanged()
{
    d->scene->updateItemFlags();
    d->updateToolActions();
}

void QWhiteBoard::timerEvent(QTimerEvent *event)
{
    // 0 stands for a timer that is not running, so an id of 0 must not match it.
    if (event->timerId() != 0 && event->timerId() == d->viewportTimer) {
        // Qt timers repeat, so killing it makes this one fire once. The id is cleared before the
        // update, which leaves the field free for a timer started meanwhile.
        killTimer(d->viewportTimer);
        d->viewportTimer = 0;
        updateViewportRect(true);
        return;
    }
    if (event->timerId() != 0 && event->timerId() == d->popupTimer) {
        d->popupTimerFired();
        return;
    }
    QGraphicsView::timerEvent(event);
}

void QWhiteBoard::mousePressEvent(QMouseEvent *event)
{
    // Comes before the upload check, so a press closes the popup even when the board then drops
    // it.
    d->hidePopup();
    // While a picture uploads the board takes no input of its own.
    if (d->uploadWait.isNull())
        QGraphicsView::mousePressEvent(event);
    // Overrides whatever the view decided: with tool 0 the press goes on to the parent widget,
    // with another tool it ends here, even during an upload.
    event->setAccepted(d->m_currentTool != 0);
}

void QWhiteBoard::mouseMoveEvent(QMouseEvent *event)
{
    if (!d->uploadWait.isNull()) {
        event->ignore();
        return;
    }
    QWBItem *drawing = d->scene->drawItem();
    const qint64 lastTablet = d->scene->lastTabletMoveMs();
    // Drops the mouse copy of a stroke drawn by tablet. With the last tablet move at 5000 ms, a
    // mouse move at 5400 is swallowed and one at 6000 passes, since the window excludes its end. A
    // time of 0 means no tablet move was noted.
    if (drawing && drawing->itemType() == 1 && lastTablet > 0
        && QWBScene::monotonicMs() - lastTablet < kTabletMouseWindowMs) {
        // The stroke is fed by the tablet; this is its mouse echo.
        event->accept();
        return;
    }
    QGraphicsView::mouseMoveEvent(event);
    // The scene has seen the move by now; a hover or a move with tool 0 is then offered to the
    // parent widget as well.
    if (event->buttons() == Qt::NoButton || d->m_currentTool == 0)
        event->ignore();
}

void QWhiteBoard::mouseReleaseEvent(QMouseEvent *event)
{
    if (d->uploadWait.isNull())
        QGraphicsView::mouseReleaseEvent(event);
    if (d->m_currentTool == 0)
        event->ignore();
}

void QWhiteBoard::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (d->uploadWait.isNull())
        QGraphicsView::mouseDoubleClickEvent(event);
    if (d->m_currentTool == 0)
        event->ignore();
}

void QWhiteBoard::keyPressEvent(QKeyEvent *event)
{
    // Escape takes the upload panel down like its Cancel.
    if (!d->uploadWait.isNull() && event->key() == Qt::Key_Escape) {
        // Handled before the view sees the key, so Escape during an upload does not also reach the
        // scene.
        uploadCancel();
        event->accept();
        return;
    }
    QGraphicsView::keyPressEvent(event);
}

void QWhiteBoard::keyReleaseEvent(QKeyEvent *event)
{
    QGraphicsView::keyReleaseEvent(event);
}

void QWhiteBoard::enterEvent(QEvent *event)
{
    if (d->uploadWait.isNull())
        QGraphicsView::enterEvent(event);
}

void QWhiteBoard::leaveEvent(QEvent *event)
{
    if (d->uploadWait.isNull())
        QGraphicsView::leaveEvent(event);
}

void QWhiteBoard::paintEvent(QPaintEvent *event)
{
    if (!d->debug) {
        QGraphicsView::paintEvent(event);
        return;
    }
    const qint64 start = ZUDSystemTimeNanos();
    QGraphicsView::paintEvent(event);
    // Nanoseconds divided by 1000: the logged figure is in microseconds, so 2500000 ns reads 2500.
    wexa_debug(VoTag::WhiteBd, "paint time: %lld", (long long)((ZUDSystemTimeNanos() - start) / 1000));
}

void QWhiteBoard::resizeEvent(QResizeEvent *event)
{
    // A counter and not a flag, so a resize nested in the steps below leaves it above zero until
    // the outermost one ends. An early return between here and the decrement would leave it raised
    // for good.
    ++d->layoutDepth;
    // The view adapts its viewport first, because the scene size, bars and scale that follow are
    // worked out for the new size.
    QGraphicsView::resizeEvent(event);
    if (d->autoSceneSize)
        updateSceneSize();
    updateToolBarPos();
    updateNaviBarPos();
    updateSceneScale();
    d->keepToolBoxInside();
    updateUploadWait();
    --d->layoutDepth;
}

void QWhiteBoard::tabletEvent(QTabletEvent *event)
{
    // An ignored tablet event comes back as mouse events: with the switch
    // set the pointer is all the board sees.
    if (qwb_tabletDisabled.load()) {
        event->ignore();
        return;
    }
    if (event->type() == QEvent::TabletPress)
        d->hidePopup();
    // The ignored event returns as a mouse event, which the mouse handlers hold back in turn while
    // the upload lasts.
    if (!d->uploadWait.isNull()) {
        event->ignore();
        return;
    }
    // The scene takes the moves of a pencil stroke and ignores the rest.
    d->scene->tabletEvent(event);
}

void QWhiteBoard::drawItems(QPainter *painter, int numItems, QGraphicsItem *items[],
                            const QStyleOptionGraphicsItem options[])
{
    // Replaces the clip the painter came with, so items reaching over the edge of the scene
    // rectangle are cut off there.
    painter->setClipRect(sceneRect(), Qt::ReplaceClip);
    QGraphicsView::drawItems(painter, numItems, items, options);
}

