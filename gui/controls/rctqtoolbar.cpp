/*
 * Shows script views as tool bar items that can move between the bar and its overflow menu. A
 * widget has only one parent, so the bar wraps each view in an action, the action makes a holder
 * for each place Qt asks for, and the newest holder takes the view's real widget. Action and
 * holders watch that widget through guarded pointers, because the runtime decides when it dies. A
 * separate style supplies the overflow arrows.
 */
#include "controls/rctqtoolbar.h"
#include "controls/rctqcontainer.h"

#include <QtGui/QPixmapCache>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyleOption>

namespace {

// Two chevrons pointing right, and down; "." is the light arrow colour.
const char *const HorizontalArrow[] = {
    "8 5 3 1", "  c None", ". c #f6f6f6", "+ c None",
    "..++..++", "+..++..+", "++..++..", "+..++..+", "..++..++",
};
const char *const VerticalArrow[] = {
    "5 8 3 1", "  c None", ". c #f6f6f6", "+ c None",
    ".+++.", "..+..", "+...+", "++.++", ".+++.", "..+..", "+...+", "++.++",
};

} // namespace

// ---- RCTQToolBar ------------------------------------------------------------

RCTQToolBar::RCTQToolBar(WEXABridge *bridge)
    : QToolBar(nullptr)
    , WEXAView("RCTQToolBar", this, 0x100)
    , m_bridge(bridge)
{
}

RCTQToolBar::~RCTQToolBar()
{
    // The shared widgets release the views they hold; the runtime owns them.
    voReleaseSubviews(this);
}

void RCTQToolBar::insertReactSubview(int index, WEXAView *subview)
{
    subview->flags |= VoPlacedByParent;
    subview->reactSetFlags(subview->flags);
    // The runtime's part first: it parents the view to the bar, and the
    // action's hand-over then moves it into the place that shows it.
    WEXAView::insertReactSubview(index, subview);
    // A new action is not yet in actions(), so index counts the existing items: with three of
    // them, 1 inserts before the second, while 3 or -1 appends.
    auto *action = new RCTQWidgetAction(subview, this);
    const QList<QAction *> present = actions();
    if (index >= 0 && index < present.size())
        insertAction(present.at(index), action);
    else
        addAction(action);
}

void RCTQToolBar::removeReactSubview(WEXAView *subview)
{
    // The item stays until the view's widget goes; the widget itself leaves
    // the bar now, as the runtime owns it.
    if (QWidget *w = subview ? subview->widget() : nullptr) {
        // Searches the whole tree below the bar, since the widget's direct parent is normally a
        // holder and not the bar.
        if (isAncestorOf(w)) {
            w->hide();
            w->setParent(nullptr);
        }
    }
    WEXAView::removeReactSubview(subview);
}

void RCTQToolBar::didUpdateReactSubviews() {}

// ---- RCTQWidgetAction -------------------------------------------------------

RCTQWidgetAction::RCTQWidgetAction(WEXAView *shared, QObject *parent)
    : QWidgetAction(parent)
    , WEXAObject("RCTQWidgetAction")
    , m_shared(shared)
    , m_sharedWidget(shared ? shared->widget() : nullptr)
{
    if (m_sharedWidget)
        m_sharedConnection = connect(m_sharedWidget, &QObject::destroyed, this, &RCTQWidgetAction::sharedDestroyed);
}

RCTQWidgetAction::~RCTQWidgetAction()
{
    // The base destructor deletes the holders. Their destroyed signals would then reach a slot
    // whose members are already gone, so the connections are cut first.
    for (RCTQSharedWidget *w : qAsConst(m_widgets))
        disconnect(w, &QObject::destroyed, this, &RCTQWidgetAction::widgetDestroyed);
    m_widgets.clear();
    disconnect(m_sharedConnection);
}

QWidget *RCTQWidgetAction::createWidget(QWidget *parent)
{
    // The holder's constructor calls widget() on a non-null view, so it gets null once the view's
    // widget has died.
    auto *w = new RCTQSharedWidget(m_sharedWidget ? m_shared : nullptr, parent);
    connect(w, &QObject::destroyed, this, &RCTQWidgetAction::widgetDestroyed);
    m_widgets.append(w);
    updateActiveWidget();
    return w;
}

void RCTQWidgetAction::deleteWidget(QWidget *widget)
{
    auto *w = static_cast<RCTQSharedWidget *>(widget);
    // With holders A and B, deleting B first forgets it as active; updateActiveWidget() then moves
    // the view straight into A, and the later releaseView() on B finds nothing to do. If B was the
    // only holder, that releaseView() takes the view out.
    if (w == m_activeWidget)
        m_activeWidget.clear();
    disconnect(w, &QObject::destroyed, this, &RCTQWidgetAction::widgetDestroyed);
    m_widgets.removeAll(w);
    updateActiveWidget();
    // Whatever still holds the view hands it back before the place goes.
    w->releaseView();
    QWidgetAction::deleteWidget(widget);
}

// The holder's own destructor has already run and let the view go. The cast pointer serves only
// for removal from the list and must not be dereferenced.
void RCTQWidgetAction::widgetDestroyed(QObject *object)
{
    if (object == m_activeWidget.data())
        m_activeWidget.clear();
    m_widgets.removeAll(static_cast<RCTQSharedWidget *>(object));
    updateActiveWidget();
}

// Runs while the view's widget is being destroyed, so m_shared is dropped at once but the action's
// own deletion waits for the event loop.
void RCTQWidgetAction::sharedDestroyed()
{
    if (!m_shared)
        return;
    m_shared = nullptr;
    deleteLater();
}

// The old holder lets go before the last one in the list takes over. With A active and B just
// appended, A hides and unparents the view, then B adopts and shows it.
void RCTQWidgetAction::updateActiveWidget()
{
    if (m_activeWidget) {
        m_activeWidget->setActiveWidget(false);
        m_activeWidget.clear();
    }
    if (!m_widgets.isEmpty()) {
        m_activeWidget = m_widgets.last();
        m_activeWidget->setActiveWidget(true);
    }
}

// ---- RCTQSharedWidget -------------------------------------------------------

RCTQSharedWidget::RCTQSharedWidget(WEXAView *shared, QWidget *parent)
    : QWidget(parent)
    , WEXAObject("RCTQSharedWidget")
    , m_shared(shared)
    , m_sharedWidget(shared ? shared->widget() : nullptr)
{
}

RCTQSharedWidget::~RCTQSharedWidget() { releaseView(); }

void RCTQSharedWidget::releaseView()
{
    QWidget *view = viewWidget();
    // The view may already sit in another holder and must then stay there. It is hidden first
    // because a widget without a parent is a window of its own.
    if (view && view->parentWidget() == this) {
        view->hide();
        view->setParent(nullptr);
    }
}

void RCTQSharedWidget::setActiveWidget(bool active)
{
    m_active = active;
    QWidget *view = viewWidget();
    if (!view)
        return;
    if (active) {
        // setParent() hides the widget, so show() has to follow it. The view's size limits are
        // copied below so that the surrounding layout respects them.
        view->setParent(this);
        view->show();
        view->setGeometry(0, 0, width(), height());
        m_shared->setQParent(this);
        setMinimumSize(view->minimumSize());
        setMaximumSize(view->maximumSize());
    } else {
        releaseView();
    }
}

QSize RCTQSharedWidget::sizeHint() const { return viewWidget() ? viewWidget()->sizeHint() : QWidget::sizeHint(); }

QSize RCTQSharedWidget::minimumSizeHint() const
{
    return viewWidget() ? viewWidget()->minimumSizeHint() : QWidget::minimumSizeHint();
}

int RCTQSharedWidget::heightForWidth(int width) const
{
    return viewWidget() ? viewWidget()->heightForWidth(width) : QWidget::heightForWidth(width);
}

bool RCTQSharedWidget::hasHeightForWidth() const
{
    return viewWidget() ? viewWidget()->hasHeightForWidth() : QWidget::hasHeightForWidth();
}

void RCTQSharedWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // An inactive place must leave the view alone, as its geometry belongs to the holder that has
    // it.
    if (m_active && viewWidget())
        viewWidget()->setGeometry(0, 0, event->size().width(), event->size().height());
}

// ---- RCTQToolBarStyle -------------------------------------------------------

RCTQToolBarStyle::RCTQToolBarStyle()
    : QProxyStyle()
    , WEXAObject("RCTQToolBarIconStyle")
{
}

RCTQToolBarStyle::~RCTQToolBarStyle() = default;

int RCTQToolBarStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    if (metric == PM_ToolBarExtensionExtent)
        return 16;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QPixmap RCTQToolBarStyle::standardPixmap(StandardPixmap pixmap, const QStyleOption *option,
                                         const QWidget *widget) const
{
    if (pixmap == SP_ToolBarVerticalExtensionButton)
        return cachedXpmPixmap(VerticalArrow);
    if (pixmap == SP_ToolBarHorizontalExtensionButton) {
        const Qt::LayoutDirection direction = option ? option->direction : QApplication::layoutDirection();
        if (direction == Qt::RightToLeft) {
            // The chevrons are drawn pointing right, so a right-to-left layout flips them
            // horizontally; the alpha format keeps the gaps transparent.
            const QImage mirrored =
                cachedXpmPixmap(HorizontalArrow).toImage().convertToFormat(QImage::Format_ARGB32).mirrored(true, false);
            return QPixmap::fromImage(mirrored);
        }
        return cachedXpmPixmap(HorizontalArrow);
    }
    return QProxyStyle::standardPixmap(pixmap, option, widget);
}

QIcon RCTQToolBarStyle::standardIcon(StandardPixmap icon, const QStyleOption *option, const QWidget *widget) const
{
    if (icon == SP_ToolBarHorizontalExtensionButton || icon == SP_ToolBarVerticalExtensionButton) {
        QIcon out;
        out.addPixmap(standardPixmap(icon, option, widget), QIcon::Normal, QIcon::Off);
        return out;
    }
    return QProxyStyle::standardIcon(icon, option, widget);
}

QPixmap RCTQToolBarStyle::cachedXpmPixmap(const char *const *xpm)
{
    // The address can serve as key because the arrays live for the whole program. Qt may evict the
    // pixmap, and a miss parses the data again.
    const QString key = QString::asprintf("xpm:0x%p", static_cast<const void *>(xpm));
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    pixmap = QPixmap(xpm);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}
