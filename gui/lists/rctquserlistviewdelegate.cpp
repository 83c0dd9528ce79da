/*
 * Draws one user row and answers its tooltip from the same geometry. paint and helpEvent both take
 * the picture rectangles from rightSlots, so a change there moves drawing and tooltips together.
 * Face and role pictures are fetched lazily: painting a row looks at the record, then at the image
 * loader, and only then asks the view to load the URL. Images found are stored in the record, so
 * these const methods do change the records they paint.
 */
#include "lists/rctquserlistviewdelegate.h"
#include "lists/listtags.h"
#include "lists/rctquserlistdata.h"
#include "lists/rctquserlistmodel.h"
#include "lists/rctquserlistview.h"

#include <wexabridge.h>
#include <wexaimage.h>
#include <wexalog.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtGui/QHelpEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QToolTip>

namespace {
const QColor SelectedBackground(235, 235, 235);
const QColor HoverBackground(240, 240, 240);
const QColor PlainBackground(250, 250, 250);
const QColor TextColor(51, 51, 51);
constexpr int FaceWidth = 40;
constexpr int SlotWidth = 32;
// Seconds between two load requests of one record's face, or of its role
// picture.
constexpr qint64 LoadRetrySeconds = 30;

qint64 wallClock() { return QDateTime::currentSecsSinceEpoch(); }
// One clock serves the delegates of every list, so setClock changes the load throttle for all of
// them.
RCTQUserListViewDelegate::Clock currentClock = &wallClock;

QPixmap hostPicture(const char *path)
{
    QPixmap pixmap(QString::fromLatin1(path));
    if (pixmap.isNull())
        wexa_warning(VoTag::UListView, "load %s error!!", path);
    return pixmap;
}

// size centred in a slot whose left edge is slotLeft, in row r.
QRect centredInSlot(int slotLeft, const QRect &r, const QSize &size)
{
    // A 16 by 16 picture in a 32 high row starts 8 right of slotLeft and 8 below the top. A
    // picture larger than the slot gets a negative offset and sticks out on both sides.
    return QRect(slotLeft + (SlotWidth - size.width()) / 2, r.top() + (r.height() - size.height()) / 2,
                 size.width(), size.height());
}

QString nameText(const RCTQUserListData *record)
{
    return QStringLiteral("%1(%2)").arg(record->name).arg(record->uid);
}
} // namespace

RCTQUserListViewDelegate::RCTQUserListViewDelegate(RCTQUserListView *view, WEXABridge *bridge)
    : QStyledItemDelegate(view),
      WEXAObject("RCTQUserListViewDelegate"),
      view(view),
      bridge(bridge),
      imageLoader(bridge ? bridge->imageLoader() : nullptr),
      // The host application's pictures.
      defaultFace(hostPicture(":/pics/dface.png")),
      flowerPixmap(hostPicture(":/pics/flower.png")),
      handupPixmap(hostPicture(":/pics/handup.png")),
      countFont(view->font())
{
    countFont.setPixelSize(11);
}

RCTQUserListViewDelegate::~RCTQUserListViewDelegate()
{
    for (RCTQUserListIcon *icon : qAsConst(icons))
        icon->release();
}

void RCTQUserListViewDelegate::setClock(Clock clock) { currentClock = clock ? clock : &wallClock; }

QRect RCTQUserListViewDelegate::faceRect(const QRect &r) const
{
    return QRect(r.left(), r.top(), FaceWidth, r.height());
}

QRect RCTQUserListViewDelegate::nameRect(const QRect &r) const
{
    // Up to the row's right edge; the pictures on the right paint over a
    // long name.
    return QRect(QPoint(r.left() + FaceWidth - 1, r.top()), QPoint(r.right(), r.bottom()));
}

QRect RCTQUserListViewDelegate::roleRect(const QRect &r) const
{
    return QRect(r.right() - SlotWidth, r.top(), SlotWidth, r.height());
}

QSize RCTQUserListViewDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return QSize(100, 32);
}

QList<RCTQUserListViewDelegate::Slot>
RCTQUserListViewDelegate::rightSlots(const RCTQUserListData *record, const QRect &r, int *slotRight) const
{
    QList<Slot> placed;
    int left = r.right() - SlotWidth;
    auto place = [&](Slot::Kind kind, const QSize &size, const RCTQUserListIcon *icon) {
        placed.append(Slot{kind, centredInSlot(left, r, size), icon});
        // The step is the picture's own width plus iconSpace, not the slot width, so slots overlap
        // while pictures of equal width do not. In a row from x 0 to 199 the first slot starts at
        // 167: a 16 wide picture is drawn at 175, left becomes 149, and the next 16 wide one is
        // drawn at 157.
        left -= size.width() + iconSpace;
    };
    if (record->handup > 0)
        place(Slot::Handup, handupPixmap.size(), nullptr);
    if (record->flower > 0)
        place(Slot::Flower, flowerPixmap.size(), nullptr);
    if (record->roleImage)
        place(Slot::Role, iconSize, nullptr);
    if (record->flags != 0) {
        // Walking backwards puts the last matching icon rightmost, so the matches read in list
        // order from left to right. One shared bit is enough: icon flags 6 match record flags 4.
        // An icon without an image takes no slot and leaves no gap.
        for (int at = icons.size() - 1; at >= 0; --at) {
            const RCTQUserListIcon *icon = icons.at(at);
            if ((icon->flags & record->flags) && icon->image)
                place(Slot::Icon, iconSize, icon);
        }
    }
    // After one 16 wide picture in a row from 0 to 199, left is 149 and the result 180. That still
    // overlaps the picture's 175 to 190, so helpEvent tests the pictures before the name.
    if (slotRight)
        *slotRight = left + SlotWidth - 1;
    return placed;
}

QPixmap RCTQUserListViewDelegate::faceOf(RCTQUserListData *record) const
{
    if (record->image)
        return record->image->pixmap();
    if (record->icon.isEmpty())
        return defaultFace;
    // The lookup hands over a reference. It is released once the record has the image, and the
    // pixmap is then read through the record.
    if (WEXAImage *found = imageLoader ? imageLoader->queryImageForUrl(record->icon) : nullptr) {
        record->setImage(found);
        found->release();
        return record->image->pixmap();
    }
    const qint64 now = currentClock();
    // The view is asked only after more than 30 seconds: following a request at 1000, the next can
    // go out at 1031. The time is stored only if the view returns true, so a refused load can be
    // asked for again at the next paint.
    if (now - record->faceLoadTime > LoadRetrySeconds && view->loadImageForUrl(record->icon, false))
        record->faceLoadTime = now;
    return defaultFace;
}

void RCTQUserListViewDelegate::findRoleImage(RCTQUserListData *record) const
{
    if (record->roleImage || record->roleIcon.isEmpty())
        return;
    if (WEXAImage *found = imageLoader ? imageLoader->queryImageForUrl(record->roleIcon) : nullptr) {
        record->setRoleImage(found);
        // With the time cleared, a role picture that the record loses later can be requested
        // without waiting out the 30 seconds.
        record->roleLoadTime = 0;
        found->release();
        return;
    }
    const qint64 now = currentClock();
    if (now - record->roleLoadTime > LoadRetrySeconds && view->loadImageForUrl(record->roleIcon, false))
        record->roleLoadTime = now;
}

void RCTQUserListViewDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    RCTQUserListData *record = RCTQUserListModel::user(index);
    if (!record)
        return;
    painter->save();
    const QRect r = option.rect;
    if (option.state & QStyle::State_Selected)
        painter->fillRect(r, SelectedBackground);
    else if (option.state & QStyle::State_MouseOver)
        painter->fillRect(r, HoverBackground);
    else
        painter->fillRect(r, PlainBackground);

    const QPixmap face = faceOf(record);
    if (!face.isNull()) {
        const QRect faceArea(r.left() + (FaceWidth - faceSize.width()) / 2,
                             r.top() + (r.height() - faceSize.height()) / 2, faceSize.width(),
                             faceSize.height());
        painter->drawPixmap(faceArea, face);
    }

    painter->setPen(TextColor);
    painter->drawText(nameRect(r), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, nameText(record));

    // Must come before rightSlots, which gives the role a slot only once roleImage is set. A
    // picture the loader already has thus shows in this same pass.
    findRoleImage(record);
    const QList<Slot> placed = rightSlots(record, r, nullptr);
    for (const Slot &slot : placed) {
        switch (slot.kind) {
        case Slot::Handup:
            painter->drawPixmap(slot.rect.topLeft(), handupPixmap);
            break;
        case Slot::Flower: {
            painter->drawPixmap(slot.rect.topLeft(), flowerPixmap);
            const QFont font = painter->font();
            painter->setFont(countFont);
            painter->setPen(TextColor);
            painter->drawText(slot.rect, Qt::AlignCenter, QString::number(record->flower));
            painter->setFont(font);
            break;
        }
        case Slot::Role:
            painter->drawPixmap(slot.rect, record->roleImage->pixmap());
            break;
        case Slot::Icon:
            painter->drawPixmap(slot.rect, slot.icon->image->pixmap());
            break;
        }
    }
    painter->restore();
}

bool RCTQUserListViewDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                         const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const RCTQUserListData *record = RCTQUserListModel::user(index);
    if (!event || !view || !record)
        return false;
    if (event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QPoint p = event->pos();
    const QRect r = option.rect;
    int slotRight = 0;
    const QList<Slot> placed = rightSlots(record, r, &slotRight);
    QString text;
    // Only the first picture under the pointer counts. If its text is empty, as for a role without
    // a name, the loop still ends and the name area below gets its turn.
    for (const Slot &slot : placed) {
        if (!slot.rect.contains(p))
            continue;
        switch (slot.kind) {
        case Slot::Handup:
            text = QCoreApplication::translate("RCTQUserListView", "Handing up, click to up mic");
            break;
        case Slot::Flower:
            text = QCoreApplication::translate("RCTQUserListView", "%1 flowers").arg(record->flower);
            break;
        case Slot::Role:
            text = record->roleName;
            break;
        case Slot::Icon:
            text = slot.icon->tips;
            break;
        }
        break;
    }
    if (text.isEmpty()) {
        // Ends at slotRight, not at the row's right edge as nameRect does, so that the name is not
        // offered across the whole picture area.
        const QRect names(QPoint(r.left() + FaceWidth - 1, r.top()), QPoint(slotRight, r.bottom()));
        if (names.contains(p))
            text = nameText(record);
    }
    if (text.isEmpty()) {
        QToolTip::showText(QPoint(), QString());
        return false;
    }
    QToolTip::showText(event->globalPos(), text, view);
    return true;
}
