#ifndef RCTQUSERLISTVIEWDELEGATE_H
#define RCTQUSERLISTVIEWDELEGATE_H

#include "voguiglobal.h"

#include <wexaobject.h>

#include <QtCore/QList>
#include <QtGui/QFont>
#include <QtGui/QPixmap>
#include <QtWidgets/QStyledItemDelegate>

class ImageLoader;
class RCTQUserListData;
class RCTQUserListIcon;
class RCTQUserListView;
class WEXABridge;

// Paints the rows of a user list (face, "name(uid)", and from the right edge
// leftwards the hand-up mark, the flower with its count, the role picture and
// the matching icons of the icon list) and answers their tooltips. Missing
// face and role pictures are asked of the view while their rows are painted,
// at most once per 30 seconds per record and picture.
//
// GUI thread; a child of its view. Holds one reference per icon of its icon
// list, which the view fills.
class RCTQUserListViewDelegate : public QStyledItemDelegate, public WEXAObject
{
    Q_OBJECT
public:
    RCTQUserListViewDelegate(RCTQUserListView *view, WEXABridge *bridge);
    ~RCTQUserListViewDelegate() override;

    QRect faceRect(const QRect &r) const;
    QRect nameRect(const QRect &r) const;
    QRect roleRect(const QRect &r) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // Seconds since the epoch, for the load throttle; tests set a clock of
    // their own (null restores the wall clock).
    using Clock = qint64 (*)();
    static void setClock(Clock clock);

    RCTQUserListView *view;
    WEXABridge *bridge;
    ImageLoader *imageLoader;
    QList<RCTQUserListIcon *> icons;
    QPixmap defaultFace;
    QPixmap flowerPixmap;
    QPixmap handupPixmap;
    QFont countFont;
    QSize iconSize{16, 16};
    QSize faceSize{24, 24};
    int iconSpace = 2;

private:
    // One picture on the right of a row, in drawing order.
    struct Slot
    {
        enum Kind { Handup, Flower, Role, Icon } kind;
        QRect rect;
        const RCTQUserListIcon *icon = nullptr;
    };
    // The pictures of record's row r from the right edge, and the right edge
    // of the slot that the last one left.
    QList<Slot> rightSlots(const RCTQUserListData *record, const QRect &r, int *slotRight) const;
    QPixmap faceOf(RCTQUserListData *record) const;
    void findRoleImage(RCTQUserListData *record) const;
};

#endif // RCTQUSERLISTVIEWDELEGATE_H
