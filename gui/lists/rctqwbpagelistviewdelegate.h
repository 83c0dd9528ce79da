#ifndef RCTQWBPAGELISTVIEWDELEGATE_H
#define RCTQWBPAGELISTVIEWDELEGATE_H

#include "voguiglobal.h"

#include <wexaobject.h>

#include <QtWidgets/QStyledItemDelegate>

class QCWareManager;
class RCTQWBPageListModel;
class RCTQWBPageListView;
class WEXABridge;

// Paints the numbered thumbnails of a whiteboard page list: the rendered
// page fitted into its frame (or "Loading ..."), the number label in the
// frame's corner and the border, coloured for the active row and the row
// under the mouse. GUI thread; a child of its view.
class RCTQWBPageListViewDelegate : public QStyledItemDelegate, public WEXAObject
{
    Q_OBJECT
public:
    RCTQWBPageListViewDelegate(RCTQWBPageListView *view, RCTQWBPageListModel *model, WEXABridge *bridge,
                               QCWareManager *manager);
    ~RCTQWBPageListViewDelegate() override;

    // The thumbnail frame of a row, and its number label.
    static QRect frameRect(const QRect &row);
    static QRect labelRect(const QRect &frame);
    // size fitted into frame keeping its aspect ratio, centred.
    static QRect fittedRect(const QRect &frame, const QSize &size);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    RCTQWBPageListView *view;
    RCTQWBPageListModel *model;
    WEXABridge *bridge;
    QCWareManager *cwareManager;
};

#endif // RCTQWBPAGELISTVIEWDELEGATE_H
