#ifndef CFRAMELESSWINDOW_H
#define CFRAMELESSWINDOW_H

#include "voguiglobal.h"
#include "cframelessbase.h"
#include "rctqwindow.h"

// A script window without the system's title bar: the script draws its own
// title bar and the drag band moves the window; a double click in the band
// performs the user's title-bar action. Owned by the window module's map;
// GUI thread.
class VOGUI_EXPORT CFramelessWindow : public RCTQWindow, public CFramelessBase
{
    Q_OBJECT
public:
    CFramelessWindow(RCTQWinManager *manager, int winId, QWidget *parent, Qt::WindowFlags flags, int titleHeight,
                     int titleMode);

    void postInitUI() override;
    void showTitleButton(bool show) override;
    void setMinMaxButton(bool minimize, bool maximize) override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

// The dialog form of CFramelessWindow. Owned by the window module's map;
// GUI thread.
class VOGUI_EXPORT CFramelessDialog : public RCTQDialog, public CFramelessBase
{
    Q_OBJECT
public:
    CFramelessDialog(RCTQWinManager *manager, int winId, QWidget *parent, Qt::WindowFlags flags, int titleHeight,
                     int titleMode);

    void postInitUI() override;
    void showTitleButton(bool show) override;
    void setMinMaxButton(bool minimize, bool maximize) override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

#endif // CFRAMELESSWINDOW_H
