/*
 * Marks, detaches and lays out the children of native containers; the containers call in here when
 * a page is inserted, when they are destroyed and when an item is resized.
 */
#include "controls/rctqcontainer.h"

#include <wexabridge.h>

#include <QtWidgets/QWidget>

void voAdoptSubview(WEXAView *container, int index, WEXAView *child)
{
    child->flags |= VoPlacedByParent;
    child->reactSetFlags(child->flags);
    // The qualified call bypasses the container's own insertReactSubview, which calls this
    // function and would recurse without end.
    container->WEXAView::insertReactSubview(index, child);
}

void voReleaseSubviews(WEXAView *view)
{
    QWidget *own = view->widget();
    if (!own)
        return;
    const QList<WEXAView *> subviews = view->reactSubviews();
    for (WEXAView *sub : subviews) {
        QWidget *w = sub->widget();
        // A widget that already sits under another parent is left there.
        if (w && own->isAncestorOf(w)) {
            w->hide();
            w->setParent(nullptr);
        }
    }
}

void voLayoutItem(WEXABridge *bridge, WEXAView *item, const QSize &size, bool *inLayout)
{
    if (*inLayout)
        return;
    *inLayout = true;
    if (size.width() > 0 && size.height() > 0 && bridge && bridge->uiManager())
        bridge->uiManager()->layoutUpdateView(item->shadowView(), size.width(), size.height(), 0);
    *inLayout = false;
}
