/*
 * Turns a window's Qt events into script events that carry its winId, and looks after its root
 * view, shortcuts and title-bar drag. The window classes call the handlers here, which update
 * local state and then send through the module. Activation, window state, screen and dpi events go
 * out whenever the module exists; move, resize, close and dialog results also need a listener. The
 * balloon tip is shared by the whole process, so a window hides it only when the tip belongs to
 * that window.
 */
#include "core/windows/rctqwinbase.h"
#include "core/kit/voguikit.h"
#include "core/popups/rctqballoontip.h"
#include "core/windows/rctqwinmanager.h"

#include <wexalog.h>
#include <wexautils.h>

#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QMoveEvent>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDesktopWidget>

namespace {

// Process-wide, GUI thread only.
QPointer<QWidget> g_balloonWindow;  // the window the balloon tip belongs to
qint64 g_activationCounter = 0;     // source of the windows' activation stamps

QVariantMap winBody(int winId)
{
    return QVariantMap{{QStringLiteral("winId"), winId}};
}

QVariantMap winBody(int winId, const char *k1, const QVariant &v1, const char *k2, const QVariant &v2)
{
    QVariantMap body = winBody(winId);
    body.insert(QString::fromLatin1(k1), v1);
    body.insert(QString::fromLatin1(k2), v2);
    return body;
}

} // namespace

RCTQWinBase::RCTQWinBase(QWidget *window, RCTQWinManager *manager, int winId, const char *name)
    : WEXAWinBase(window, name)
    , manager(manager)
    , winId(winId)
{
}

RCTQWinBase::~RCTQWinBase()
{
    // The map is emptied before the shortcuts are deleted, so it holds no dangling pointers
    // meanwhile. Deleting a shortcut also takes it off the window's list of Qt children, so Qt
    // does not delete it a second time.
    const QMap<int, RCTQShortcut *> owned = shortcuts;
    shortcuts.clear();
    qDeleteAll(owned);
    if (m_rootView)
        m_rootView->closeViews();
    // When the module deletes the window itself it has already erased the map entry and set
    // removed; calling back would then only log an invalid window.
    if (manager && !removed)
        manager->windowDestroyed(winId, this);
}

void RCTQWinBase::initWidget(int height, bool createRootView)
{
    if (createRootView) {
        m_rootView = new WEXARootView(window(), Qt::WindowFlags(), "WEXARootView");
        m_rootView->setHostWidget(window());
    }
    // Height 0 keeps the present band rather than clearing it; a negative height is stored and
    // makes the whole window draggable.
    if (height != 0)
        titleHeight = height;
}

void RCTQWinBase::onDpiChanged(int dpi)
{
    WEXAWinBase::onDpiChanged(dpi);
    // The root view gets the new dpi before the script hears of it through winDpiChange.
    if (m_rootView)
        m_rootView->onDpiChanged(dpi);
    sendWindowEvent(QStringLiteral("winDpiChange"), winBody(winId, "dpi", dpi, "scale", ZUDGetScaleFactorForDpi(dpi)));
}

void RCTQWinBase::postInitUI() {}

WEXARootView *RCTQWinBase::rootView() const { return m_rootView.data(); }

void RCTQWinBase::showHideWindow(bool show)
{
    if (show)
        window()->show();
    else
        window()->hide();
}

void RCTQWinBase::showTitleButton(bool) {}

void RCTQWinBase::setMinMaxButton(bool, bool) {}

void RCTQWinBase::doneDialog(int result)
{
    QVariantMap body = winBody(winId);
    body.insert(QStringLiteral("result"), result);
    sendListenedEvent(QStringLiteral("dlgDone"), body);
}

void RCTQWinBase::startApplication(WEXABridge *bridge, const QString &appName, const QVariant &props)
{
    if (m_rootView)
        m_rootView->startApplication(bridge, appName, props);
}

// False means that no platform drag was started, so onMousePress falls back to moving the window
// itself.
bool RCTQWinBase::startPlatformDrag(int, int) { return false; }

void RCTQWinBase::disablePressAndHold()
{
    if (m_rootView)
        m_rootView->disablePressAndHold();
}

void RCTQWinBase::addShortcut(int shortcutId, const QString &key)
{
    // The first shortcut keeps its id; a second request with the same id is logged and dropped,
    // and does not replace the key.
    if (shortcuts.contains(shortcutId)) {
        wexa_warning(VoTag::WinBase, "shortcut already exist: %d: %s", shortcutId, key.toUtf8().constData());
        return;
    }
    // Key texts written for the native form of another platform may not
    // parse here; the portable form is the fallback.
    QKeySequence seq(key, QKeySequence::NativeText);
    if (seq.isEmpty())
        seq = QKeySequence(key, QKeySequence::PortableText);
    shortcuts.insert(shortcutId, new RCTQShortcut(manager, shortcutId, winId, seq, window()));
}

void RCTQWinBase::removeShortcut(int shortcutId)
{
    // take() removes the entry before the delete and gives null for an unknown id.
    RCTQShortcut *shortcut = shortcuts.take(shortcutId);
    if (!shortcut) {
        wexa_warning(VoTag::WinBase, "shortcut not exist: %d", shortcutId);
        return;
    }
    delete shortcut;
}

void RCTQWinBase::setBalloonWindow(QWidget *window) { g_balloonWindow = window; }

QWidget *RCTQWinBase::balloonWindow() { return g_balloonWindow.data(); }

void RCTQWinBase::checkBalloonClose()
{
    // The guarded pointer turns null when the balloon's window is destroyed, so a stale owner
    // never matches here.
    if (g_balloonWindow && g_balloonWindow == window()) {
        RCTQBalloonTip::hideBalloon();
        g_balloonWindow = nullptr;
    }
}

void RCTQWinBase::onMoveEvent(QMoveEvent *)
{
    checkBalloonClose();
    if (!hasListeners())
        return;
    // geometry() leaves out the window frame, so x and y give the corner of the client area.
    const QPoint pos = window()->geometry().topLeft();
    sendListenedEvent(QStringLiteral("winMove"), winBody(winId, "x", pos.x(), "y", pos.y()), true);
}

void RCTQWinBase::onResizeEvent(QResizeEvent *event)
{
    checkBalloonClose();
    // The root view follows the window's size even when nobody listens; only the winResize event
    // depends on listeners.
    if (m_rootView)
        m_rootView->setGeometry(QRect(QPoint(0, 0), event->size()));
    if (!hasListeners())
        return;
    const QSize size = window()->geometry().size();
    sendListenedEvent(QStringLiteral("winResize"), winBody(winId, "width", size.width(), "height", size.height()), true);
}

void RCTQWinBase::onChangeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange) {
        const bool active = window()->isActiveWindow();
        // The counter is raised before it is stored, so the first stamp is 1 and 0 stays reserved
        // for a window that was never active.
        if (active)
            lastActiveTime = ++g_activationCounter;
        else
            checkBalloonClose();
        QVariantMap body = winBody(winId);
        body.insert(QStringLiteral("active"), active);
        sendWindowEvent(QStringLiteral("winActive"), body);
    } else if (event->type() == QEvent::WindowStateChange) {
        QVariantMap body = winBody(winId);
        body.insert(QStringLiteral("state"), uint(window()->windowState()));
        sendWindowEvent(QStringLiteral("winState"), body);
    }
}

void RCTQWinBase::onCloseEvent(QCloseEvent *event)
{
    checkBalloonClose();
    // Ignoring the event keeps the window open. The script hears winClose and decides; without a
    // listener the request has no effect.
    event->ignore();
    sendListenedEvent(QStringLiteral("winClose"), winBody(winId));
}

void RCTQWinBase::onScreenChange(QEvent *)
{
    QVariantMap body = winBody(winId);
    body.insert(QStringLiteral("screen"), QApplication::desktop()->screenNumber(window()));
    sendWindowEvent(QStringLiteral("winScreenChange"), body);
}

bool RCTQWinBase::onKeyPressEvent(QKeyEvent *event) { return WEXADevTool::processDevKey(event); }

bool RCTQWinBase::onMousePress(QMouseEvent *event)
{
    checkBalloonClose();
    if (event->button() != Qt::LeftButton)
        return false;
    const int px = qRound(event->localPos().x());
    const int py = qRound(event->localPos().y());
    // With titleHeight 30, a press at row 30 starts a drag and one at row 31 does not; with -1 any
    // row does, and with 0 none.
    if (titleHeight == 0 || (titleHeight > 0 && py > titleHeight))
        return false;
    // The origin is stored only when this class moves the window itself, so a platform drag leaves
    // onMouseMove idle.
    if (!startPlatformDrag(px, py))
        dragOrigin = QPoint(px, py);
    return true;
}

bool RCTQWinBase::onMouseMove(QMouseEvent *event)
{
    // A negative coordinate is the mark for no drag; onMouseRelease puts it back.
    if (dragOrigin.x() < 0 || dragOrigin.y() < 0)
        return false;
    const QPoint global(qRound(event->screenPos().x()), qRound(event->screenPos().y()));
    // The grabbed point stays under the cursor: pressed at (40, 10), with the cursor now at screen
    // (500, 300), the window moves to (460, 290).
    window()->move(global - dragOrigin);
    return true;
}

bool RCTQWinBase::onMouseRelease(QMouseEvent *)
{
    dragOrigin = QPoint(-1, -1);
    return false;
}

bool RCTQWinBase::onMouseDoubleClick(QMouseEvent *) { return false; }

bool RCTQWinBase::hasListeners() const { return manager && manager->listenerCount() > 0; }

void RCTQWinBase::sendWindowEvent(const QString &name, const QVariantMap &body)
{
    if (manager)
        manager->sendEventWithName(name, body);
}

void RCTQWinBase::sendListenedEvent(const QString &name, const QVariantMap &body, bool coalesce)
{
    if (!hasListeners())
        return;
    // hasListeners() has already tested the guarded pointer, so manager can be used here directly.
    if (coalesce)
        manager->sendCoalesceEvent(name, body, QString::number(winId));
    else
        manager->sendEventWithName(name, body);
}

// ---- RCTQShortcut -------------------------------------------------------------

RCTQShortcut::RCTQShortcut(RCTQWinManager *manager, int shortcutId, int winId, const QKeySequence &key,
                           QWidget *parent)
    : QShortcut(key, parent, nullptr, nullptr, Qt::WindowShortcut)
    , WEXAObject("RCTQShortcut")
    , manager(manager)
    , shortcutId(shortcutId)
    , winId(winId)
{
    connect(this, &QShortcut::activated, this, &RCTQShortcut::onTriggered);
}

RCTQShortcut::~RCTQShortcut() = default;

void RCTQShortcut::onTriggered()
{
    if (manager)
        manager->sendEventWithName(QStringLiteral("winShortcut"),
                                   QVariantMap{{QStringLiteral("shortcutId"), shortcutId},
                                               {QStringLiteral("winId"), winId}});
}
