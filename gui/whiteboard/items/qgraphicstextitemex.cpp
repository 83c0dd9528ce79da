/*
 * Shows and edits rich text in a graphics item by wrapping the text control that Qt's own text
 * widgets use. The control is created on first need; until then most getters answer with defaults,
 * events are dropped and nothing is painted. Scene events pass through sceneEvent() to the
 * handlers, which forward them to the control, except for mouse gestures that select or move the
 * item. In return, the control's signals resize, repaint and scroll to the item. A flag set at the
 * press decides which side gets the rest of a mouse gesture.
 */
#include "whiteboard/items/qgraphicstextitemex.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QInputMethod>
#include <QtGui/QPainter>
#include <QtGui/QTextDocument>
#include <QtGui/QTextFrame>
#include <QtGui/private/qtextdocumentlayout_p.h>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsSceneMouseEvent>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionGraphicsItem>
#include <QtWidgets/QWidget>
#include <QtWidgets/private/qwidgettextcontrol_p.h>

class QGraphicsTextItemExPrivate
{
public:
    explicit QGraphicsTextItemExPrivate(QGraphicsTextItemEx *owner) : owner(owner) {}

    QWidgetTextControl *textControl() const;
    void sendControlEvent(QEvent *event);
    bool onMarginBand(const QPointF &pos) const;
    // The control's offset from the item's origin: (0, page number x page
    // height), 0 here, so the control works in item coordinates.
    QPointF controlOffset() const
    {
        return QPointF(0, pageNumber * (control ? control->document()->pageSize().height() : 0));
    }
    void updateBoundingRect(const QSizeF &size);
    void updateRequest(const QRectF &rect);
    void ensureVisibleRequest(const QRectF &rect);

    // Mutable because const getters such as document() may have to create it.
    mutable QWidgetTextControl *control = nullptr;
    // Its corner stays at the origin; only the size changes, following the document or, for a
    // paged document, the page.
    mutable QRectF boundingRect;
    int pageNumber = 0;
    // True while a mouse gesture belongs to QGraphicsItem for selecting and moving, instead of to
    // the control.
    bool useDefaultImpl = false;
    bool tabChangesFocus = false;
    // True from a focus gained by a click until the release of that click; mouseReleaseEvent()
    // uses it to tell the focusing click from later ones.
    bool clickCausedFocus = false;
    QGraphicsTextItemEx *owner;
};

// Returns the control, creating and wiring it on the first call. Callers that only read and have a
// sensible default test the control field instead, so that a query does not create one.
QWidgetTextControl *QGraphicsTextItemExPrivate::textControl() const
{
    if (control)
        return control;
    auto *that = const_cast<QGraphicsTextItemExPrivate *>(this);
    QGraphicsTextItemEx *item = owner;
    control = new QWidgetTextControl(item);
    // A new item only displays its text until setTextInteractionFlags() says otherwise.
    control->setTextInteractionFlags(Qt::NoTextInteraction);
    // The item is the context object of these connections, so they end with it; the lambdas reach
    // the record through a plain pointer.
    QObject::connect(control, &QWidgetTextControl::updateRequest, item,
                     [that](const QRectF &rect) { that->updateRequest(rect); });
    QObject::connect(control, &QWidgetTextControl::documentSizeChanged, item,
                     [that](const QSizeF &size) { that->updateBoundingRect(size); });
    QObject::connect(control, &QWidgetTextControl::visibilityRequest, item,
                     [that](const QRectF &rect) { that->ensureVisibleRequest(rect); });
    QObject::connect(control, &QWidgetTextControl::textChanged, item,
                     &QGraphicsTextItemEx::textChanged);
    QObject::connect(control, &QWidgetTextControl::linkActivated, item,
                     &QGraphicsTextItemEx::linkActivated);
    QObject::connect(control, &QWidgetTextControl::linkHovered, item,
                     &QGraphicsTextItemEx::linkHovered);

    const QSizeF pageSize = control->document()->pageSize();
    // A page height of -1 means the document is not split into pages. Then the size of its content
    // sets the bounds; otherwise one page does.
    if (pageSize.height() != -1) {
        item->prepareGeometryChange();
        boundingRect.setSize(pageSize);
        item->update();
    } else {
        that->updateBoundingRect(control->size());
    }
    return control;
}

void QGraphicsTextItemExPrivate::sendControlEvent(QEvent *event)
{
    // Does not create a control: without one there is no text that could react.
    if (control)
        control->processEvent(event, controlOffset(), nullptr);
}

// Tells whether a point lies between the item's edge and the root frame's margins. With a rect of
// 200 x 50 and margins of 4, (2, 20) is on the band and (10, 20) is not. Without a control there
// is no band.
bool QGraphicsTextItemExPrivate::onMarginBand(const QPointF &pos) const
{
    if (!control || !boundingRect.contains(pos))
        return false;
    const QTextFrameFormat format = control->document()->rootFrame()->frameFormat();
    const QRectF inner = boundingRect.adjusted(format.leftMargin(), format.topMargin(),
                                               -format.rightMargin(), -format.bottomMargin());
    return !inner.contains(pos);
}

void QGraphicsTextItemExPrivate::updateBoundingRect(const QSizeF &size)
{
    // A paged document keeps its page as the bounds, whatever size its content reports. An equal
    // size is skipped to spare the scene a geometry change.
    if (!control || control->document()->pageSize().height() != -1 || size == boundingRect.size())
        return;
    // The scene must hear of the change while the old size still stands.
    owner->prepareGeometryChange();
    boundingRect.setSize(size);
    owner->update();
}

void QGraphicsTextItemExPrivate::updateRequest(const QRectF &rect)
{
    QRectF area = rect;
    // A rect without area stands for the whole item; a real one is moved from the control's
    // coordinates to the item's.
    if (area.width() > 0 && area.height() > 0)
        area.translate(-controlOffset());
    else
        area = boundingRect;
    if (area.intersects(boundingRect))
        owner->update(area);
}

void QGraphicsTextItemExPrivate::ensureVisibleRequest(const QRectF &rect)
{
    // Only the focused item may scroll the views; otherwise a change of text elsewhere on the
    // board would pull them away from where the user works. The zero margins keep the scrolling to
    // the least needed.
    if (owner->hasFocus())
        owner->ensureVisible(rect.translated(-controlOffset()), 0, 0);
}

QGraphicsTextItemEx::QGraphicsTextItemEx(QGraphicsItem *parent)
    : QGraphicsObject(parent), m_d(new QGraphicsTextItemExPrivate(this))
{
    // Without these two, drag and hover events would not reach the handlers that forward them to
    // the control.
    setAcceptDrops(true);
    setAcceptHoverEvents(true);
    // Makes Qt fill in the exact exposed rect, which paint() hands to the control; otherwise it
    // would be the whole bounding rect.
    setFlags(ItemUsesExtendedStyleOption);
}

QGraphicsTextItemEx::QGraphicsTextItemEx(const QString &text, QGraphicsItem *parent)
    : QGraphicsTextItemEx(parent)
{
    // An empty text creates no control, so such an item has an empty shape and paints nothing
    // until a later call needs one.
    if (!text.isEmpty())
        setPlainText(text);
}

QGraphicsTextItemEx::~QGraphicsTextItemEx()
{
    // The control goes before the private record its connections reach.
    delete m_d->control;
    m_d->control = nullptr;
}

QString QGraphicsTextItemEx::toHtml() const
{
    return m_d->control ? m_d->control->toHtml() : QString();
}

void QGraphicsTextItemEx::setHtml(const QString &html)
{
    m_d->textControl()->setHtml(html);
}

QString QGraphicsTextItemEx::toPlainText() const
{
    return m_d->control ? m_d->control->toPlainText() : QString();
}

void QGraphicsTextItemEx::setPlainText(const QString &text)
{
    m_d->textControl()->setPlainText(text);
}

QFont QGraphicsTextItemEx::font() const
{
    return m_d->control ? m_d->control->document()->defaultFont() : QFont();
}

void QGraphicsTextItemEx::setFont(const QFont &font)
{
    // The new layout announces its size through documentSizeChanged, which updates the bounds;
    // nothing more is needed here.
    m_d->textControl()->document()->setDefaultFont(font);
}

void QGraphicsTextItemEx::setDefaultTextColor(const QColor &color)
{
    // The colour lives in the control's palette, where it serves text that has no colour of its
    // own. The old one is kept to repaint only on a real change.
    QWidgetTextControl *control = m_d->textControl();
    QPalette palette = control->palette();
    const QColor old = palette.color(QPalette::Text);
    palette.setColor(QPalette::Text, color);
    control->setPalette(palette);
    if (old != color)
        update();
}

QColor QGraphicsTextItemEx::defaultTextColor() const
{
    // Creates the control if needed, since the default colour comes from its palette.
    return m_d->textControl()->palette().color(QPalette::Text);
}

void QGraphicsTextItemEx::setTextWidth(qreal width)
{
    m_d->textControl()->setTextWidth(width);
}

qreal QGraphicsTextItemEx::textWidth() const
{
    // -1 is also what QTextDocument reports when no width is set.
    return m_d->control ? m_d->control->textWidth() : -1;
}

void QGraphicsTextItemEx::adjustSize()
{
    if (m_d->control)
        m_d->control->adjustSize();
}

void QGraphicsTextItemEx::setDocument(QTextDocument *document)
{
    QWidgetTextControl *control = m_d->textControl();
    control->setDocument(document);
    // Taken over by hand, because a document that was laid out before it came here need not
    // announce its size again.
    m_d->updateBoundingRect(control->size());
}

QTextDocument *QGraphicsTextItemEx::document() const
{
    return m_d->textControl()->document();
}

void QGraphicsTextItemEx::setTextInteractionFlags(Qt::TextInteractionFlags flags)
{
    // The item can take the focus and input method events only while its text can be interacted
    // with. The other flags, such as selectable or movable, are kept.
    if (flags == Qt::NoTextInteraction)
        setFlags(this->flags() & ~(ItemIsFocusable | ItemAcceptsInputMethod));
    else
        setFlags(this->flags() | ItemIsFocusable | ItemAcceptsInputMethod);
    m_d->textControl()->setTextInteractionFlags(flags);
}

Qt::TextInteractionFlags QGraphicsTextItemEx::textInteractionFlags() const
{
    return m_d->control ? m_d->control->textInteractionFlags() : Qt::NoTextInteraction;
}

void QGraphicsTextItemEx::setTabChangesFocus(bool on)
{
    m_d->tabChangesFocus = on;
}

bool QGraphicsTextItemEx::tabChangesFocus() const
{
    return m_d->tabChangesFocus;
}

void QGraphicsTextItemEx::setOpenExternalLinks(bool open)
{
    m_d->textControl()->setOpenExternalLinks(open);
}

bool QGraphicsTextItemEx::openExternalLinks() const
{
    return m_d->control ? m_d->control->openExternalLinks() : false;
}

void QGraphicsTextItemEx::setTextCursor(const QTextCursor &cursor)
{
    m_d->textControl()->setTextCursor(cursor);
}

QTextCursor QGraphicsTextItemEx::textCursor() const
{
    return m_d->control ? m_d->control->textCursor() : QTextCursor();
}

void QGraphicsTextItemEx::setAcceptRichText(bool accept)
{
    m_d->textControl()->setAcceptRichText(accept);
}

bool QGraphicsTextItemEx::acceptRichText() const
{
    return m_d->textControl()->acceptRichText();
}

QRectF QGraphicsTextItemEx::boundingRect() const
{
    return m_d->boundingRect;
}

QPainterPath QGraphicsTextItemEx::shape() const
{
    QPainterPath path;
    // Without a control the shape is empty, so the item takes no hits.
    if (m_d->control)
        path.addRect(m_d->boundingRect);
    return path;
}

bool QGraphicsTextItemEx::contains(const QPointF &point) const
{
    // Tests the rect directly, which spares building the path of shape().
    return m_d->boundingRect.contains(point);
}

void QGraphicsTextItemEx::paint(QPainter *painter, const QStyleOptionGraphicsItem *option,
                                QWidget *)
{
    QWidgetTextControl *control = m_d->control;
    if (!control)
        return;
    painter->save();
    // The painter moves by the negative offset and the exposed rect by the positive one, so both
    // end up in the control's coordinates.
    const QPointF offset = m_d->controlOffset();
    painter->translate(-offset);
    const QRectF exposed = option->exposedRect.translated(offset);
    // Null for a document with another kind of layout, which is then drawn without a viewport.
    auto *layout = qobject_cast<QTextDocumentLayout *>(control->document()->documentLayout());
    // A root frame that does not wrap fills the item.
    if (layout)
        layout->setViewport(m_d->boundingRect);
    control->drawContents(painter, exposed, nullptr);
    // The viewport holds for this drawing only; a null rect takes it back, so it does not linger
    // in the document's layout.
    if (layout)
        layout->setViewport(QRectF());
    painter->restore();
}

bool QGraphicsTextItemEx::isObscuredBy(const QGraphicsItem *item) const
{
    return QGraphicsItem::isObscuredBy(item);
}

QPainterPath QGraphicsTextItemEx::opaqueArea() const
{
    return QGraphicsItem::opaqueArea();
}

int QGraphicsTextItemEx::type() const
{
    return Type;
}

bool QGraphicsTextItemEx::sceneEvent(QEvent *event)
{
    const QEvent::Type type = event->type();
    // Tab and Backtab go to the control before the base class can use them to move the focus. With
    // tabChangesFocus on, they take the normal way below.
    if (!m_d->tabChangesFocus && (type == QEvent::KeyPress || type == QEvent::KeyRelease)) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            m_d->sendControlEvent(event);
            return true;
        }
    }
    // Runs the handlers below first, so the input method is told of the state after the control
    // has dealt with the event.
    const bool result = QGraphicsObject::sceneEvent(event);
    switch (type) {
    // Has no handler of its own, so it is forwarded here; the control can claim an editing key
    // before a shortcut takes it.
    case QEvent::ShortcutOverride:
        m_d->sendControlEvent(event);
        return true;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        // Drops text still being composed, which belongs to whichever side had the focus before.
        QGuiApplication::inputMethod()->reset();
        break;
    case QEvent::ContextMenu:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::GraphicsSceneMousePress:
    case QEvent::GraphicsSceneMouseMove:
    case QEvent::GraphicsSceneMouseRelease:
    case QEvent::GraphicsSceneMouseDoubleClick:
    case QEvent::GraphicsSceneHoverEnter:
    case QEvent::GraphicsSceneHoverMove:
    case QEvent::GraphicsSceneHoverLeave:
    case QEvent::GraphicsSceneDragEnter:
    case QEvent::GraphicsSceneDragMove:
    case QEvent::GraphicsSceneDragLeave:
    case QEvent::GraphicsSceneDrop:
        // These events may move the cursor or change the selection or text, so the input method
        // has to ask for them again.
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle | Qt::ImCursorPosition
                                               | Qt::ImSurroundingText | Qt::ImCurrentSelection
                                               | Qt::ImAnchorPosition);
        break;
    default:
        break;
    }
    return result;
}

void QGraphicsTextItemEx::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // Chooses who gets the gesture. On a selectable or movable item a left press on the margin
    // band goes to QGraphicsItem, so even editable text can be dragged by its edge, while a press
    // further inside goes to the control. Text without interaction leaves any first button to
    // QGraphicsItem.
    const bool selectableOrMovable = flags() & (ItemIsSelectable | ItemIsMovable);
    if (selectableOrMovable && (event->buttons() & Qt::LeftButton) && m_d->onMarginBand(event->pos()))
        m_d->useDefaultImpl = true;
    else if (event->buttons() == event->button() && textInteractionFlags() == Qt::NoTextInteraction)
        m_d->useDefaultImpl = true;
    if (m_d->useDefaultImpl) {
        QGraphicsItem::mousePressEvent(event);
        // An item that can be neither selected nor moved ignores the press; the flag must not
        // outlive it and divert later events from the control.
        if (!event->isAccepted())
            m_d->useDefaultImpl = false;
        return;
    }
    m_d->sendControlEvent(event);
}

void QGraphicsTextItemEx::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (m_d->useDefaultImpl) {
        QGraphicsItem::mouseMoveEvent(event);
        return;
    }
    m_d->sendControlEvent(event);
}

void QGraphicsTextItemEx::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (m_d->useDefaultImpl) {
        QGraphicsItem::mouseReleaseEvent(event);
        // buttons() holds what is still pressed after this release, so letting go of another
        // button during a left drag does not end the gesture.
        if (!(event->buttons() & Qt::LeftButton))
            m_d->useDefaultImpl = false;
        return;
    }
    QWidget *widget = event->widget();
    if (widget && (textInteractionFlags() & Qt::TextEditable)
        && m_d->boundingRect.contains(event->pos()) && event->button() == Qt::LeftButton) {
        // The software input panel, as Qt's text widgets ask for it.
        const auto behavior = QStyle::RequestSoftwareInputPanel(
            widget->style()->styleHint(QStyle::SH_RequestSoftwareInputPanel));
        // A click that only brought the focus opens the panel just when the style asks for it on
        // every click; a click on an item already focused opens it under either style setting. The
        // application can turn both off.
        if ((!m_d->clickCausedFocus || behavior == QStyle::RSIP_OnMouseClick)
            && qApp->autoSipEnabled())
            QGuiApplication::inputMethod()->show();
    }
    // Cleared on each release handled here, so the next click counts as one on a focused item.
    m_d->clickCausedFocus = false;
    m_d->sendControlEvent(event);
}

void QGraphicsTextItemEx::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    // The control gets the double click, for instance to select a word, only once the item has the
    // focus. Otherwise the base class treats it as another press, which comes back to
    // mousePressEvent().
    if (!m_d->useDefaultImpl && hasFocus()) {
        m_d->sendControlEvent(event);
        return;
    }
    QGraphicsItem::mouseDoubleClickEvent(event);
}

void QGraphicsTextItemEx::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    m_d->sendControlEvent(event);
}

void QGraphicsTextItemEx::keyPressEvent(QKeyEvent *event)
{
    m_d->sendControlEvent(event);
}

void QGraphicsTextItemEx::keyReleaseEvent(QKeyEvent *event)
{
    m_d->sendControlEvent(event);
}

void QGraphicsTextItemEx::focusInEvent(QFocusEvent *event)
{
    m_d->sendControlEvent(event);
    // Only remembered here; the release of the same click reads and clears it.
    if (event->reason() == Qt::MouseFocusReason)
        m_d->clickCausedFocus = true;
    update();
}

void QGraphicsTextItemEx::focusOutEvent(QFocusEvent *event)
{
    m_d->sendControlEvent(event);
    // The cursor and selection may look different without the focus, so the whole item is
    // repainted.
    update();
}

void QGraphicsTextItemEx::dragEnterEvent(QGraphicsSceneDragDropEvent *event)
{
    m_d->sendControlEvent(event);
}

void QGraphicsTextItemEx::dragLeaveEvent(QGraphicsSceneDragDropEvent *event)
{
    m_d->sendControlEvent(event);
}

void QGraphicsTextItemEx::dragMoveEvent(QGraphicsSceneDragDropEvent *event)
{
    m_d->sendControlEvent(event);
}

void QGraphicsTextItemEx::dropEvent(QGraphicsSceneDragDropEvent *event)
{
    m_d->sendControlEvent(event);
}

void QGraphicsTextItemEx::inputMethodEvent(QInputMethodEvent *event)
{
    m_d->sendControlEvent(event);
}

void QGraphicsTextItemEx::hoverEnterEvent(QGraphicsSceneHoverEvent *event)
{
    m_d->sendControlEvent(event);
}

void QGraphicsTextItemEx::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    m_d->sendControlEvent(event);
}

void QGraphicsTextItemEx::hoverLeaveEvent(QGraphicsSceneHoverEvent *event)
{
    m_d->sendControlEvent(event);
}

QVariant QGraphicsTextItemEx::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // The hints are kept by the item; all other queries, such as the cursor rectangle, are
    // answered by the control, or with an invalid value when there is none.
    if (query == Qt::ImHints)
        return int(inputMethodHints());
    return m_d->control ? m_d->control->inputMethodQuery(query, QVariant()) : QVariant();
}

bool QGraphicsTextItemEx::supportsExtension(Extension) const
{
    return false;
}

void QGraphicsTextItemEx::setExtension(Extension, const QVariant &)
{
}

QVariant QGraphicsTextItemEx::extension(const QVariant &) const
{
    return QVariant();
}
