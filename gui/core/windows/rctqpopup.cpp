/*
 * Builds a frameless popup around one script view and shows it once that view has loaded. The
 * constructor enters it in the module's popup set and the destructor takes it out; both steps are
 * skipped when the module is gone. Loss of activation and Escape both lead to close(), which
 * passes through closeEvent and leaves the popup open.
 */
#include "core/windows/rctqpopup.h"
#include "core/windows/rctqwinmanager.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QVBoxLayout>

RCTQPopup::RCTQPopup(RCTQWinManager *manager, int winId, QWidget *parent, Qt::WindowFlags flags, int border)
    : QWidget(parent, flags | Qt::Window | Qt::FramelessWindowHint)
    , RCTQWinBase(this, manager, winId, "RCTQPopup")
{
    setObjectName(QStringLiteral("RCTQPopup"));
    setAttribute(Qt::WA_WindowPropagation);
    // Must come before the layout is filled, since rootView() is null until this call. Height 0
    // leaves the popup without a drag band.
    initWidget(0, true);
    m_layout = new QVBoxLayout(this);
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(border, border, border, border);
    m_layout->addWidget(rootView());
    connect(rootView(), &WEXARootView::viewLoaded, this, &RCTQPopup::onViewLoaded);
    if (this->manager)
        this->manager->addPopup(this);
}

RCTQPopup::~RCTQPopup()
{
    if (manager)
        manager->removePopup(this);
}

bool RCTQPopup::event(QEvent *event)
{
    if (processEvent(event))
        return true;
    switch (event->type()) {
    case QEvent::ScreenChangeInternal:
        onScreenChange(event);
        break;
    case QEvent::WindowDeactivate:
        // Asks to close once control is back in the event loop.
        QMetaObject::invokeMethod(this, "close", Qt::QueuedConnection);
        break;
    case QEvent::WindowActivate:
        if (manager)
            manager->closePopupsExcept(this);
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void RCTQPopup::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void RCTQPopup::paintEvent(QPaintEvent *)
{
    // A QWidget subclass with its own paintEvent shows a style-sheet background only if it draws
    // PE_Widget itself.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void RCTQPopup::closeEvent(QCloseEvent *event) { onCloseEvent(event); }

bool RCTQPopup::nativeEvent(const QByteArray &eventType, void *message, long *result)
{
    if (processNativeEvent(eventType, message, result))
        return true;
    return QWidget::nativeEvent(eventType, message, result);
}

void RCTQPopup::onViewLoaded()
{
    // Qt does not show the native window while this attribute is set, so it is cleared before
    // setVisible.
    setAttribute(Qt::WA_OutsideWSRange, false);
    setVisible(true);
}
