#ifndef QGRAPHICSTEXTITEMEX_H
#define QGRAPHICSTEXTITEMEX_H

#include <QtCore/QScopedPointer>
#include <QtGui/QTextCursor>
#include <QtWidgets/QGraphicsObject>

class QGraphicsTextItemExPrivate;
class QTextDocument;

// An editable text item as Qt's QGraphicsTextItem, the base of the board's
// text item. Apart from Qt's class: it relays every change of the document
// as textChanged(), sets the acceptance of rich text, paints the text and no
// selection or focus frame, and declares no properties. The text control
// (Qt's QWidgetTextControl) is made on first need: reading operations of an
// item without one answer defaults. A left press on the margin band of a
// selectable or movable item selects it instead of reaching the text. Qt item
// type 8. GUI thread only.
class QGraphicsTextItemEx : public QGraphicsObject
{
    Q_OBJECT
public:
    explicit QGraphicsTextItemEx(QGraphicsItem *parent = nullptr);
    explicit QGraphicsTextItemEx(const QString &text, QGraphicsItem *parent = nullptr);
    ~QGraphicsTextItemEx() override;

    QString toHtml() const;
    void setHtml(const QString &html);
    QString toPlainText() const;
    void setPlainText(const QString &text);
    QFont font() const;
    void setFont(const QFont &font);
    void setDefaultTextColor(const QColor &color);
    QColor defaultTextColor() const;
    void setTextWidth(qreal width);
    qreal textWidth() const;
    void adjustSize();
    void setDocument(QTextDocument *document);
    QTextDocument *document() const;
    void setTextInteractionFlags(Qt::TextInteractionFlags flags);
    Qt::TextInteractionFlags textInteractionFlags() const;
    void setTabChangesFocus(bool on);
    bool tabChangesFocus() const;
    void setOpenExternalLinks(bool open);
    bool openExternalLinks() const;
    void setTextCursor(const QTextCursor &cursor);
    QTextCursor textCursor() const;
    void setAcceptRichText(bool accept);
    bool acceptRichText() const;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    bool contains(const QPointF &point) const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    bool isObscuredBy(const QGraphicsItem *item) const override;
    QPainterPath opaqueArea() const override;

    enum { Type = 8 };
    int type() const override;

Q_SIGNALS:
    void textChanged();
    void linkActivated(const QString &link);
    void linkHovered(const QString &link);

protected:
    bool sceneEvent(QEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void dragEnterEvent(QGraphicsSceneDragDropEvent *event) override;
    void dragLeaveEvent(QGraphicsSceneDragDropEvent *event) override;
    void dragMoveEvent(QGraphicsSceneDragDropEvent *event) override;
    void dropEvent(QGraphicsSceneDragDropEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    bool supportsExtension(Extension extension) const override;
    void setExtension(Extension extension, const QVariant &variant) override;
    QVariant extension(const QVariant &variant) const override;

private:
    Q_DISABLE_COPY(QGraphicsTextItemEx)
    friend class QGraphicsTextItemExPrivate;
    QScopedPointer<QGraphicsTextItemExPrivate> m_d;
};

#endif // QGRAPHICSTEXTITEMEX_H
