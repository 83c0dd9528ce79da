/*
 * Base behaviour for components, their widgets, their shadow views and the managers that create
 * them. Components send events through the bridge's UI manager, and only for names somebody spies
 * on. Views form a tree through m_superview and m_subviews, and inserting or removing a subview
 * changes the widget parents in the same step, so both trees stay in line. A shadow view measures
 * itself from its view's widget. Many methods here are neutral defaults that do nothing or return
 * an empty value.
 */
#include "wexaview.h"
#include "wexabridge.h"
#include "wexarootview.h"

#include <QtWidgets/QWidget>

// ---- WEXAComponent -------------------------------------------------------

WEXAComponent::WEXAComponent() = default;
WEXAComponent::~WEXAComponent() = default;

// The point is ignored: the whole component answers with its own tag.
int WEXAComponent::reactTagAtPoint(const QPoint &) { return reactTag; }
void WEXAComponent::reactCreated() {}
void WEXAComponent::reactSetFlags(int) {}
void WEXAComponent::invalidate() {}
// Names are a set, not a count: after two adds of one name, a single removeSignalSpy() ends it.
void WEXAComponent::addSignalSpy(const QString &name) { sigProps.insert(name); }
void WEXAComponent::removeSignalSpy(const QString &name) { sigProps.remove(name); }

bool WEXAComponent::hasSigProp(const QString &name) const { return sigProps.contains(name); }

// Dropped silently when there is no bridge, no UI manager or no spy on the name. The final false
// marks the event as not to be coalesced; sendCoalescePropEvent() differs only in passing true.
void WEXAComponent::sendPropEvent(const QString &name, const QVariantMap &body)
{
    if (!componentBridge || !componentBridge->uiManager() || !hasSigProp(name))
        return;
    componentBridge->uiManager()->sendViewEvent(reactTag, name, body, false);
}

// Builds the body from up to four pairs. A null key skips just its own pair, so later ones still
// count; of two equal keys the later value stays.
void WEXAComponent::sendPropEvent(const QString &name, const char *k1, const QVariant &v1, const char *k2,
                                  const QVariant &v2, const char *k3, const QVariant &v3, const char *k4,
                                  const QVariant &v4)
{
    QVariantMap body;
    if (k1)
        body.insert(QString::fromLatin1(k1), v1);
    if (k2)
        body.insert(QString::fromLatin1(k2), v2);
    if (k3)
        body.insert(QString::fromLatin1(k3), v3);
    if (k4)
        body.insert(QString::fromLatin1(k4), v4);
    sendPropEvent(name, body);
}

void WEXAComponent::sendCoalescePropEvent(const QString &name, const QVariantMap &body)
{
    if (!componentBridge || !componentBridge->uiManager() || !hasSigProp(name))
        return;
    componentBridge->uiManager()->sendViewEvent(reactTag, name, body, true);
}

// ---- WEXAView ------------------------------------------------------------

WEXAView::WEXAView(const char *viewName, QWidget *widget, int flags)
    : flags(flags)
    , m_viewName(viewName)
    , m_widget(widget)
{
}

// Unhooks the view from both directions of the tree. Subviews are not deleted here, only orphaned;
// the shadow view is owned and goes with the view.
WEXAView::~WEXAView()
{
    // Told first, while the view's links and shadow view are still intact.
    if (m_uiManager)
        m_uiManager->viewDestroyed(this);
    // Without this a subview outliving its parent would reach through a dangling m_superview in
    // its own destructor.
    for (WEXAView *sub : qAsConst(m_subviews))
        sub->m_superview = nullptr;
    if (m_superview)
        m_superview->m_subviews.removeAll(this);
    delete m_shadowView;
}

QWidget *WEXAView::widget() const { return m_widget; }

// Climbs the Qt parents, not m_superview, beginning above the view's own widget. Null when there
// is no widget or it is not under a root view.
WEXARootView *WEXAView::rootView() const
{
    for (QWidget *w = m_widget ? m_widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *root = qobject_cast<WEXARootView *>(w))
            return root;
    }
    return nullptr;
}

void WEXAView::reactSetFrame(const QRect &frame)
{
    if (m_widget)
        m_widget->setGeometry(frame);
}

QString WEXAView::styleSheetFromProps(const QVariantMap &) { return QString(); }

void WEXAView::setQParent(QWidget *parent)
{
    if (!m_widget)
        return;
    m_widget->setParent(parent);
    // QWidget::setParent() hides the widget, so it must be shown again. Without a parent it stays
    // hidden, since showing it would open it as a window of its own.
    if (parent)
        m_widget->show();
}

void WEXAView::setQVisible(bool visible)
{
    if (m_widget)
        m_widget->setVisible(visible);
}

void WEXAView::setDragMove(bool enable) { m_dragMove = enable; }

// Also moves a view that already has a superview, this one included; the widget follows by being
// reparented.
void WEXAView::insertReactSubview(int index, WEXAView *subview)
{
    if (!subview)
        return;
    if (subview->m_superview)
        subview->m_superview->m_subviews.removeAll(subview);
    // The index applies after the removal above: moving A in [A, B, C] to 2 inserts into [B, C]
    // and gives [B, C, A]. Out-of-range values are clamped, so -1 means first and 99 last.
    m_subviews.insert(qBound(0, index, m_subviews.size()), subview);
    subview->m_superview = this;
    subview->setQParent(m_widget);
}

// A view that is not a direct subview is left untouched. The removed one is detached but not
// deleted.
void WEXAView::removeReactSubview(WEXAView *subview)
{
    if (!subview || !m_subviews.removeAll(subview))
        return;
    subview->m_superview = nullptr;
    // Detached, so that it does not go with its former parent widget.
    subview->setQParent(nullptr);
}

void WEXAView::reactSetInheritedBackgroundColor(const QColor &) {}
void WEXAView::updateStyleForDpi(int) {}
void WEXAView::didSetProps(const QStringList &) {}
void WEXAView::didUpdateReactSubviews() {}
void WEXAView::reactBridgeDidFinishTransaction() {}
void WEXAView::didCloseView() {}

QPainterPath WEXAView::borderClip(const QRect &, bool) const { return QPainterPath(); }

// ---- WEXAShadowView --------------------------------------------------------

WEXAShadowView::WEXAShadowView(const char *name, int flags)
    : m_name(name)
    , m_flags(flags)
{
    setObjectName(QString::fromLatin1(name));
}

WEXAShadowView::~WEXAShadowView() = default;

void WEXAShadowView::dirtyText() { m_textDirty = true; }

QVariant WEXAShadowView::processUpdatedProperties(const QVariant &props) { return props; }

// The widget's size hint, whatever space is available; without a view or widget the size is 0 by
// 0.
QSize WEXAShadowView::measure(const QSize &available)
{
    Q_UNUSED(available);
    QWidget *w = view ? view->widget() : nullptr;
    if (!w)
        return QSize(0, 0);
    QSize hint = w->sizeHint();
    if (!hint.isValid())
        hint = hint.expandedTo(QSize(0, 0));
    return hint;
}

// ---- ViewManager ----------------------------------------------------------

ViewManager::ViewManager(const char *moduleName, QObject *parent)
    : WEXAModule(moduleName, parent)
{
}

ViewManager::~ViewManager() = default;

// The module name less a trailing "Manager", whose 7 letters are chopped: "SliderManager" gives
// "Slider". Other names are returned unchanged.
QString ViewManager::getViewName()
{
    QString name = QString::fromLatin1(moduleName());
    if (name.endsWith(QLatin1String("Manager")))
        name.chop(7);
    return name;
}

WEXAView *ViewManager::createView() { return nullptr; }

// A new object without a parent on each call; once it is a view's m_shadowView, that view's
// destructor deletes it.
WEXAShadowView *ViewManager::createShadowView() { return new WEXAShadowView("WEXAShadowView", 0); }

const WEXAPropConfig *ViewManager::propConfig(const QString &, WEXAPropTableList *) { return nullptr; }

QVariantMap ViewManager::customBubblingEventTypes() { return QVariantMap(); }
void ViewManager::uiBlockToAmendWithShadowViewRegistry(const QVariant &) {}
void ViewManager::uiBlockToAmendWithShadowView(WEXAShadowView *) {}

// Unlike createShadowView(), this sets sizeHintMeasure and passes flag 1 when fixed, 0 otherwise.
WEXAShadowView *ViewManager::createSizeHintShadowView(bool fixed)
{
    auto *shadow = new WEXAShadowView("WEXASizeHintShadowView", fixed ? 1 : 0);
    shadow->sizeHintMeasure = true;
    return shadow;
}
