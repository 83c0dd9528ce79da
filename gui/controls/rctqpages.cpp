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
// Applies an accepted script index: at once when the container has pages,
// else it waits for its page. An index waits until it has acted once (also
// one that names no page yet): a page put in at it later, once the user or
// the script has chosen another page, takes nothing away.
template<class Container>
void applyScriptIndex(Container *container, int index, bool *indexWaits)
{
    if (!container->reactSubviews().isEmpty())
        container->setCurrentIndex(index);
    *indexWaits = container->currentIndex() != index;
}

// Chooses the page shown once a page is in at index: the script's waiting
// index when the page arrives there, else a page that asks to be current;
// otherwise Qt's choice stands (the first page of an empty container, made
// current as it went in). The container's signals stay live: every change
// of page at insertion, Qt's first page included, reports onCurrentChanged
// and counts as a change of the current index. The caller runs it as the
// script's own change (as it runs the removal of a page), so that none of
// these voids the script's next index.
template<class Container>
void choosePage(Container *container, int scriptIndex, bool *indexWaits, int index, bool itemCurrent)
{
    const bool waited = *indexWaits && scriptIndex == index;
    if (waited)
        *indexWaits = false;
    if (waited || itemCurrent)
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
        applyScriptIndex(this, index, &m_indexWaits);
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
    m_controlled.runScriptChange(this, [&] {
        const int at = insertWidget(index, item);
        item->setOwnerStack(this);
        item->setQParent(item->parentWidget());
        choosePage(this, m_currentIndexJS, &m_indexWaits, at, item->isCurrent());
    });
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
    // removal takes the widget out of the stack. The page Qt shows next is
    // the script's own doing, as at insertion.
    m_controlled.runScriptChange(this, [&] { removeWidget(item); });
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
        applyScriptIndex(this, index, &m_indexWaits);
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
    m_controlled.runScriptChange(this, [&] {
        const int at = insertTab(index, item, item->text());
        item->setOwnerTabs(this);
        item->setQParent(item->parentWidget());
        choosePage(this, m_currentIndexJS, &m_indexWaits, at, item->isCurrent());
    });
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
        m_controlled.runScriptChange(this, [&] { removeTab(index); });
    WEXAView::removeReactSubview(subview);
}

void RCTQTabWidget::didUpdateReactSubviews() {}
