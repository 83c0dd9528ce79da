#ifndef RCTQCWARELISTVIEWDELEGATE_H
#define RCTQCWARELISTVIEWDELEGATE_H

#include "voguiglobal.h"

#include <wexaobject.h>

#include <QtCore/QPointer>
#include <QtGui/QPixmap>
#include <QtWidgets/QStyledItemDelegate>

class QCWareManager;
class RCTQCWareListData;
class RCTQCWareListModel;
class RCTQCWareListView;
class WEXABridge;

// Paints the rows of a courseware list and fixes their geometry: a 4:3
// picture (thumbnail with annotations, media background or placeholder),
// badge, progress disk, state frame, title and delete button; answers the
// tooltips of the delete button and the title.
//
// Lives on the GUI thread, a child of its view. Sizes follow the list's
// width.
class RCTQCWareListViewDelegate : public QStyledItemDelegate, public WEXAObject
{
    Q_OBJECT
public:
    RCTQCWareListViewDelegate(RCTQCWareListView *view, RCTQCWareListModel *model, QCWareManager *manager,
                              WEXABridge *bridge);
    ~RCTQCWareListViewDelegate() override;

    QSize itemSizeHint();
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QRect imageRect(const QRect &rowRect) const;
    QRect delRect(const QRect &rowRect) const;
    QRect textRect(const QRect &rowRect) const;
    QRect badgeRect(const QRect &rowRect) const;

    bool drawContents(QPainter *painter, const QRect &rect, RCTQCWareListData *entry, QRect *contentRect) const;
    void drawAnnots(QPainter *painter, const QRect &rect, RCTQCWareListData *entry,
                    const QRect &contentRect) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // Compared by value only: entries belong to the model.
    RCTQCWareListData *hoverDeleteItem = nullptr;
    RCTQCWareListData *pressedDeleteItem = nullptr;
    int itemWidth = 0;
    int thumbHeight = 0;
    int itemHeight = 0;
    int thumbTop = 0;
    bool dragPainting = false;

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void drawBadge(QPainter *painter, const QRect &rowRect, const QRect &image, const RCTQCWareListData *entry) const;
    void drawProgress(QPainter *painter, const QRect &image, int progress) const;

    RCTQCWareListView *view;
    RCTQCWareListModel *model;
    WEXABridge *bridge;
    QPointer<QCWareManager> cwareManager;
    QPixmap docHoldPixmap;
    QPixmap delWarePixmap;
    QPixmap reloadPixmap;
    QPixmap audioBgPixmap;
    QPixmap videoBgPixmap;
};

#endif // RCTQCWARELISTVIEWDELEGATE_H
