/*
 * Keeps the script windows by id and the set of popups, and passes window and screen changes on to
 * the script. A window leaves the map in one of two ways: its destructor calls windowDestroyed,
 * which also sends winDestroy, or invalidate erases the entry and deletes the window. Desktop and
 * screen values are built at construction, handed out by getConstants and rebuilt after screen
 * changes, when desktopChange carries the new ones. Bursts of screen signals are folded into one
 * rebuild by a pending flag and a timer.
 */
#include "core/windows/rctqwinmanager.h"
#include "core/kit/voguikit.h"
#include "core/windows/rctqwinmanager_p.h"

#include <wexaapplication.h>
#include <wexalog.h>
#include <wexanetworking.h>
#include <wexautils.h>

#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDesktopWidget>

#include <utility>

namespace {

const int MaxSubscribedScreens = 100;
// Counted from the first signal of a burst; later signals do not restart the wait.
const int DesktopFoldMs = 100;

} // namespace

// ---- private part -------------------------------------------------------------

RCTQWinManagerPrivate::RCTQWinManagerPrivate(RCTQWinManager *q)
    : q_ptr(q)
{
}

RCTQWinManagerPrivate::~RCTQWinManagerPrivate()
{
    if (!styleTasks.isEmpty()) {
        wexa_warning(VoTag::WinMgr, "%d pending style tasks!!!", int(styleTasks.size()));
        // The keys are copied and the map emptied before any handler is released, so the loop does
        // not depend on the map staying unchanged. Popups and windows still listed are only logged
        // here, not deleted.
        const QList<NetworkTaskHandler *> handlers = styleTasks.keys();
        styleTasks.clear();
        for (NetworkTaskHandler *handler : handlers)
            handler->release();
    }
    if (!popups.isEmpty())
        wexa_warning(VoTag::WinMgr, "%d pending popups!!!", int(popups.size()));
    if (!windows.isEmpty())
        wexa_warning(VoTag::WinMgr, "%d pending windows!!!", int(windows.size()));
}

void RCTQWinManagerPrivate::init()
{
    Q_Q(RCTQWinManager);
    // Both sets of values are filled before the early return below, so getConstants has an answer
    // even when there is nothing to connect to.
    makeDesktopProps();
    makeScreensProps();
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    // Only the runtime's application object announces further starts.
    if (auto *runtimeApp = qobject_cast<WEXAApplication *>(app))
        QObject::connect(runtimeApp, &WEXAApplication::runApp, q, &RCTQWinManager::onRunApp);
    if (auto *guiApp = qobject_cast<QGuiApplication *>(app))
        QObject::connect(guiApp, &QGuiApplication::applicationStateChanged, q,
                         &RCTQWinManager::onApplicationStateChanged);
}

void RCTQWinManagerPrivate::makeDesktopProps()
{
    Q_Q(RCTQWinManager);
    // Cleared before the application check: without a QApplication the desktop values stay empty.
    desktopProps.clear();
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    // What QApplication::desktop() spans, the bounding rectangle of every
    // screen, read from the screens themselves: the desktop widget is a
    // widget, and the first widget of a process sets up the fonts, which a
    // script without windows need not wait for.
    QRect geometry;
    const QList<QScreen *> screens = QGuiApplication::screens();
    // Uniting with a null rectangle gives the other one, so the first screen needs no special
    // case. Two 1920x1080 screens at x 0 and x 1920 give (0, 0) with size 3840x1080.
    for (QScreen *screen : screens)
        geometry |= screen->geometry();
    desktopProps.insert(QStringLiteral("geometry"), wexa_rect_to_variant(geometry));
    // This method runs again on every rebuild; the flag keeps the two connections below from being
    // made a second time.
    if (std::exchange(desktopSubscribed, true))
        return;
    // Each screen's own changes are subscribed with the screens; a screen
    // added or removed changes the desktop too.
    QObject::connect(app, &QGuiApplication::screenAdded, q, &RCTQWinManager::updateDesktopPropsLater);
    QObject::connect(app, &QGuiApplication::screenRemoved, q, &RCTQWinManager::updateDesktopPropsLater);
}

QVariantMap RCTQWinManagerPrivate::makeScreenProps(QScreen *screen)
{
    return QVariantMap{
        {QStringLiteral("geometry"), wexa_rect_to_variant(screen->geometry())},
        {QStringLiteral("availableGeometry"), wexa_rect_to_variant(screen->availableGeometry())},
        {QStringLiteral("devicePixelRatio"), double(screen->devicePixelRatio())},
        {QStringLiteral("deviceScaleFactor"), ZUDDeviceScaleFactor(screen)},
    };
}

void RCTQWinManagerPrivate::makeScreensProps()
{
    Q_Q(RCTQWinManager);
    screensProps.clear();
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (QScreen *screen : screens) {
        // Every current screen is listed, including those past the subscription limit; such a
        // screen only lacks the signals that announce its own changes.
        screensProps.append(makeScreenProps(screen));
        if (subscribedScreens.contains(screen))
            continue;
        if (subscribedScreens.size() >= MaxSubscribedScreens) {
            wexa_warning(VoTag::WinMgr, "too many screens: %d", int(subscribedScreens.size()));
            continue;
        }
        subscribedScreens.insert(screen);
        // A freed screen's address may come back as a new screen: forget it.
        QObject::connect(screen, &QObject::destroyed, q, [this, screen] { subscribedScreens.remove(screen); });
        QObject::connect(screen, &QScreen::geometryChanged, q, &RCTQWinManager::updateDesktopPropsLater);
        QObject::connect(screen, &QScreen::availableGeometryChanged, q, &RCTQWinManager::updateDesktopPropsLater);
        QObject::connect(screen, &QScreen::physicalSizeChanged, q, &RCTQWinManager::updateDesktopPropsLater);
        QObject::connect(screen, &QScreen::physicalDotsPerInchChanged, q, &RCTQWinManager::updateDesktopPropsLater);
        QObject::connect(screen, &QScreen::logicalDotsPerInchChanged, q, &RCTQWinManager::updateDesktopPropsLater);
    }
}

QVariantMap RCTQWinManagerPrivate::makeWindowProps(RCTQWinBase *base, QWidget *window) const
{
    return QVariantMap{
        {QStringLiteral("state"), uint(window->windowState())},
        {QStringLiteral("screen"), QApplication::desktop()->screenNumber(window)},
        {QStringLiteral("scale"), base->scaleFactor()},
        {QStringLiteral("active"), window->isActiveWindow()},
        {QStringLiteral("visible"), window->isVisible()},
        {QStringLiteral("geometry"), wexa_rect_to_variant(window->geometry())},
    };
}

RCTQWinBase *RCTQWinManagerPrivate::findWindow(int winId) const { return windows.value(winId, nullptr); }

// An id already in the map is bound to the new window, and the earlier window is not deleted here.
void RCTQWinManagerPrivate::registerWindow(int winId, RCTQWinBase *window) { windows.insert(winId, window); }

RCTQWinBase *RCTQWinManagerPrivate::mostRecentlyActiveWindow() const
{
    RCTQWinBase *pick = nullptr;
    qint64 latest = 0;
    for (RCTQWinBase *window : windows) {
        // Starting from 0 with a strict comparison skips windows that were never active. Stamps 0,
        // 4 and 7 pick the window with 7; if all are 0 the answer is null.
        if (window && window->lastActiveTime > latest) {
            latest = window->lastActiveTime;
            pick = window;
        }
    }
    return pick;
}

// ---- module ---------------------------------------------------------------------

RCTQWinManager::RCTQWinManager()
    : EventEmitter("RCTQWinManager")
    , d_ptr(new RCTQWinManagerPrivate(this))
{
    d_func()->init();
}

RCTQWinManager::~RCTQWinManager() = default;

void RCTQWinManager::setBridge(WEXABridge *bridge) { EventEmitter::setBridge(bridge); }

QVariant RCTQWinManager::getConstants()
{
    Q_D(RCTQWinManager);
    // A snapshot taken at the time of the call; later changes reach the script through
    // desktopChange.
    return QVariantMap{
        {QStringLiteral("DESKTOP"), d->desktopProps},
        {QStringLiteral("SCREENS"), d->screensProps},
        {QStringLiteral("WEB_DEBUG_PORT"), wexa_web_debug_port},
    };
}

void RCTQWinManager::invalidate()
{
    Q_D(RCTQWinManager);
    // One window at a time, always from the live map: a parent takes its
    // child windows with it, and they erase their own entries as they go.
    while (!d->windows.isEmpty()) {
        const auto first = d->windows.begin();
        RCTQWinBase *window = first.value();
        // The entry goes before the delete, because the destructor may change the map through
        // child windows and make the iterator invalid. With removed set, this window sends no
        // winDestroy, while a child window deleted along with it still reports through
        // windowDestroyed.
        d->windows.erase(first);
        if (window) {
            window->removed = 1;
            delete window;
        }
    }
}

QStringList RCTQWinManager::supportedEvents()
{
    return QStringList{
        QStringLiteral("winMove"),     QStringLiteral("winResize"),     QStringLiteral("winActive"),
        QStringLiteral("winState"),    QStringLiteral("winClose"),      QStringLiteral("winScreenChange"),
        QStringLiteral("winDpiChange"), QStringLiteral("desktopChange"), QStringLiteral("dlgDone"),
        QStringLiteral("winDestroy"),  QStringLiteral("winShortcut"),   QStringLiteral("runApp"),
    };
}

RCTQWinBase *RCTQWinManager::findWindow(int winId) const { return d_func()->findWindow(winId); }

void RCTQWinManager::addPopup(QWidget *popup) { d_func()->popups.insert(popup); }

void RCTQWinManager::removePopup(QWidget *popup) { d_func()->popups.remove(popup); }

void RCTQWinManager::closePopupsExcept(QWidget *except)
{
    Q_D(RCTQWinManager);
    // Works on a copy, since closing one popup can lead to others being removed. Each is looked up
    // in the live set again before use, so a popup destroyed during the loop is skipped.
    const QSet<QWidget *> popups = d->popups;
    for (QWidget *popup : popups) {
        if (popup == except || !d->popups.contains(popup))
            continue;
        // For an RCTQPopup this ends in an ignored close event, so the popup stays in the set
        // until it is destroyed.
        popup->close();
    }
}

void RCTQWinManager::windowDestroyed(int winId, RCTQWinBase *window)
{
    Q_D(RCTQWinManager);
    const auto it = d->windows.find(winId);
    if (it == d->windows.end() || it.value() != window) {
        // Unknown, or the id now names a window created later under it.
        wexa_warning(VoTag::WinMgr, "invalid window destroyed: %d", winId);
        return;
    }
    wexa_debug(VoTag::WinMgr, "window destroyed: %d", winId);
    // Erased before the event is sent, so findWindow no longer returns the dying window while
    // winDestroy is handled.
    d->windows.erase(it);
    sendEventWithName(QStringLiteral("winDestroy"), QVariantMap{{QStringLiteral("winId"), winId}});
}

void RCTQWinManager::onApplicationStateChanged(Qt::ApplicationState state)
{
    // Popups are asked to close in any state but active, so also when the user switches to another
    // application.
    if (state != Qt::ApplicationActive)
        closePopupsExcept(nullptr);
}

void RCTQWinManager::onRunApp(const QStringList &args)
{
    sendEventWithName(QStringLiteral("runApp"), QVariantMap{{QStringLiteral("args"), args}});
}

void RCTQWinManager::updateDesktopPropsLater()
{
    Q_D(RCTQWinManager);
    // Five signals within 30 ms give one rebuild, about 100 ms after the first. The timer is bound
    // to this object, so it does not fire once the module is gone.
    if (d->desktopChangePending)
        return;
    d->desktopChangePending = true;
    QTimer::singleShot(DesktopFoldMs, this, &RCTQWinManager::updateDesktopPropsNow);
}

void RCTQWinManager::updateDesktopPropsNow()
{
    Q_D(RCTQWinManager);
    // Cleared before the rebuild, so a change that arrives during it schedules another pass
    // instead of being lost.
    d->desktopChangePending = false;
    d->makeDesktopProps();
    // Also subscribes to screens that have appeared since the last pass, so their later changes
    // are noticed.
    d->makeScreensProps();
    sendEventWithName(QStringLiteral("desktopChange"),
                      QVariantMap{{QStringLiteral("desktop"), d->desktopProps},
                                  {QStringLiteral("screens"), d->screensProps}});
}

void ZUDResetCursor(QWidget *widget)
{
    if (!widget)
        return;
    // The handle is null until the native window exists, and for child widgets without one of
    // their own. Only the native window's cursor is reset; the widget's own cursor setting is left
    // as it is.
    if (QWindow *handle = widget->windowHandle())
        handle->unsetCursor();
}
