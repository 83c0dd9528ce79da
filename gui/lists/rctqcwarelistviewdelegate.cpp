/*
 * Turns one courseware entry into a painted row, with all its rectangles derived from four cached
 * sizes. Qt asks for a size hint, which computes picture width, picture height, row height and top
 * margin from the list's width; painting, tooltips and the rectangle helpers then read those
 * values, so a size hint has to come first. Painting goes from back to front: row background, page
 * picture with annotations, badge, state overlay, frame, delete button and title. While painting,
 * the delegate also records which row last showed its delete button, and the tooltip code relies
 * on that record.
 */
#include "lists/rctqcwarelistviewdelegate.h"
#include "lists/rctqcwarelistdata.h"
#include "lists/rctqcwarelistmodel.h"
#include "lists/rctqcwarelistview.h"
#include "core/kit/voguikit.h"
#include "whiteboard/courseware/qcwaremanager.h"

#include <wexalog.h>

#include <QtGui/QHelpEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolTip>

#include <cmath>

namespace {
// Picture sizes are integers; the fit rules work in doubles and truncate.
int truncated(double value) { return int(value); }

const QColor SelectedBackground(252, 234, 166);
const QColor HoverBackground(252, 240, 192);
const QColor FailedFrame(221, 19, 3);
const QColor ActiveFrame(48, 163, 216);
const QColor PlainFrame(130, 130, 130);
const QColor FailedVeil(80, 80, 80, 120);
const QColor MediaBadge(130, 134, 238);
constexpr int TextFlags = 0x184; // centred on one line
} // namespace

// The view is the QObject parent and so deletes the delegate. The model and bridge are plain
// pointers, while the manager sits in a QPointer that turns null when it is destroyed.
RCTQCWareListViewDelegate::RCTQCWareListViewDelegate(RCTQCWareListView *view, RCTQCWareListModel *model,
                                                     QCWareManager *manager, WEXABridge *bridge)
    : QStyledItemDelegate(view),
      WEXAObject("RCTQCWareListViewDelegate"),
      view(view),
      model(model),
      bridge(bridge),
      cwareManager(manager),
      // The host application's pictures; a missing one stays null.
      docHoldPixmap(QStringLiteral(":/wbres/dochold.png")),
      delWarePixmap(QStringLiteral(":/wbres/delware.png")),
      reloadPixmap(QStringLiteral(":/wbres/reload.png")),
      audioBgPixmap(QStringLiteral(":/wbres/audiobg.jpg")),
      videoBgPixmap(QStringLiteral(":/wbres/videobg.jpg"))
{
}

RCTQCWareListViewDelegate::~RCTQCWareListViewDelegate() = default;

void RCTQCWareListViewDelegate::timerEvent(QTimerEvent *event)
{
    QStyledItemDelegate::timerEvent(event);
}

// Refreshes the cached sizes as a side effect. With view and viewport both 200 wide, the picture
// is 192 x 144, the row 186 high and the top margin 7. If a scroll bar cuts the viewport to 184,
// the picture shrinks to 176 x 132 and the margin grows to 13, but the row stays 186, so showing
// the bar cannot change the total height and hide it again.
QSize RCTQCWareListViewDelegate::itemSizeHint()
{
    // Eight pixels are left for side margins, and the floor of 64 keeps the sizes positive in a
    // very narrow list.
    itemWidth = std::max(view->viewport()->width() - 8, 64);
    thumbHeight = itemWidth * 3 / 4;
    // The list's own width, so the row height stays when the scroll bar shows.
    const int base = view->width() * 3 / 4;
    itemHeight = base + 36;
    thumbTop = (base + 8 - thumbHeight) / 2;
    return QSize(itemWidth, itemHeight);
}

// Every row gets the same size, whatever its index. The cast is needed because Qt's signature is
// const while the calculation stores its results in members.
QSize RCTQCWareListViewDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return const_cast<RCTQCWareListViewDelegate *>(this)->itemSizeHint();
}

// Centres the picture across the row. In a row 200 wide at the origin, a 192-wide picture starts
// at x = 4.
QRect RCTQCWareListViewDelegate::imageRect(const QRect &r) const
{
    return QRect(r.left() + (r.width() - itemWidth) / 2, r.top() + thumbTop, itemWidth, thumbHeight);
}

// The button hangs 4 pixels outside the picture's top left corner, so it must be drawn without the
// picture's clip.
QRect RCTQCWareListViewDelegate::delRect(const QRect &r) const
{
    const QRect image = imageRect(r);
    return QRect(image.left() - 4, image.top() - 4, 16, 16);
}

// The title strip starts on the picture's last pixel row and ends just above the row's bottom. For
// a 144-high picture with margin 7 it runs from y = 150 to 7 + 144 + 7 + 26 = 184, in a row whose
// last line is 185.
QRect RCTQCWareListViewDelegate::textRect(const QRect &r) const
{
    const QRect image = imageRect(r);
    const int bottom = image.top() + thumbHeight - 1;
    return QRect(QPoint(image.left(), bottom),
                 QPoint(image.left() + itemWidth - 1, image.top() + thumbHeight + thumbTop + 26));
}

// Both corner points are inclusive, which makes the badge 28 x 14, set 2 pixels in from the
// picture's left and bottom edges.
QRect RCTQCWareListViewDelegate::badgeRect(const QRect &r) const
{
    const QRect image = imageRect(r);
    const int bottom = image.top() + thumbHeight - 1;
    return QRect(QPoint(image.left() + 2, bottom - 15), QPoint(image.left() + 29, bottom - 2));
}

// Fits the whole page inside the rectangle, keeping its proportions, and reports where it landed.
// The caller's contentRect is written only when the result is true, so its initial value survives
// a failed load.
bool RCTQCWareListViewDelegate::drawContents(QPainter *painter, const QRect &rect, RCTQCWareListData *entry,
                                             QRect *contentRect) const
{
    if (!entry->loadCourseWare() || rect.isEmpty())
        return false;
    const QPixmap pixmap = entry->pixmap();
    if (pixmap.isNull() || pixmap.width() <= 0 || pixmap.height() <= 0)
        return false;
    const double sx = double(pixmap.width()) / rect.width();
    const double sy = double(pixmap.height()) / rect.height();
    double w, h;
    // The larger ratio decides which side is filled. A 1920 x 1080 page in 192 x 144 has ratios 10
    // and 7.5, so it becomes 192 x 108 with 18 pixels free above and below.
    if (sx > sy) {
        w = rect.width();
        h = pixmap.height() / sx;
    } else {
        w = pixmap.width() / sy;
        h = rect.height();
    }
    const double x = (rect.width() - w) * 0.5 + rect.left();
    const double y = (rect.height() - h) * 0.5 + rect.top();
    const QRect target(truncated(x), truncated(y), truncated(w), truncated(h));
    painter->drawPixmap(target, pixmap);
    *contentRect = target;
    return true;
}

// Scales the board's scene so that it covers the page picture, instead of fitting inside it as the
// page does in its frame. It changes the painter's clip and transform without restoring them, so
// the caller must wrap it in save() and restore().
void RCTQCWareListViewDelegate::drawAnnots(QPainter *painter, const QRect &rect, RCTQCWareListData *entry,
                                           const QRect &contentRect) const
{
    if (rect.isEmpty() || contentRect.isEmpty())
        return;
    // Both scene sizes start as -1 x -1, so no annotations appear until the size for the page's
    // orientation has been set.
    const QSize scene = entry->isPageVertical() ? view->vsceneSize() : view->hsceneSize();
    if (scene.width() <= 0 || scene.height() <= 0)
        return;
    const double ax = double(scene.width()) / contentRect.width();
    const double ay = double(scene.height()) / contentRect.height();
    double fitW, fitH;
    // The smaller ratio wins here. A 1920 x 1440 scene over a 192 x 108 page has ratios 10 and
    // 13.3, so it becomes 192 x 144 and extends 18 pixels past the page at top and bottom.
    if (ay > ax) {
        fitW = contentRect.width();
        fitH = scene.height() / ax;
    } else {
        fitW = scene.width() / ay;
        fitH = contentRect.height();
    }
    const double x = (rect.width() - fitW) * 0.5 + rect.left();
    const double y = (rect.height() - fitH) * 0.5 + rect.top();
    const QRect sceneRect(truncated(x), truncated(y), truncated(fitW), truncated(fitH));
    if (sceneRect.isEmpty() || !sceneRect.intersects(contentRect))
        return;
    // Strokes the board drew beside the page stay inside the thumbnail.
    painter->setClipRect(sceneRect & contentRect, Qt::ReplaceClip);
    // This has to follow the clip, which is given in row coordinates. Scene points are scaled
    // first and then moved: at scale 0.1 and origin (4, 7), scene point (960, 720) lands on (100,
    // 79).
    QTransform transform;
    transform.translate(x, y);
    transform.scale(double(sceneRect.width()) / scene.width(), double(sceneRect.height()) / scene.height());
    painter->setTransform(transform);
    entry->drawAnnots(painter);
}

// Formats are tested in the order document, image, audio, video, and the first match wins. A
// document format outside the named ones leaves the fill colour invalid and so gets no badge.
void RCTQCWareListViewDelegate::drawBadge(QPainter *painter, const QRect &rowRect, const QRect &image,
                                          const RCTQCWareListData *entry) const
{
    QColor fill;
    QString text;
    const QString &type = entry->type;
    if (model->isDocFmt(type)) {
        if (type == QLatin1String("pdf")) {
            fill = QColor(252, 92, 94);
            text = QStringLiteral("PDF");
        } else if (type == QLatin1String("doc") || type == QLatin1String("docx")) {
            fill = QColor(81, 153, 252);
            text = QStringLiteral("DOC");
        } else if (type == QLatin1String("ppt") || type == QLatin1String("pptx")) {
            fill = QColor(253, 151, 77);
            text = QStringLiteral("PPT");
        } else if (type == QLatin1String("xls") || type == QLatin1String("xlsx")) {
            fill = QColor(102, 194, 50);
            text = QStringLiteral("XLS");
        }
    } else if (model->isImgFmt(type)) {
        fill = QColor(253, 119, 75);
        text = QStringLiteral("IMG");
    } else if (model->isAudioFmt(type)) {
        fill = MediaBadge;
        text = QStringLiteral("音频");
    } else if (model->isVideoFmt(type)) {
        fill = MediaBadge;
        text = QStringLiteral("视频");
    }
    painter->save();
    painter->setClipRect(image, Qt::ReplaceClip);
    painter->setPen(Qt::white);
    QFont font = view->font();
    font.setPixelSize(11);
    painter->setFont(font);
    // Repeats that precedence, so a type listed as both image and audio keeps its picture and its
    // IMG badge. A media background covers whatever was drawn before it, and the badge has to come
    // after.
    if (model->isAudioFmt(type) && !model->isDocFmt(type) && !model->isImgFmt(type))
        painter->drawPixmap(image, audioBgPixmap);
    else if (model->isVideoFmt(type) && !model->isDocFmt(type) && !model->isImgFmt(type)
             && !model->isAudioFmt(type))
        painter->drawPixmap(image, videoBgPixmap);
    if (fill.isValid()) {
        const QRect badge = badgeRect(rowRect);
        painter->fillRect(badge, fill);
        painter->drawText(badge, TextFlags, text);
    }
    painter->restore();
}

// Darkens the picture around a round window and covers the unfinished share of the window with a
// pie. The progress is expected to lie between 0 and 100.
void RCTQCWareListViewDelegate::drawProgress(QPainter *painter, const QRect &image, int progress) const
{
    const int left = image.left();
    const int top = image.top();
    const int w = itemWidth;
    const int h = thumbHeight;
    const int windowLeft = left + (w + 16 - h) / 2;
    QPainterPath veil;
    veil.addRect(image);
    QPainterPath window;
    window.addEllipse(QRectF(windowLeft, top + 8, h - 16, h - 16));
    veil = veil.subtracted(window);
    const int d = h - 22;
    const QRectF pie(windowLeft + 3, top + 11, d, d);
    // The pie starts at twelve o'clock, and positive angles run counterclockwise. At 25 percent it
    // sweeps 270 degrees and leaves the quarter from twelve to three clear, so the clear part
    // grows clockwise. It lies 3 pixels inside the window and never overlaps the surround, which
    // the path's default odd-even fill would otherwise cancel out.
    veil.moveTo(windowLeft + 3 + d / 2, top + 11 + d / 2);
    veil.arcTo(pie, 90, (1.0 - progress / 100.0) * 360.0);
    painter->fillPath(veil, QColor(0, 0, 0, 120));
}

void RCTQCWareListViewDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    RCTQCWareListData *entry = model->courseWare(index);
    if (!entry)
        return;
    const bool debug = view->flags & 0x1;
    if (debug)
        wexa_debug(VoTag::CWareList, "beginPaint: %d", index.row());
    // Painting is const in Qt, but the hovered delete button has to be remembered for helpEvent().
    auto *self = const_cast<RCTQCWareListViewDelegate *>(this);
    const bool busy = view->isDraggingOrSelectingState();
    painter->save();
    if (dragPainting) {
        painter->setOpacity(0.6);
    } else if (option.state & QStyle::State_Selected) {
        painter->fillRect(option.rect, SelectedBackground);
    } else if ((option.state & QStyle::State_MouseOver) && !busy) {
        painter->fillRect(option.rect, HoverBackground);
    }
    QPen pen;
    const QRect image = imageRect(option.rect);
    // State 2 shows the page, 1 the placeholder with progress, 3 the placeholder with a veil and
    // reload picture; other values show the bare placeholder.
    if (entry->state == 2) {
        painter->save();
        painter->fillRect(image, view->sceneColor());
        painter->setClipRect(image, Qt::ReplaceClip);
        // An entry with an empty md5 has annotations even without a page picture, and they are
        // then laid out over the whole picture area.
        QRect contentRect = image;
        if (drawContents(painter, image, entry, &contentRect) || entry->md5.isEmpty())
            drawAnnots(painter, image, entry, contentRect);
        painter->restore();
        if (!entry->type.isEmpty())
            drawBadge(painter, option.rect, image, entry);
    } else {
        painter->drawPixmap(image, docHoldPixmap);
    }
    // Failure outranks being active, so a failed active entry gets the red frame.
    if (entry->state == 3) {
        pen.setColor(FailedFrame);
    } else if (!entry->md5.isEmpty() && entry->md5 == view->activeCourseWare()) {
        pen.setColor(ActiveFrame);
        pen.setWidth(2);
    } else {
        pen.setColor(PlainFrame);
    }
    if (entry->state == 1) {
        drawProgress(painter, image, entry->progress);
    } else if (entry->state == 3) {
        painter->fillRect(image, FailedVeil);
        const int s = (2 * thumbHeight) / 5;
        painter->drawPixmap(QRect(image.left() + (itemWidth - s) / 2, image.top() + (thumbHeight - s) / 2, s, s),
                            reloadPixmap);
    }
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(image);
    // Bit 0x1 of the flags permits deletion. Without a press the button follows the mouse; during
    // one it stays on the pressed entry only, hovered or not.
    if ((entry->flags & 0x1) && !busy) {
        if (!pressedDeleteItem) {
            if (option.state & QStyle::State_MouseOver) {
                painter->drawPixmap(delRect(option.rect), delWarePixmap);
                self->hoverDeleteItem = entry;
            }
        } else if (pressedDeleteItem == entry) {
            painter->drawPixmap(delRect(option.rect), delWarePixmap);
            self->hoverDeleteItem = entry;
        }
    }
    // The pen set for the frame is still in use, so the title takes the frame's colour.
    const QRect text = textRect(option.rect);
    const QString title = painter->fontMetrics().elidedText(entry->title, Qt::ElideRight, text.width());
    painter->drawText(text, TextFlags, title);
    painter->restore();
    if (debug)
        wexa_debug(VoTag::CWareList, "endPaint: %d", index.row());
}

bool RCTQCWareListViewDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *itemView,
                                          const QStyleOptionViewItem &option, const QModelIndex &index)
{
    RCTQCWareListData *entry = model->courseWare(index);
    if (!event || !itemView || !entry)
        return false;
    if (event->type() != QEvent::ToolTip)
        return QAbstractItemDelegate::helpEvent(event, itemView, option, index);
    // The remembered entry is not cleared while painting, so the flag and the mouse position are
    // checked again here.
    if ((entry->flags & 0x1) && entry == hoverDeleteItem && delRect(option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), RCTQCWareListView::tr("Delete"), itemView);
        return true;
    }
    // Outside the title any open tooltip is hidden, so that it does not linger over the picture.
    if (!textRect(option.rect).contains(event->pos())) {
        QToolTip::hideText();
        return false;
    }
    QToolTip::showText(event->globalPos(), entry->title, itemView);
    return true;
}
