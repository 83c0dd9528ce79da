/*
 * Turns a script's splitter and panes into a QSplitter with QWidget panes. insertReactSubview
 * adopts a pane, puts it into the splitter at the same index and copies its settings. A pane with
 * an initial size queues updateSize, which collects the initial sizes and size hints of all panes
 * and has initialSizes work out the list for setSizes. A pane that is resized lays out its own
 * children.
 */
#include "controls/rctqsplitter.h"
#include "controls/rctqcontainer.h"
#include "core/kit/voguikit.h"

#include <wexabridge.h>
#include <wexalog.h>

#include <QtGui/QResizeEvent>

// ---- RCTQSplitItem ---------------------------------------------------------

RCTQSplitItem::RCTQSplitItem(WEXABridge *bridge)
    : QWidget(nullptr)
    , WEXAView("RCTQSplitItem", this, 0)
    , m_bridge(bridge)
{
}

RCTQSplitItem::~RCTQSplitItem() { voReleaseSubviews(this); }

void RCTQSplitItem::setQParent(QWidget *parent)
{
    // Setting the same parent again would take the pane out of its splitter
    // and append it at the end.
    if (parent && parent == parentWidget()) {
        show();
        return;
    }
    WEXAView::setQParent(parent);
}

void RCTQSplitItem::paintEvent(QPaintEvent *) { voPaintWidgetBackground(this); }

void RCTQSplitItem::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Runs on the first resize only. The flag is set before the call, so a resize arriving during
    // setQParent does not come in here again. If the pane has a parent, the call just shows it.
    if (!m_parentAnnounced) {
        m_parentAnnounced = true;
        setQParent(parentWidget());
    }
    voLayoutItem(m_bridge, this, event->size(), &m_inLayout);
}

// ---- RCTQSplitter ----------------------------------------------------------

RCTQSplitter::RCTQSplitter(WEXABridge *bridge)
    : QSplitter(nullptr)
    , WEXAView("RCTQSplitter", this, 0x100)
    , m_bridge(bridge)
{
}

RCTQSplitter::~RCTQSplitter()
{
    // The panes are the runtime's views: they outlive the splitter.
    voReleaseSubviews(this);
}

void RCTQSplitter::insertReactSubview(int index, WEXAView *subview)
{
    if (!subview)
        return;
    auto *item = qobject_cast<RCTQSplitItem *>(subview->widget());
    if (!item) {
        wexa_error(VoTag::Splitter, "subview should be of type RCTQSplitItem: %s", subview->viewName());
        return;
    }
    voAdoptSubview(this, index, subview);
    insertWidget(index, item);
    // These two address the pane by index, so they have to follow insertWidget.
    setCollapsible(index, item->collapsible());
    setStretchFactor(index, item->stretchFactor());
    // While a call is pending, further panes queue none, as updateSize reads every pane anyway. It
    // is invoked by name, so it has to stay a slot.
    if (item->initSize() != -1 && !m_sizeUpdatePending) {
        m_sizeUpdatePending = true;
        QMetaObject::invokeMethod(this, "updateSize", Qt::QueuedConnection);
    }
}

void RCTQSplitter::removeReactSubview(WEXAView *subview)
{
    // QSplitter drops a pane itself when its widget leaves or goes.
    WEXAView::removeReactSubview(subview);
}

void RCTQSplitter::didUpdateReactSubviews() {}

// With initial sizes {200, -1, -1}, current sizes adding up to 500 and a total of 600, the room is
// 400 and the result {200, 200, 200}. With {300, -1} and both totals 0, the room is -300 and the
// second pane gets its hint.
QList<int> RCTQSplitter::initialSizes(const QList<int> &initSizes, const QList<int> &current, int total,
                                      const QList<int> &hints)
{
    int given = 0;
    int open = 0;
    for (int s : initSizes) {
        if (s >= 0)
            given += s;
        else
            ++open;
    }
    int currentTotal = 0;
    for (int s : current)
        currentTotal += s;
    const int room = qMax(total, currentTotal) - given;
    QList<int> sizes;
    for (int i = 0; i < initSizes.size(); ++i) {
        // An initial size of 0 counts as given and is kept. Past this test the entry is negative,
        // so open is at least 1 and the division cannot be by zero.
        if (initSizes.at(i) >= 0)
            sizes.append(initSizes.at(i));
        else if (room > 0)
            sizes.append(qMax(1, room / open));
        else
            sizes.append(qMax(1, hints.value(i, 1))); // no room known: the pane's own size
    }
    return sizes;
}

void RCTQSplitter::updateSize()
{
    // Cleared first, so that a pane inserted from here on can queue a new update.
    m_sizeUpdatePending = false;
    QList<int> initSizes;
    QList<int> hints;
    for (int i = 0; i < count(); ++i) {
        auto *item = qobject_cast<RCTQSplitItem *>(QSplitter::widget(i));
        initSizes.append(item ? item->initSize() : -1);
        const QSize hint = QSplitter::widget(i)->sizeHint();
        hints.append(orientation() == Qt::Horizontal ? hint.width() : hint.height());
    }
    // Qt takes -1 as 0, which collapses a collapsible pane: the panes
    // without an initial size share the room instead.
    int total = orientation() == Qt::Horizontal ? width() : height();
    // Three panes have two handles between them; qMax keeps an empty splitter from gaining a
    // handle's width.
    total -= qMax(0, count() - 1) * handleWidth();
    setSizes(initialSizes(initSizes, sizes(), total, hints));
}
