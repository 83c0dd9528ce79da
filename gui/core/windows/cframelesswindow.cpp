/*
 * Gives the frameless shell its two concrete classes, one over RCTQWindow and one over RCTQDialog;
 * the constructors only forward their arguments, and the template supplies the mouse, title-button
 * and paint steps.
 */
#include "core/windows/cframelesswindow.h"

CFramelessWindow::CFramelessWindow(RCTQWinManager *manager, int winId, QWidget *parent, Qt::WindowFlags flags,
                                   int titleHeight, int titleMode)
    : CFramelessShell<RCTQWindow>(manager, winId, parent, flags, titleHeight, titleMode)
{
}

CFramelessDialog::CFramelessDialog(RCTQWinManager *manager, int winId, QWidget *parent, Qt::WindowFlags flags,
                                   int titleHeight, int titleMode)
    : CFramelessShell<RCTQDialog>(manager, winId, parent, flags, titleHeight, titleMode)
{
}
