#ifndef RCTQWINDOW_H
#define RCTQWINDOW_H

#include "voguiglobal.h"
#include "core/windows/rctqwinshell.h"

#include <QtWidgets/QDialog>
#include <QtWidgets/QWidget>

// A script's top-level window. Its events go first to the runtime's window
// mixin, then to the window base (RCTQWinShell); a close request is only
// reported. Owned by the window module's map; GUI thread.
class RCTQWindow : public RCTQWinShell<QWidget>
{
    Q_OBJECT
public:
    RCTQWindow(RCTQWinManager *manager, int winId, QWidget *parent, Qt::WindowFlags flags, int titleHeight,
               bool createRootView);
    ~RCTQWindow() override;
};

// A script's dialog: routed like a window; accept and reject only report
// winClose with their result, and doneDialog finishes the dialog. Owned by
// the window module's map; GUI thread.
class RCTQDialog : public RCTQWinShell<QDialog>
{
    Q_OBJECT
public:
    RCTQDialog(RCTQWinManager *manager, int winId, QWidget *parent, Qt::WindowFlags flags, int titleHeight,
               bool createRootView);
    ~RCTQDialog() override;

    void doneDialog(int result) override;

public Q_SLOTS:
    void accept() override;
    void reject() override;
};

#endif // RCTQWINDOW_H
