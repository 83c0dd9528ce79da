/*
 * Draws one row of the page list at a time, on the fixed cell size that sizeHint reports. paint
 * derives the frame from the row rectangle and the label from the frame, then reads the scene
 * colour, pixmap and active row from the view. None of these is kept here, so a change shows only
 * once the row is repainted.
 */
#include "lists/rctqwbpagelistviewdelegate.h"
#include "lists/listtags.h"
#include "lists/rctqwbpagelistview.h"

#include <wexalog.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QPainter>

namespace {
const QColor LoadingText(60, 60, 60);
const QColor ActiveColor(141, 173, 56);
const QColor HoverBorder(150, 150, 150);
const QColor PlainBorder(193, 193, 193);
// Partly transparent, so the thumbnail shows through the label of a row that is not active.
const QColor LabelFill(0, 0, 0, 130);
const QColor LabelText(250, 250, 250);
constexpr int TextFlags = Qt::AlignCenter | Qt::TextSingleLine;
} // namespace

RCTQWBPageListViewDelegate::RCTQWBPageListViewDelegate(RCTQWBPageListView *view, RCTQWBPageListModel *model,
                                                       WEXABridge *bridge, QCWareManager *manager)
    : QStyledItemDelegate(view),
      WEXAObject("RCTQWBPageListViewDelegate"),
      view(view),
      model(model),
      bridge(bridge),
      cwareManager(manager)
{
}

RCTQWBPageListViewDelegate::~RCTQWBPageListViewDelegate() = default;

QRect RCTQWBPageListViewDelegate::frameRect(const QRect &row) { return row.adjusted(2, 4, -2, -4); }

QRect RCTQWBPageListViewDelegate::labelRect(const QRect &frame)
{
    // Both corners belong to a QRect built from two points, so the label is 40 by 20 pixels.
    return QRect(QPoint(frame.right() - 39, frame.bottom() - 19), frame.bottomRight());
}

QRect RCTQWBPageListViewDelegate::fittedRect(const QRect &frame, const QSize &size)
{
    // The larger ratio marks the side that limits the scale. A 1600x900 pixmap in a 106x74 frame
    // gives about 15.1 against 12.2, so the width stays 106, the height becomes 59 and the top
    // moves down 7. The size must not be empty; paint passes only pixmaps that are not null.
    const double w = frame.width();
    const double h = frame.height();
    const double rw = size.width() / w;
    const double rh = size.height() / h;
    double drawnWidth = w;
    double drawnHeight = h;
    if (rw > rh)
        drawnHeight = size.height() / rw;
    else
        drawnWidth = size.width() / rh;
    return QRect(int(frame.left() + (w - drawnWidth) / 2), int(frame.top() + (h - drawnHeight) / 2),
                 int(drawnWidth), int(drawnHeight));
}

QSize RCTQWBPageListViewDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return QSize(110, 82);
}

void RCTQWBPageListViewDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                       const QModelIndex &index) const
{
    const int row = index.row();
    const bool debug = view->flags & 0x1;
    if (debug)
        wexa_debug(VoTag::WBPageList, "beginPaint: %d", row);
    painter->save();
    const QRect frame = frameRect(option.rect);
    painter->fillRect(frame, view->sceneColor());
    const QPixmap pixmap = view->pagePixmap(row);
    if (!pixmap.isNull()) {
        painter->drawPixmap(fittedRect(frame, pixmap.size()), pixmap);
    } else {
        painter->setPen(LoadingText);
        painter->drawText(frame, TextFlags, QCoreApplication::translate("RCTQWBPageListView", "Loading ..."));
    }
    const QRect label = labelRect(frame);
    // The active row wins over the hovered one, and hovering leaves the label fill alone.
    QColor border = PlainBorder;
    QColor fill = LabelFill;
    if (row == view->activePage()) {
        border = ActiveColor;
        fill = ActiveColor;
    } else if (option.state & QStyle::State_MouseOver) {
        border = HoverBorder;
    }
    painter->fillRect(label, fill);
    painter->setPen(LabelText);
    painter->drawText(label, TextFlags, QString::number(row + 1));
    // The border comes last so that neither the thumbnail nor the label covers it.
    painter->setPen(QPen(border, 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(frame);
    painter->restore();
    if (debug)
        wexa_debug(VoTag::WBPageList, "endPaint: %d", row);
}

void RCTQWBPageListViewDelegate::timerEvent(QTimerEvent *event) { QStyledItemDelegate::timerEvent(event); }
