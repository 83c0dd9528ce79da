#ifndef QWBSCENELINK_H
#define QWBSCENELINK_H

#include <QtCore/QRectF>

class QWBItem;
class QWBItemInfo;

// What a board item asks of the board scene that holds it: deferred and
// part repaints and its own removal. The board scene implements it; items
// outside a board have none. Items stay below the scene this way and never
// include it. GUI thread only.
class QWBSceneLink
{
public:
    virtual ~QWBSceneLink() = default;

    // Repaint rect of item on the scene's next repaint tick (an empty rect
    // stands for the whole item); the tick calls QWBItem::updateNow.
    virtual void updateItemLater(QWBItem *item, const QRectF &rect) = 0;
    // A changed rect for the scene's part updates.
    virtual void addPartUpdate(const QRectF &rect) = 0;
    // The next repaint must be a full one.
    virtual void setBlockPartUpdates() = 0;
    // The item is being destroyed: drop every reference to it.
    virtual void deleteItem(QWBItem *item) = 0;
    // The user changed the item in place (typing): info goes to the peers
    // as an edit at once. Links without peers ignore it.
    virtual void itemEdited(const QWBItemInfo &info) { Q_UNUSED(info); }
};

#endif // QWBSCENELINK_H
