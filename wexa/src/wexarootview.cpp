/*
 * Runs an application inside a root widget and gives windows scaling and DPI handling. A start
 * registers the view for a root tag, then hands the application to the script side or, without
 * one, may report it loaded at once. A non-zero tag means the application is running, and closing
 * sets it back to zero. The window base works on a widget it is given, converts between
 * device-independent units and pixels by one scale factor, and watches events for a changed DPI.
 */
#include "wexarootview.h"
#include "wexabridge.h"
#include "wexautils.h"
#include "wexaview.h"

#include <QtCore/QEvent>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>

namespace {
// Shared by every root view and read at the start of an application, so it must be set before
// startApplication to have an effect.
bool g_suppressViewLoaded = false;
}

WEXARootView::WEXARootView(QWidget *parent, Qt::WindowFlags flags, const char *name)
    : QWidget(parent, flags)
    , m_name(name)
{
    setObjectName(QString::fromLatin1(name));
}

WEXARootView::~WEXARootView()
{
    // Done here, while the view still exists, because the UI manager is handed its pointer to
    // unregister it.
    closeViews();
}

void WEXARootView::setHostWidget(QWidget *host) { m_host = host; }
QWidget *WEXARootView::hostWidget() const { return m_host; }

void WEXARootView::startApplication(WEXABridge *bridge, const QString &appName, const QVariant &props)
{
    if (!bridge || !bridge->uiManager())
        return;
    // The old application is closed before the members below change: closeViews needs the old
    // bridge and name to tell the right side. A start refused above leaves the running application
    // alone.
    if (m_rootTag)
        closeViews();
    m_bridge = bridge;
    m_appName = appName;
    m_props = props.toMap();
    m_rootTag = bridge->uiManager()->registerRootView(this);
    if (bridge->hasScriptSink()) {
        bridge->deliver(WEXABridge::StartApp, QString(), appName, QVariant(m_props), QString(), m_rootTag);
    } else if (!g_suppressViewLoaded) {
        bridge->uiManager()->applicationLoaded(m_rootTag);
    }
}

void WEXARootView::closeViews()
{
    // Makes a repeated call harmless, such as the destructor's after an explicit close.
    if (!m_rootTag)
        return;
    if (m_bridge && m_bridge->uiManager()) {
        // The views go first, then the script side hears of the stop, and the tag is given up last
        // because both steps before use it.
        m_bridge->uiManager()->closeViewsOfRoot(m_rootTag);
        m_bridge->deliver(WEXABridge::StopApp, QString(), m_appName, QVariant(), QString(), m_rootTag);
        m_bridge->uiManager()->unregisterRootView(this);
    }
    m_rootTag = 0;
}

void WEXARootView::setAppProperties(const QVariantMap &props)
{
    // Props set before a start are not sent, and startApplication replaces them with its own.
    m_props = props;
    if (m_bridge && m_rootTag && m_bridge->hasScriptSink())
        m_bridge->deliver(WEXABridge::StartApp, QStringLiteral("update"), m_appName, QVariant(m_props),
                          QString(), m_rootTag);
}

void WEXARootView::onDpiChanged(int) {}
void WEXARootView::disablePressAndHold() {}
void WEXARootView::setOpenGL(bool) {}
void WEXARootView::enableTouchHandler(bool on) { setAttribute(Qt::WA_AcceptTouchEvents, on); }
void WEXARootView::setSuppressViewLoaded(bool on) { g_suppressViewLoaded = on; }
void WEXARootView::emitLoaded() { Q_EMIT viewLoaded(); }

// ---- WEXAWinBase ------------------------------------------------------------

WEXAWinBase::WEXAWinBase(QWidget *window, const char *name)
    : m_window(window)
    , m_name(name)
{
}

WEXAWinBase::~WEXAWinBase() = default;

void WEXAWinBase::updateStyleForDpi(int) {}
void WEXAWinBase::onDpiChanged(int dpi) { updateStyleForDpi(dpi); }

bool WEXAWinBase::processEvent(QEvent *event)
{
    if (event->type() == QEvent::ScreenChangeInternal || event->type() == QEvent::Show) {
        QScreen *screen = ZUDGetWidgetScreen(m_window);
        // A screen of 96 logical DPI at a scale factor of 1.5 counts as 144, so a change of either
        // one can be noticed.
        const int dpi = screen ? int(screen->logicalDotsPerInch() * scaleFactor()) : 96;
        // Zero means no DPI has been recorded yet: the first event only stores the value, and
        // later ones report a difference.
        if (m_lastDpi && dpi != m_lastDpi)
            onDpiChanged(dpi);
        m_lastDpi = dpi;
    }
    return false;
}

bool WEXAWinBase::processNativeEvent(const QByteArray &, void *, long *) { return false; }

double WEXAWinBase::scaleFactor() const
{
    // Read once, at the first call, and then used for all windows. Text that is not a number gives
    // 0, which leaves the choice to the screen.
    static const double forced = qEnvironmentVariableIsSet("WEXA_SCALE") ? qgetenv("WEXA_SCALE").toDouble() : 0.0;
    if (forced > 0)
        return forced;
    QScreen *screen = ZUDGetWidgetScreen(m_window);
    return screen ? ZUDDeviceScaleFactor(screen) : 1.0;
}

// The scaled value is clamped like the script's own: any factor keeps it
// inside the range of widget geometry.
int WEXAWinBase::toPixelFromDIP(int v) const { return wexa_clamp_coord(v * scaleFactor()); }
QSize WEXAWinBase::toPixelFromDIP(const QSize &s) const
{
    return QSize(toPixelFromDIP(s.width()), toPixelFromDIP(s.height()));
}
QRect WEXAWinBase::toPixelFromDIP(const QRect &r) const
{
    // Width and height are scaled as lengths, not worked out from scaled edges, so equal sizes
    // stay equal wherever the rectangle lies.
    return QRect(toPixelFromDIP(r.x()), toPixelFromDIP(r.y()), toPixelFromDIP(r.width()), toPixelFromDIP(r.height()));
}
int WEXAWinBase::toDIPFromPixel(int v) const { return wexa_clamp_coord(v / scaleFactor()); }
QSize WEXAWinBase::toDIPFromPixel(const QSize &s) const
{
    return QSize(toDIPFromPixel(s.width()), toDIPFromPixel(s.height()));
}
QRect WEXAWinBase::toDIPFromPixel(const QRect &r) const
{
    return QRect(toDIPFromPixel(r.x()), toDIPFromPixel(r.y()), toDIPFromPixel(r.width()), toDIPFromPixel(r.height()));
}

void WEXAWinBase::setMinimumSizeDIP(const QSize &s) { m_window->setMinimumSize(toPixelFromDIP(s)); }
void WEXAWinBase::setMaximumSizeDIP(const QSize &s)
{
    // QWIDGETSIZE_MAX is Qt's value for "no limit", so it is passed on unscaled. At a factor of
    // 1.5, a maximum of 400 by QWIDGETSIZE_MAX becomes 600 wide with the height still unlimited.
    const int maxSide = QWIDGETSIZE_MAX;
    m_window->setMaximumSize(QSize(s.width() >= maxSide ? maxSide : toPixelFromDIP(s.width()),
                                   s.height() >= maxSide ? maxSide : toPixelFromDIP(s.height())));
}
void WEXAWinBase::setFixedSizeDIP(const QSize &s) { m_window->setFixedSize(toPixelFromDIP(s)); }

void WEXAWinBase::moveToCenter()
{
    QScreen *screen = ZUDGetWidgetScreen(m_window);
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The frame includes the title bar and borders, and move() places the frame's corner, so the
    // whole window is centred in the area that panels leave free.
    QRect frame = m_window->frameGeometry();
    frame.moveCenter(area.center());
    m_window->move(frame.topLeft());
}

void WEXAWinBase::setRawStyleSheet(const QString &css)
{
    m_rawStyle = css;
    m_window->setStyleSheet(css);
}

bool WEXADevTool::processDevKey(QKeyEvent *event)
{
    Q_UNUSED(event);
    return false;
}
