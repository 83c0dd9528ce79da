#include "controls/rctqpages.h"
#include "controls/rctqcontainer.h"
#include "core/kit/voguikit.h"

#include <wexabridge.h>
#include <wexalog.h>

#include <QtGui/QResizeEvent>

// ---- items -------------------------------------------------------------------

RCTQPageItem::RCTQPageItem(const char *viewName, WEXABridge *bridge)
    : QWidget(nullptr)
    , WEXAView(viewName, this, 0)
    , m_bridge(bridge)
{
}

RCTQPageItem::~RCTQPageItem() { voReleaseSubviews(this); }

void RCTQPageItem::setCurrent(bool current)
{
    m_current = current;
    if (!current)
        return;
    if (auto *stack = qobject_cast<QStackedWidget *>(m_owner))
        stack->setCurrentWidget(this);
    else if (auto *tabs = qobject_cast<QTabWidget *>(m_owner))
        tabs->setCurrentWidget(this);
}

void RCTQPageItem::setQParent(QWidget *parent)
{
    // The container decides the page's visibility: announcing the parent it
    // already has must not show a page that is not current.
    if (parent && parent == parentWidget())
        return;
    WEXAView::setQParent(parent);
}

void RCTQPageItem::paintEvent(QPaintEvent *) { voPaintWidgetBackground(this); }

void RCTQPageItem::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    voLayoutItem(m_bridge, this, event->size(), &m_inLayout);
}

RCTQStackedItem::RCTQStackedItem(WEXABridge *bridge)
    : RCTQPageItem("RCTQStackedItem", bridge)
{
}

RCTQStackedItem::~RCTQStackedItem() = default;

RCTQTabItem::RCTQTabItem(WEXABridge *bridge)
    : RCTQPageItem("RCTQTabItem", bridge)
{
}

RCTQTabItem::~RCTQTabItem() = default;

namespace {
// Chooses the page shown once a page is in at index: the script's waiting
// index when the page arrives there, else a page that asks to be current;
// otherwise Qt's choice stands (the first page of an empty container, made
// current as it went in). The container's signals stay live: every change
// of page at insertion, Qt's first page included, reports onCurrentChanged
// and counts as a change of the current index, as the script's own index
// does when the pages already exist.
template<class Container>
void choosePage(Container *container, int scriptIndex, int index, bool itemCurrent)
{
    if ((scriptIndex >= 1 && scriptIndex == index) || itemCurrent)
        container->setCurrentIndex(index);
}

} // namespace

// ---- RCTQStackedWidget -----------------------------------------------------

RCTQStackedWidget::RCTQStackedWidget(WEXABridge *bridge)
    : QStackedWidget(nullptr)
    , VoControlView("RCTQStackedWidget", this, 0x100)
    , m_bridge(bridge)
{
}

RCTQStackedWidget::~RCTQStackedWidget()
{
    // The pages are the runtime's views: they outlive the container.
    voReleaseSubviews(this);
}

void RCTQStackedWidget::setCurrentIndexJS(int index)
{
    m_controlled.applyLive(this, [&] {
        m_currentIndexJS = index;
        if (!reactSubviews().isEmpty())
            setCurrentIndex(index);
    });
}

void RCTQStackedWidget::insertReactSubview(int index, WEXAView *subview)
{
    if (!subview)
        return;
    auto *item = qobject_cast<RCTQStackedItem *>(subview->widget());
    if (!item) {
        wexa_error(VoTag::StackWidget, "subview should be of type RCTQStackedItem: %s", subview->viewName());
        return;
    }
    voAdoptSubview(this, index, subview);
    const int at = insertWidget(index, item);
    item->setOwnerStack(this);
    item->setQParent(item->parentWidget());
    choosePage(this, m_currentIndexJS, at, item->isCurrent());
}

void RCTQStackedWidget::removeReactSubview(WEXAView *subview)
{
    if (!subview)
        return;
    auto *item = qobject_cast<RCTQStackedItem *>(subview->widget());
    if (!item) {
        wexa_error(VoTag::StackWidget, "subview should be of type RCTQStackedItem: %s", subview->viewName());
        return;
    }
    // removeWidget first: it reports the page's index before the base
    // removal takes the widget out of the stack.
    removeWidget(item);
    item->setOwnerStack(nullptr);
    WEXAView::removeReactSubview(subview);
}

void RCTQStackedWidget::didUpdateReactSubviews() {}

// ---- RCTQTabWidget -----------------------------------------------------------

RCTQTabWidget::RCTQTabWidget(WEXABridge *bridge)
    : QTabWidget(nullptr)
    , VoControlView("RCTQTabWidget", this, 0x100)
    , m_bridge(bridge)
{
}

RCTQTabWidget::~RCTQTabWidget() { voReleaseSubviews(this); }

void RCTQTabWidget::setCurrentIndexJS(int index)
{
    m_controlled.applyLive(this, [&] {
        m_currentIndexJS = index;
        if (!reactSubviews().isEmpty())
            setCurrentIndex(index);
    });
}

void RCTQTabWidget::insertReactSubview(int index, WEXAView *subview)
{
    if (!subview)
        return;
    auto *item = qobject_cast<RCTQTabItem *>(subview->widget());
    if (!item) {
        wexa_error(VoTag::TabWidget, "subview should be of type RCTQTabItem: %s", subview->viewName());
        return;
    }
    voAdoptSubview(this, index, subview);
    const int at = insertTab(index, item, item->text());
    item->setOwnerTabs(this);
    item->setQParent(item->parentWidget());
    choosePage(this, m_currentIndexJS, at, item->isCurrent());
}

void RCTQTabWidget::removeReactSubview(WEXAView *subview)
{
    if (!subview)
        return;
    auto *item = qobject_cast<RCTQTabItem *>(subview->widget());
    if (!item) {
        wexa_error(VoTag::TabWidget, "subview should be of type RCTQTabItem: %s", subview->viewName());
        return;
    }
    // The tab goes before the base removal takes the page out of the
    // widget, so that the tab widget removes it as its own page.
    item->setOwnerTabs(nullptr);
    const int index = indexOf(item);
    if (index >= 0)
        removeTab(index);
    WEXAView::removeReactSubview(subview);
}

void RCTQTabWidget::didUpdateReactSubviews() {}
