#include "whiteboard/items/qwbtextitem.h"
#include "whiteboard/items/qwbscenelink.h"
#include "whiteboard/wbtags.h"

#include <wexalog.h>

#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>


QWBTextItem::QWBTextItem(WEXABridge *bridge)
    : QGraphicsTextItemEx(nullptr), QWBItem(bridge, this, 9, 0, "QWBTextItem")
{
    document()->setUndoRedoEnabled(false);
    setAcceptRichText(false);
    connect(this, &QGraphicsTextItemEx::textChanged, this, &QWBTextItem::onTextChanged);
}

QWBItem *QWBTextItem::createItem(WEXABridge *bridge)
{
    return new QWBTextItem(bridge);
}

QPainterPath QWBTextItem::createShapePath()
{
    QPainterPath path;
    path.addRect(boundingRect());
    const QPointF pos = itemPos();
    if (!pos.isNull())
        path.translate(pos);
    return path;
}

QVariantMap QWBTextItem::itemProps(int flags) const
{
    QVariantMap map = QWBItem::itemProps(flags);
    if (flags & QWBRecord::Geometry) {
        map.insert(QWBRecord::KeyX, pos().x());
        map.insert(QWBRecord::KeyY, pos().y());
    }
    if (flags & QWBRecord::Content) {
        QString text = toPlainText();
        if (text.size() > QWBRecord::MaxTextLength) {
            wexa_warning(VoTag::WBText, "too many text: %d", int(text.size()));
            text.truncate(QWBRecord::MaxTextLength);
        }
        map.insert(QWBRecord::KeyText, text);
    }
    return map;
}

bool QWBTextItem::changeProps(const QVariantMap &props)
{
    // The base refuses other ids and kinds, and values no board writes (a
    // text beyond the cap among them), before anything changes.
    if (!QWBItem::changeProps(props))
        return false;
    changePosProps(props);
    const auto text = props.constFind(QWBRecord::KeyText);
    if (text != props.constEnd()) {
        const QString value = text->toString();
        // An equal text leaves the document (and a local user's cursor in
        // it) alone.
        if (value != toPlainText()) {
            m_applyingProps = true;
            setPlainText(value);
            m_applyingProps = false;
        }
        setBlockPartUpdates();
    }
    return true;
}

void QWBTextItem::setDrawFont(const QFont &font)
{
    setFont(font);
    QWBItem::setDrawFont(font);
    addStyleFlag(QWBRecord::StyleFontSize);
}

void QWBTextItem::setDrawPen(const QPen &pen)
{
    setDefaultTextColor(pen.color());
    QWBItem::setDrawPen(pen);
    addStyleFlag(QWBRecord::StyleColor);
}

bool QWBTextItem::beginDraw(const QPointF &p)
{
    // The box's left edge at the press point, centred on it vertically.
    const qreal h = boundingRect().height();
    setItemPos(QPointF(QWBRecord::roundCoord(p.x()), QWBRecord::roundCoord(p.y() - h * 0.5)));
    return QWBItem::beginDraw(p);
}

bool QWBTextItem::drawing(const QPointF &)
{
    return true;
}

bool QWBTextItem::endDraw(const QPointF &)
{
    return true;
}

bool QWBTextItem::beginEdit()
{
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    setTextCursor(cursor);
    setTextInteractionFlags(Qt::TextEditorInteraction);
    setFocus(Qt::OtherFocusReason);
    return true;
}

bool QWBTextItem::endEdit()
{
    setTextInteractionFlags(Qt::NoTextInteraction);
    setTextCursor(QTextCursor());
    setShapeChanged(true);
    return !toPlainText().isEmpty();
}

void QWBTextItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option,
                        QWidget *widget)
{
    QStyleOptionGraphicsItem plain(*option);
    plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    QGraphicsTextItemEx::paint(painter, &plain, widget);
    if (option->state & (QStyle::State_Selected | QStyle::State_HasFocus))
        qt_graphicsItem_highlightSelected(this, painter, option);
}

void QWBTextItem::onTextChanged()
{
    // Only the local user's typing goes out: text set from a record (even
    // during a local edit of the same item) would echo between the boards.
    // The scene link is set together with the board and forwards to it.
    if (m_applyingProps || !(textInteractionFlags() & Qt::TextEditable) || !sceneLink())
        return;
    sceneLink()->itemEdited(info(QWBRecord::Content));
    setBlockPartUpdates();
}
