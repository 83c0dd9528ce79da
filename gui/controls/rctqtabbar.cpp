/*
 * Shows a script's list of items as tabs and reports what the user does with them, adding each
 * tab's data to Qt's plain index. New lists are merged into the existing tabs in setItems, which
 * also applies the script's index if that came before the items. m_items mirrors the tabs in their
 * shown order, so that an unchanged list can be skipped. Close buttons are made here per item
 * unless tabsClosable lets QTabBar make its own. Mouse presses beside the tabs can be left to the
 * parent, for dragging the window.
 */
#include "controls/rctqtabbar.h"

#include <wexabridge.h>
#include <wexalog.h>

#include <QtGui/QContextMenuEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QStylePainter>

// ---- HbTabCloseButton --------------------------------------------------------

HbTabCloseButton::HbTabCloseButton(QWidget *parent)
    : QAbstractButton(parent)
    , WEXAObject("HbTabCloseButton")
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setToolTip(tr("Close Tab"));
    resize(sizeHint());
}

HbTabCloseButton::~HbTabCloseButton() = default;

QSize HbTabCloseButton::sizeHint() const
{
    // The metrics may depend on a style sheet, which applies only once the widget is polished.
    ensurePolished();
    return QSize(style()->pixelMetric(QStyle::PM_TabCloseIndicatorWidth, nullptr, this),
                 style()->pixelMetric(QStyle::PM_TabCloseIndicatorHeight, nullptr, this));
}

QSize HbTabCloseButton::minimumSizeHint() const { return sizeHint(); }

void HbTabCloseButton::enterEvent(QEvent *event)
{
    // The raised look depends on underMouse(), so entering and leaving need a repaint; a disabled
    // button looks the same either way.
    if (isEnabled())
        update();
    QAbstractButton::enterEvent(event);
}

void HbTabCloseButton::leaveEvent(QEvent *event)
{
    if (isEnabled())
        update();
    QAbstractButton::leaveEvent(event);
}

void HbTabCloseButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QStyleOption option;
    option.initFrom(this);
    option.state |= QStyle::State_AutoRaise;
    if (isEnabled() && underMouse() && !isChecked() && !isDown())
        option.state |= QStyle::State_Raised;
    if (isChecked())
        option.state |= QStyle::State_On;
    if (isDown())
        option.state |= QStyle::State_Sunken;
    // The button on the current tab is drawn as selected. RCTQTabBar is tried first because it is
    // a QTabBar too and would also match the second cast.
    if (auto *bar = qobject_cast<RCTQTabBar *>(parentWidget())) {
        if (bar->tabButton(bar->currentIndex(), bar->closeSide()) == this)
            option.state |= QStyle::State_Selected;
    } else if (auto *plain = qobject_cast<QTabBar *>(parentWidget())) {
        const auto side = QTabBar::ButtonPosition(
            style()->styleHint(QStyle::SH_TabBar_CloseButtonPosition, nullptr, plain));
        if (plain->tabButton(plain->currentIndex(), side) == this)
            option.state |= QStyle::State_Selected;
    }
    style()->drawPrimitive(QStyle::PE_IndicatorTabClose, &option, &p, this);
}

// ---- RCTQTabBar --------------------------------------------------------------

namespace {

// Beyond this many items a list is cut: every tab is measured at each
// layout, and a bar of more tabs than this cannot be read anyway.
constexpr int MaxTabs = 1000;

struct TabItem {
    QString text;
    QString tooltip;
    QVariant data;
    bool closable = false;
};

// Missing keys give empty text and no close button. Without "data" the text stands in: {text: "A"}
// yields the data "A". A "data" key that is present but null stays null.
TabItem readItem(const QVariant &element)
{
    const QVariantMap map = element.toMap();
    TabItem item;
    item.text = map.value(QStringLiteral("text")).toString();
    item.tooltip = map.value(QStringLiteral("tooltip")).toString();
    item.data = map.contains(QStringLiteral("data")) ? map.value(QStringLiteral("data")) : QVariant(item.text);
    item.closable = map.value(QStringLiteral("closable")).toBool();
    return item;
}

} // namespace

RCTQTabBar::RCTQTabBar(WEXABridge *bridge)
    : QTabBar(nullptr)
    , VoControlView("RCTQTabBar", this, 0x100)
    , m_bridge(bridge)
{
    // QOverload picks the base class's one-argument signals, which are sent on as this class's own
    // with the data added. Index -1, as for an empty bar or a click beside the tabs, carries an
    // invalid QVariant.
    connect(this, QOverload<int>::of(&QTabBar::currentChanged), this,
            [this](int index) { emit currentChanged(index, dataAt(index)); });
    connect(this, QOverload<int>::of(&QTabBar::tabBarClicked), this,
            [this](int index) { emit tabBarClicked(index, dataAt(index)); });
    connect(this, QOverload<int>::of(&QTabBar::tabBarDoubleClicked), this,
            [this](int index) { emit tabBarDoubleClicked(index, dataAt(index)); });
    connect(this, QOverload<int>::of(&QTabBar::tabCloseRequested), this,
            [this](int index) { emit tabCloseRequested(index, dataAt(index)); });
    connect(this, &QTabBar::tabMoved, this, &RCTQTabBar::onTabMoved);
}

RCTQTabBar::~RCTQTabBar() = default;

QTabBar::ButtonPosition RCTQTabBar::closeSide() const
{
    return QTabBar::ButtonPosition(style()->styleHint(QStyle::SH_TabBar_CloseButtonPosition, nullptr, this));
}

void RCTQTabBar::installCloseButton(int index)
{
    auto *button = new HbTabCloseButton(this);
    // The index is not captured, since it goes stale when tabs move or go; closeTab finds it from
    // the button.
    connect(button, &QAbstractButton::clicked, this, &RCTQTabBar::closeTab);
    setTabButton(index, closeSide(), button);
}

void RCTQTabBar::setItems(const QVariant &value)
{
    QVariantList list = value.toList();
    if (list.size() > MaxTabs) {
        wexa_warning(VoTag::TabBar, "too many items: %d, the first %d are shown", int(list.size()), MaxTabs);
        // Cut before the comparison, so that sending the same overlong list again still counts as
        // unchanged. Of 1200 items the last 200 go.
        list.erase(list.begin() + MaxTabs, list.end());
    }
    if (list.size() == m_items.size()) {
        bool same = true;
        for (int i = 0; same && i < list.size(); ++i)
            same = list.at(i) == m_items.at(i);
        if (same)
            return;
    }
    // Index and data are noted before any change, to tell at the end whether the current tab
    // became another one.
    const int before = currentIndex();
    const QVariant beforeData = dataAt(before);
    const bool blocked = blockSignals(true);
    const bool ownButtons = tabsClosable();
    const QTabBar::ButtonPosition side = closeSide();
    const int oldCount = m_items.size();
    const int newCount = list.size();
    // QTabBar lays out all its tabs at each insertion and removal while it
    // is shown, and at each close button always. The bar is hidden while the
    // list goes in and its tabs are not measured meanwhile; they are laid
    // out once, when it is shown again (or asked for its size).
    const bool shown = isVisible();
    const bool focused = hasFocus();
    if (shown)
        hide();
    m_filling = true;
    // Only the tail grows or shrinks, and the shared range is then updated in place. From 3 to 5
    // items, tabs 3 and 4 are added and 0 to 2 compared; from 5 to 3, tabs 4 and 3 are removed,
    // last first, so that the indexes still to be visited stay valid.
    for (int i = oldCount; i < newCount; ++i) {
        const TabItem item = readItem(list.at(i));
        const int at = addTab(item.text);
        if (!item.tooltip.isEmpty())
            setTabToolTip(at, item.tooltip);
        setTabData(at, item.data);
        if (item.closable && !ownButtons)
            installCloseButton(at);
    }
    for (int i = oldCount - 1; i >= newCount; --i)
        removeTab(i);
    for (int i = 0; i < qMin(oldCount, newCount); ++i) {
        const TabItem item = readItem(list.at(i));
        if (tabText(i) != item.text)
            setTabText(i, item.text);
        if (tabToolTip(i) != item.tooltip)
            setTabToolTip(i, item.tooltip);
        if (tabData(i) != item.data)
            setTabData(i, item.data);
        QWidget *button = tabButton(i, side);
        if (bool(button) != item.closable && !ownButtons) {
            if (item.closable) {
                installCloseButton(i);
            } else {
                setTabButton(i, side, nullptr);
                // Qt does not delete a replaced button. Deletion is deferred because this may be
                // the very button whose click is still being handled.
                button->deleteLater();
            }
        }
    }
    // If the script set index 2 while there were no items, before is -1 here and tab 2 is now
    // chosen. QTabBar ignores an index out of range.
    if (before != m_currentIndexJS)
        setCurrentIndex(m_currentIndexJS);
    // Must be cleared before the layout below, or every tab would be measured as 0 by 0.
    m_filling = false;
    // Forgets the measures and marks the layout as due.
    QEvent measures(QEvent::FontChange);
    QTabBar::changeEvent(&measures);
    if (shown) {
        show();
        // Hiding the bar took its focus away.
        if (focused)
            setFocus(Qt::OtherFocusReason);
    }
    // Restores the caller's own blocking state, and must come before the emit below, which would
    // otherwise go unheard.
    blockSignals(blocked);
    m_items = list;
    const int after = currentIndex();
    const QVariant afterData = dataAt(after);
    // The script's own list moved the tab: heard and counted, but it never
    // voids the script's next index.
    if (after != before || afterData != beforeData)
        m_controlled.runScriptChange(this, [&] { emit currentChanged(after, afterData); });
}

void RCTQTabBar::setCurrentIndexJS(int index)
{
    // A refused index leaves both the stored and the shown one as they were.
    if (!m_controlled.accepts(this))
        return;
    m_currentIndexJS = index;
    if (m_items.isEmpty())
        return; // waits for the items
    voSetQuietly(this, [&] { setCurrentIndex(index); });
}

// Keeps m_items in the shown order. After dragging the first tab of [a, b, c] to the end it holds
// [b, c, a], so a script that sends [a, b, c] again gets its order back instead of being skipped
// as unchanged.
void RCTQTabBar::onTabMoved(int from, int to)
{
    if (from >= 0 && to >= 0 && from < m_items.size() && to < m_items.size())
        m_items.move(from, to);
}

void RCTQTabBar::closeTab()
{
    QObject *button = sender();
    const QTabBar::ButtonPosition side = closeSide();
    for (int i = 0; i < count(); ++i) {
        if (tabButton(i, side) == button) {
            emit tabCloseRequested(i, tabData(i));
            return;
        }
    }
}

QSize RCTQTabBar::tabSizeHint(int index) const
{
    return m_filling ? QSize(0, 0) : QTabBar::tabSizeHint(index);
}

bool RCTQTabBar::passesOn(QMouseEvent *event) const
{
    return getDragMove() && tabAt(event->localPos().toPoint()) == -1;
}

void RCTQTabBar::mousePressEvent(QMouseEvent *event)
{
    // Clears what a press without a release may have left behind.
    m_pressPassedOn = false;
    if (passesOn(event)) {
        // The window may be dragged by the bar's empty part.
        m_pressPassedOn = true;
        event->ignore();
        return;
    }
    QTabBar::mousePressEvent(event);
}

void RCTQTabBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (passesOn(event)) {
        m_pressPassedOn = true;
        event->ignore();
        return;
    }
    // QWidget's default handler treats a double click as a press, so mousePressEvent above runs
    // for it.
    QWidget::mouseDoubleClickEvent(event);
}

void RCTQTabBar::mouseMoveEvent(QMouseEvent *event)
{
    // Goes by the press, not the present position: the pointer may cross a tab during a drag, and
    // the parent must get the whole sequence.
    if (m_pressPassedOn) {
        event->ignore();
        return;
    }
    QTabBar::mouseMoveEvent(event);
}

void RCTQTabBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_pressPassedOn) {
        m_pressPassedOn = false;
        event->ignore();
        return;
    }
    QTabBar::mouseReleaseEvent(event);
}

void RCTQTabBar::contextMenuEvent(QContextMenuEvent *event)
{
    const int index = tabAt(event->pos());
    if (index >= 0) {
        const QVariantMap record{
            {QStringLiteral("reason"), int(event->reason())},
            {QStringLiteral("x"), event->pos().x()},
            {QStringLiteral("y"), event->pos().y()},
            {QStringLiteral("globalX"), event->globalPos().x()},
            {QStringLiteral("globalY"), event->globalPos().y()},
        };
        emit tabContextMenu(index, tabData(index), record);
    }
    // The base handler ignores the event, so it also travels on to the parent.
    QWidget::contextMenuEvent(event);
}
