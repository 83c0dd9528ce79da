#ifndef CFRAMELESSBASE_H
#define CFRAMELESSBASE_H

#include "voguiglobal.h"

class QMouseEvent;
class QWidget;

// Title-bar logic of the frameless window classes: a native title bar with
// the standard buttons where the platform has one, else Qt's frameless hint,
// and the double-click action of the drag band. A plain mixin (no Qt
// object); lives on the GUI thread with its window.
//
// This platform has no native title bar to set up, so the native calls have
// no effect and the frameless hint joins the window's flags (keeping the
// window's type). The double-click action comes from the environment
// variable VOGUI_TITLEBAR_DBLCLICK: "Minimize" or "Maximize" (any case);
// unset or anything else does nothing, as when no preference is set.
class CFramelessBase
{
public:
    enum DoubleClickAction { NoAction, Minimize, Maximize };

    CFramelessBase(QWidget *window, int dragHeight, int titleMode);

    // Native title-bar set-up, or the frameless fallback.
    void initUI();
    void realShowTitleButton(bool show);
    void realSetMinMaxButton(bool minimize, bool maximize);

    void setCloseBtnEnabled(bool enabled);
    void setMinBtnEnabled(bool enabled);
    void setZoomBtnEnabled(bool enabled);
    // A negative height is stored as 0.
    void setDraggableAreaHeight(int height);
    void setTitlebarVisible(bool visible);
    void onRestoreFromFullScreen();

    // Mouse steps run before the plain window class's handlers; only a
    // release may answer true (the release is then consumed).
    bool framelessMousePressEvent(QMouseEvent *event);
    bool framelessMouseMoveEvent(QMouseEvent *event);
    bool framelessMouseDoubleClickEvent(QMouseEvent *event);
    bool framelessMouseReleaseEvent(QMouseEvent *event);

    // Paints the style-sheet background of the window.
    void paintStyledBackground();

    static DoubleClickAction doubleClickAction();

    QWidget *window;
    int dragHeight;
    bool nativeTitleBar = false;
    bool doubleClickPending = false;
};

#endif // CFRAMELESSBASE_H
