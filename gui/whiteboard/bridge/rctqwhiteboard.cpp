/*
 * Builds the whiteboard view's parts once the runtime announces the view, and passes their signals
 * on to the script. reactCreated makes the form area, the board and the dispatcher in that order,
 * joins them up, then replays the kept props through the view's own setters. Peer messages leave
 * through the dispatcher; the board's other signals go out again as signals of the view or as prop
 * events. The board pointer marks the state: it is null before reactCreated and again once the
 * destructor has deleted the board, so handlers that may run then test it first.
 */
#include "whiteboard/bridge/rctqwhiteboard.h"
#include "whiteboard/bridge/rctqwbeventdisp.h"
#include "core/kit/voguikit.h"
#include "whiteboard/bridge/rctqwhiteboardmanager.h"
#include "whiteboard/events/qwbeventdisp.h"
#include "whiteboard/forms/qwbformarea.h"
#include "whiteboard/qwhiteboard.h"

#include <wexabridge.h>
#include <wexautils.h>

#include <QtGui/QMouseEvent>

RCTQWhiteBoard::RCTQWhiteBoard(RCTQWhiteBoardManager *manager)
    : QWidget(nullptr)
    , WEXAView("RCTQWhiteBoard", this, 0)
    , m_manager(manager)
    , m_bridge(manager ? manager->bridge() : nullptr)
{
    // Lets moves arrive with no button held; mouseMoveEvent acts on those alone, so without
    // tracking the tool bar would not slide in.
    setAttribute(Qt::WA_MouseTracking);
}

RCTQWhiteBoard::~RCTQWhiteBoard()
{
    // The board first: its items and pages report to the form area's
    // children and to the dispatcher while they go.
    delete m_board;
    // Cleared at once, so that a handler reached while the form area goes finds no board instead
    // of a dangling pointer.
    m_board = nullptr;
    delete m_formArea;
    m_formArea = nullptr;
    if (m_eventDisp)
        m_eventDisp->deleteLater();
}

void RCTQWhiteBoard::reactCreated()
{
    // A second announcement changes nothing: the parts are made once.
    if (m_board)
        return;
    m_formArea = new QWBFormArea(this);
    m_formArea->setBridge(m_bridge);
    connect(m_formArea, &QWBFormArea::onFormUpdate, this, &RCTQWhiteBoard::formUpdated);
    connect(m_formArea, &QWBFormArea::onFormRaise, this, &RCTQWhiteBoard::formRaised);

    const bool openGL = m_manager ? m_manager->isOpenGLEnabled() : true;
    m_board = new QWhiteBoard(this, openGL, m_formArea);
    m_board->setBridge(m_bridge);
    m_board->setDataProvider(m_manager);

    m_eventDisp = makeEventDispatch();
    if (m_eventDisp) {
        // The switches may have been written before there was a dispatcher, so they are handed
        // over now, before the board can dispatch. The mask is 0x3, or 0x7 once the script has
        // given a socket id.
        applyDispatchSwitches(DispatchEnabled | DispatchCoalesce | (m_hasSocketId ? DispatchSocket : 0));
        if (m_bridge && m_bridge->jsThread())
            m_eventDisp->moveToThread(m_bridge->jsThread());
        m_board->setEventDispatch(m_eventDisp);
    }
    connectBoard();

    // Props the script wrote before the board existed, in their order.
    const auto kept = std::move(m_kept);
    m_kept.clear();
    // Going through the view's properties rather than straight to the board runs the setters'
    // extra work too, such as telling the form area about isSpeaker. The board exists by now, so
    // nothing is kept a second time.
    for (const auto &prop : kept)
        setProperty(prop.first.constData(), prop.second);
    QMetaObject::invokeMethod(this, &RCTQWhiteBoard::layoutScene, Qt::QueuedConnection);
}

// The board's peer messages go through a dispatcher of this view: queued on
// the GUI thread, flushed on the script thread as "onEvent" input events and
// "wbmsg" frames.
QWBEventDisp *RCTQWhiteBoard::makeEventDispatch()
{
    // The view is the connection's context, so the handler runs on the view's thread although the
    // dispatcher itself moves to the script thread.
    auto *disp = new RCTQWBEventDisp(m_bridge, reactTag, QStringLiteral("onEvent"));
    // Emitted on the GUI thread, inside the board's dispatch call.
    connect(disp, &RCTQWBEventDisp::overflowed, this,
            [this] { errorMessage(QStringLiteral("Too many pending events")); });
    return disp;
}

void RCTQWhiteBoard::applyDispatchSwitches(int which)
{
    if (!m_eventDisp || !which)
        return;
    // The cast holds because makeEventDispatch is the one place that makes the dispatcher, and it
    // makes this type.
    auto *disp = static_cast<RCTQWBEventDisp *>(m_eventDisp);
    if (which & DispatchEnabled)
        disp->setEnabled(m_eventEnabled);
    if (which & DispatchCoalesce)
        disp->setEnableCoalesce(m_enableCoalesce);
    if (which & DispatchSocket)
        disp->setSocketId(m_socketId);
}

void RCTQWhiteBoard::connectBoard()
{
    // Queued, because layoutScene resizes the board: the layout runs after the board has finished
    // the call that changed its scene.
    connect(m_board, &QWhiteBoard::sceneSizeChanged, this, &RCTQWhiteBoard::layoutScene, Qt::QueuedConnection);
    connect(m_board, &QWhiteBoard::courseWareChanged, this, &RCTQWhiteBoard::courseWareChanged);
    connect(m_board, &QWhiteBoard::gotoCoursePage, this, &RCTQWhiteBoard::gotoCoursePage);
    connect(m_board, &QWhiteBoard::showPageList, this, &RCTQWhiteBoard::showPageList);
    connect(m_board, &QWhiteBoard::errorMessage, this, &RCTQWhiteBoard::errorMessage);

    // These pass from signal to signal without a check; the slots connected above ask first
    // whether the script handles the event.
    connect(m_board, &QWhiteBoard::viewportChanged, this, &RCTQWhiteBoard::viewportChanged);
    connect(m_board, &QWhiteBoard::onUndoRedoState, this, &RCTQWhiteBoard::onUndoRedoState);
    connect(m_board, &QWhiteBoard::onScaleFactor, this, &RCTQWhiteBoard::onScaleFactor);
    connect(m_board, &QWhiteBoard::onEnableLaser, this, &RCTQWhiteBoard::onEnableLaser);
    connect(m_board, &QWhiteBoard::onScreenShot, this, &RCTQWhiteBoard::onScreenShot);
    connect(m_board, &QWhiteBoard::onHideOnSShot, this, &RCTQWhiteBoard::onHideOnSShot);
    connect(m_board, &QWhiteBoard::onZoomFit, this, &RCTQWhiteBoard::onZoomFit);
    connect(m_board, &QWhiteBoard::onZoomIn, this, &RCTQWhiteBoard::onZoomIn);
    connect(m_board, &QWhiteBoard::onZoomOut, this, &RCTQWhiteBoard::onZoomOut);
    connect(m_board, &QWhiteBoard::onToolbox, this, &RCTQWhiteBoard::onToolbox);
    connect(m_board, &QWhiteBoard::onTool, this, &RCTQWhiteBoard::onTool);
}

void RCTQWhiteBoard::reactSetFlags(int flags)
{
    WEXAView::reactSetFlags(flags);
    if (m_board)
        m_board->enableDebug(this->flags & 0x1);
}

void RCTQWhiteBoard::setDragMove(bool enable)
{
    WEXAView::setDragMove(enable);
    if (m_board)
        m_board->setDragMove(enable);
}

// Board events that the view sends itself, each while the script handles it.

void RCTQWhiteBoard::courseWareChanged(QVariant info)
{
    // The flag is a property bound straight to its member, so it works before the board exists and
    // never enters the kept props.
    if (m_onCourseWare)
        sendPropEvent(QStringLiteral("onCourseWare"), {{QStringLiteral("info"), info}});
}

void RCTQWhiteBoard::gotoCoursePage(int step, int page)
{
    if (m_onCoursePage)
        sendPropEvent(QStringLiteral("onCoursePage"), {{QStringLiteral("step"), step}, {QStringLiteral("page"), page}});
}

void RCTQWhiteBoard::showPageList()
{
    if (m_onPageList)
        sendPropEvent(QStringLiteral("onPageList"), QVariantMap());
}

void RCTQWhiteBoard::errorMessage(QString text)
{
    // Serves both the board's own errors and the dispatcher's overflow.
    if (m_onError)
        sendPropEvent(QStringLiteral("onError"), {{QStringLiteral("message"), text}});
}

void RCTQWhiteBoard::formUpdated(QVariant info)
{
    if (m_onFormUpdate)
        sendPropEvent(QStringLiteral("onFormUpdate"), {{QStringLiteral("info"), info}});
}

void RCTQWhiteBoard::formRaised(QVariant info)
{
    if (m_onFormRaise)
        sendPropEvent(QStringLiteral("onFormRaise"), {{QStringLiteral("info"), info}});
}

void RCTQWhiteBoard::mousePressEvent(QMouseEvent *event) { QWidget::mousePressEvent(event); }

void RCTQWhiteBoard::mouseReleaseEvent(QMouseEvent *event) { QWidget::mouseReleaseEvent(event); }

void RCTQWhiteBoard::mouseMoveEvent(QMouseEvent *event)
{
    QWidget::mouseMoveEvent(event);
    if (event->buttons() != Qt::NoButton)
        return;
    // The board's tool bar slides in when the pointer nears its edge.
    if (m_board)
        m_board->showHideToolBar(event->localPos().toPoint());
    // QWidget's handler marks the event ignored, so accepting has to come after it. A drag
    // returned earlier and stays ignored, which lets it travel on to the parent widget.
    event->accept();
}

void RCTQWhiteBoard::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    voPaintWidgetBackground(this);
}
