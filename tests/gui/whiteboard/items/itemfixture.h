#ifndef ITEMFIXTURE_H
#define ITEMFIXTURE_H

// Helpers of the item tests: items from the factory that free themselves,
// offscreen renders of one item, and a scene link that records calls.

#include "whiteboard/items/qwbitem.h"
#include "whiteboard/items/qwbscenelink.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QGraphicsItem>
#include <QtWidgets/QStyleOptionGraphicsItem>

#include <wexalog.h>

#include <QtCore/QStringList>

#include <memory>

struct ItemDeleter
{
    void operator()(QWBItem *item) const
    {
        if (item)
            delete item->graphicsItem();
    }
};
using ItemPtr = std::unique_ptr<QWBItem, ItemDeleter>;

// A new item of kind through the factory (null for kinds without one).
inline ItemPtr makeItem(int kind)
{
    QWBItem::CreateFunc create = QWBItem::factoryOfType(kind);
    return ItemPtr(create ? create(nullptr) : nullptr);
}

// The item painted on a mid-grey image, selected or not, with a
// window-text colour for the selection look.
inline QImage renderItem(QGraphicsItem *item, bool selected, const QSize &size = QSize(120, 100),
                         const QColor &windowText = Qt::black)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(QColor(128, 128, 128));
    QPainter painter(&image);
    QStyleOptionGraphicsItem option;
    option.state = selected ? QStyle::State_Selected : QStyle::State_None;
    option.exposedRect = item->boundingRect();
    option.palette.setColor(QPalette::WindowText, windowText);
    item->paint(&painter, &option, nullptr);
    return image;
}

inline QColor pixel(const QImage &image, int x, int y)
{
    return QColor::fromRgb(image.pixel(x, y));
}

// Whether any pixel of the rect has exactly colour.
inline bool anyPixel(const QImage &image, const QRect &rect, const QColor &colour)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (pixel(image, x, y) == colour)
                return true;
    return false;
}

// Records the runtime's log lines ("W/tag: text") while it lives; the items
// need no runtime, so the tests make none.
class ItemLog
{
public:
    ItemLog() { m_previous = wexa_setlogfunc(&record); lines().clear(); }
    ~ItemLog() { wexa_setlogfunc(m_previous); }

    static QStringList &lines()
    {
        static QStringList recorded;
        return recorded;
    }
    static int count(const QString &line) { return lines().count(line); }

private:
    static int record(int level, const char *tag, const char *msg)
    {
        const char *names = "?EWID";
        lines().append(QStringLiteral("%1/%2: %3")
                           .arg(QChar(names[qBound(0, level, 4)]), QString::fromUtf8(tag),
                                QString::fromUtf8(msg)));
        return 0;
    }
    wexa_log_func m_previous;
};

class RecordingSceneLink : public QWBSceneLink
{
public:
    void updateItemLater(QWBItem *, const QRectF &rect) override { laterRects.append(rect); }
    void addPartUpdate(const QRectF &rect) override { partRects.append(rect); }
    void setBlockPartUpdates() override { ++blocks; }
    void deleteItem(QWBItem *item) override { deleted.append(item); }

    QList<QRectF> laterRects;
    QList<QRectF> partRects;
    QList<QWBItem *> deleted;
    int blocks = 0;
};

#endif // ITEMFIXTURE_H
