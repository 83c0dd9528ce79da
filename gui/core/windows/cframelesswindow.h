#ifndef CFRAMELESSWINDOW_H
#define CFRAMELESSWINDOW_H

#include "voguiglobal.h"
#include "core/windows/cframelessbase.h"
#include "core/windows/rctqwindow.h"

// The frameless steps over a plain window class (RCTQWindow or RCTQDialog),
// written once for both: the title-bar set-up of CFramelessBase, its mouse
// steps before the plain class's handlers, and the style-sheet background.
// Not a QObject class of its own; the concrete classes carry Q_OBJECT. GUI
// thread.
template<class Plain>
class CFramelessShell : public Plain, public CFramelessBase
{
public:
    CFramelessShell(RCTQWinManager *manager, int winId, QWidget *parent, Qt::WindowFlags flags, int titleHeight,
                    int titleMode)
        : Plain(manager, winId, parent, flags, titleHeight, true)
        , CFramelessBase(this, titleHeight, titleMode)
    {
    }

    void postInitUI() override { initUI(); }
    void showTitleButton(bool show) override { realShowTitleButton(show); }
    void setMinMaxButton(bool minimize, bool maximize) override { realSetMinMaxButton(minimize, maximize); }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        framelessMousePressEvent(event);
        Plain::mousePressEvent(event);
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        framelessMouseMoveEvent(event);
        Plain::mouseMoveEvent(event);
    }

    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        framelessMouseDoubleClickEvent(event);
        Plain::mouseDoubleClickEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (framelessMouseReleaseEvent(event)) {
            event->accept();
            return;
        }
        Plain::mouseReleaseEvent(event);
    }

    void paintEvent(QPaintEvent *) override { paintStyledBackground(); }
};

// A script window without the system's title bar: the script draws its own
// title bar and the drag band moves the window; a double click in the band
// performs the user's title-bar action. Owned by the window module's map;
// GUI thread.
class CFramelessWindow : public CFramelessShell<RCTQWindow>
{
    Q_OBJECT
public:
    CFramelessWindow(RCTQWinManager *manager, int winId, QWidget *parent, Qt::WindowFlags flags, int titleHeight,
                     int titleMode);
};

// The dialog form of CFramelessWindow. Owned by the window module's map;
// GUI thread.
class CFramelessDialog : public CFramelessShell<RCTQDialog>
{
    Q_OBJECT
public:
    CFramelessDialog(RCTQWinManager *manager, int winId, QWidget *parent, Qt::WindowFlags flags, int titleHeight,
                     int titleMode);
};

#endif // CFRAMELESSWINDOW_H
