/*
 * Holds the event steps that windows and dialogs share, and the two plain script window classes.
 * The steps take the window base as an argument, so one copy serves both Qt base classes. Closing
 * is left to the script: a dialog's accept and reject send a report, and doneDialog is what really
 * ends it.
 */
#include "core/windows/rctqwindow.h"
#include "core/windows/rctqwinmanager.h"

#include <QtGui/QMouseEvent>

// ---- the shell's steps ------------------------------------------------------------

bool RCTQWinShellSteps::preEvent(RCTQWinBase *base, QEvent *event)
{
    if (base->processEvent(event))
        return true;
    // Activating an ordinary window asks every popup to close, hence the null exception; a popup
    // that becomes active spares itself.
    if (event->type() == QEvent::ScreenChangeInternal)
        base->onScreenChange(event);
    else if (event->type() == QEvent::WindowActivate && base->manager)
        base->manager->closePopupsExcept(nullptr);
    return false;
}

void RCTQWinShellSteps::afterMousePress(RCTQWinBase *base, QMouseEvent *event)
{
    // An accepted press was already used by a Qt handler, so no drag may start from it; the
    // release step clears any drag origin left over.
    if (event->isAccepted()) {
        base->onMouseRelease(event);
        return;
    }
    if (base->onMousePress(event))
        event->accept();
}

void RCTQWinShellSteps::afterMouseDoubleClick(RCTQWinBase *base, QMouseEvent *event)
{
    if (event->isAccepted()) {
        base->onMouseRelease(event);
        return;
    }
    if (base->onMouseDoubleClick(event))
        event->accept();
}

// ---- RCTQWindow -------------------------------------------------------------------

RCTQWindow::RCTQWindow(RCTQWinManager *manager, int winId, QWidget *parent, Qt::WindowFlags flags, int titleHeight,
                       bool createRootView)
    : RCTQWinShell<QWidget>(manager, winId, parent, flags, "RCTQWindow")
{
    initWidget(titleHeight, createRootView);
}

RCTQWindow::~RCTQWindow() = default;

// ---- RCTQDialog -------------------------------------------------------------------

RCTQDialog::RCTQDialog(RCTQWinManager *manager, int winId, QWidget *parent, Qt::WindowFlags flags, int titleHeight,
                       bool createRootView)
    : RCTQWinShell<QDialog>(manager, winId, parent, flags, "RCTQDialog")
{
    initWidget(titleHeight, createRootView);
}

RCTQDialog::~RCTQDialog() = default;

void RCTQDialog::doneDialog(int result)
{
    // QDialog::done hides the dialog and stores the result first, so dlgDone is sent for a dialog
    // that has already ended.
    QDialog::done(result);
    RCTQWinBase::doneDialog(result);
}

void RCTQDialog::accept()
{
    // QDialog::accept is not called, so the dialog stays open. The qualified name picks the
    // script's id over QWidget::winId().
    sendListenedEvent(QStringLiteral("winClose"),
                      QVariantMap{{QStringLiteral("winId"), RCTQWinBase::winId}, {QStringLiteral("result"), 1}});
}

void RCTQDialog::reject()
{
    sendListenedEvent(QStringLiteral("winClose"),
                      QVariantMap{{QStringLiteral("winId"), RCTQWinBase::winId}, {QStringLiteral("result"), 0}});
}
