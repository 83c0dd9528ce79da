#ifndef RCTQWINDOW_H
#define RCTQWINDOW_H

#include "voguiglobal.h"
#include "rctqwinbase.h"

#include <QtWidgets/QDialog>
#include <QtWidgets/QWidget>

// A script's top-level window. Its events go first to the runtime's window
// mixin, then to the window base; a close request is only reported. Owned by
// the window module's map; GUI thread.
class VOGUI_EXPORT RCTQWindow : public QWidget, public RCTQWinBase
{
    Q_OBJECT
public:
    RCTQWindow(RCTQWinManager *manager, int winId, QWidget *parent, Qt::WindowFlags flags, int titleHeight,
               bool createRootView);
    ~RCTQWindow() override;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool nativeEvent(const QByteArray &eventType, void *message, long *result) override;
    void changeEvent(QEvent *event) override;
};

// A script's dialog: routed like a window; accept and reject only report
// winClose with their result, and doneDialog finishes the dialog. Owned by
// the window module's map; GUI thread.
class VOGUI_EXPORT RCTQDialog : public QDialog, public RCTQWinBase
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

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool nativeEvent(const QByteArray &eventType, void *message, long *result) override;
    void changeEvent(QEvent *event) override;
};

#endif // RCTQWINDOW_H
