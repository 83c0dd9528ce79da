#include "rctqwindow.h"
#include "rctqwinmanager.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>

namespace {

// The window base's first look at an event of a window or dialog; true when
// the runtime consumed it.
bool preEvent(RCTQWinBase *base, QEvent *event)
{
    if (base->processEvent(event))
        return true;
    if (event->type() == QEvent::ScreenChangeInternal)
        base->onScreenChange(event);
    else if (event->type() == QEvent::WindowActivate && base->manager)
        base->manager->closePopupsExcept(nullptr);
    return false;
}

// After the Qt base saw a press: a press it accepted ends any drag, any other
// may start one.
void afterMousePress(RCTQWinBase *base, QMouseEvent *event)
{
    if (event->isAccepted()) {
        base->onMouseRelease(event);
        return;
    }
    if (base->onMousePress(event))
        event->accept();
}

// After the Qt base saw a double click, which it treats as a press.
void afterMouseDoubleClick(RCTQWinBase *base, QMouseEvent *event)
{
    if (event->isAccepted()) {
        base->onMouseRelease(event);
        return;
    }
    if (base->onMouseDoubleClick(event))
        event->accept();
}

} // namespace

// ---- RCTQWindow -------------------------------------------------------------------

RCTQWindow::RCTQWindow(RCTQWinManager *manager, int winId, QWidget *parent, Qt::WindowFlags flags, int titleHeight,
                       bool createRootView)
    : QWidget(parent, flags)
    , RCTQWinBase(this, manager, winId, "RCTQWindow")
{
    initWidget(titleHeight, createRootView);
}

RCTQWindow::~RCTQWindow() = default;

bool RCTQWindow::event(QEvent *event)
{
    if (preEvent(this, event))
        return true;
    return QWidget::event(event);
}

bool RCTQWindow::eventFilter(QObject *, QEvent *) { return false; }

void RCTQWindow::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
    afterMousePress(this, event);
}

void RCTQWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (onMouseRelease(event))
        event->accept();
    else
        QWidget::mouseReleaseEvent(event);
}

void RCTQWindow::mouseDoubleClickEvent(QMouseEvent *event)
{
    QWidget::mouseDoubleClickEvent(event);
    afterMouseDoubleClick(this, event);
}

void RCTQWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (onMouseMove(event))
        event->accept();
    else
        QWidget::mouseMoveEvent(event);
}

void RCTQWindow::keyPressEvent(QKeyEvent *event)
{
    QWidget::keyPressEvent(event);
    onKeyPressEvent(event);
}

void RCTQWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    onMoveEvent(event);
}

void RCTQWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    onResizeEvent(event);
}

void RCTQWindow::closeEvent(QCloseEvent *event) { onCloseEvent(event); }

bool RCTQWindow::nativeEvent(const QByteArray &eventType, void *message, long *result)
{
    if (processNativeEvent(eventType, message, result))
        return true;
    return QWidget::nativeEvent(eventType, message, result);
}

void RCTQWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    onChangeEvent(event);
}

// ---- RCTQDialog -------------------------------------------------------------------

RCTQDialog::RCTQDialog(RCTQWinManager *manager, int winId, QWidget *parent, Qt::WindowFlags flags, int titleHeight,
                       bool createRootView)
    : QDialog(parent, flags)
    , RCTQWinBase(this, manager, winId, "RCTQDialog")
{
    initWidget(titleHeight, createRootView);
}

RCTQDialog::~RCTQDialog() = default;

void RCTQDialog::doneDialog(int result)
{
    QDialog::done(result);
    RCTQWinBase::doneDialog(result);
}

void RCTQDialog::accept()
{
    sendListenedEvent(QStringLiteral("winClose"),
                      QVariantMap{{QStringLiteral("winId"), RCTQWinBase::winId}, {QStringLiteral("result"), 1}});
}

void RCTQDialog::reject()
{
    sendListenedEvent(QStringLiteral("winClose"),
                      QVariantMap{{QStringLiteral("winId"), RCTQWinBase::winId}, {QStringLiteral("result"), 0}});
}

bool RCTQDialog::event(QEvent *event)
{
    if (preEvent(this, event))
        return true;
    return QDialog::event(event);
}

bool RCTQDialog::eventFilter(QObject *, QEvent *) { return false; }

void RCTQDialog::mousePressEvent(QMouseEvent *event)
{
    QDialog::mousePressEvent(event);
    afterMousePress(this, event);
}

void RCTQDialog::mouseReleaseEvent(QMouseEvent *event)
{
    if (onMouseRelease(event))
        event->accept();
    else
        QDialog::mouseReleaseEvent(event);
}

void RCTQDialog::mouseDoubleClickEvent(QMouseEvent *event)
{
    QDialog::mouseDoubleClickEvent(event);
    afterMouseDoubleClick(this, event);
}

void RCTQDialog::mouseMoveEvent(QMouseEvent *event)
{
    if (onMouseMove(event))
        event->accept();
    else
        QDialog::mouseMoveEvent(event);
}

void RCTQDialog::keyPressEvent(QKeyEvent *event)
{
    QDialog::keyPressEvent(event);
    onKeyPressEvent(event);
}

void RCTQDialog::moveEvent(QMoveEvent *event)
{
    QDialog::moveEvent(event);
    onMoveEvent(event);
}

void RCTQDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    onResizeEvent(event);
}

void RCTQDialog::closeEvent(QCloseEvent *event) { onCloseEvent(event); }

bool RCTQDialog::nativeEvent(const QByteArray &eventType, void *message, long *result)
{
    if (processNativeEvent(eventType, message, result))
        return true;
    return QDialog::nativeEvent(eventType, message, result);
}

void RCTQDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    onChangeEvent(event);
}
