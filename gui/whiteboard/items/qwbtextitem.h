#ifndef QWBTEXTITEM_H
#define QWBTEXTITEM_H

#include "whiteboard/items/qgraphicstextitemex.h"
#include "whiteboard/items/qwbitem.h"

// Kind 9: a block of plain text typed on the board. One press of the text
// tool places it, the local user edits it in place, and while the user types
// every change goes to the peers at once as an edit of its text, so they see
// it grow letter by letter. No size marks: its size follows from its text
// and font. The record holds "x", "y" (top left of the text box), "text"
// (at most 3000 characters written) and the style keys "cr" and "fs", never
// "pw". The document keeps no undo history (undo is the board's) and takes
// no rich text. GUI thread only.
class QWBTextItem : public QGraphicsTextItemEx, public QWBItem
{
    Q_OBJECT

public:
    explicit QWBTextItem(WEXABridge *bridge);
    static QWBItem *createItem(WEXABridge *bridge);

    QPainterPath createShapePath() override;
    QVariantMap itemProps(int flags) const override;
    bool changeProps(const QVariantMap &props) override;
    void setDrawFont(const QFont &font) override;
    void setDrawPen(const QPen &pen) override;
    bool beginDraw(const QPointF &p) override;
    bool drawing(const QPointF &p) override;
    bool endDraw(const QPointF &p) override;
    bool beginEdit() override;
    bool endEdit() override;

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    void onTextChanged();

    // Set while a record from outside (a peer, a snapshot, undo) sets the
    // text: that change is no local typing and is not sent back.
    bool m_applyingProps = false;
};

#endif // QWBTEXTITEM_H
