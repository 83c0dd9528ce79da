#include "cframelesswindow.h"

#include <wexabridge.h>

#include <QtGui/QMouseEvent>

// The two classes differ only in their plain base; the macro writes the
// overrides once for each.
#define VOGUI_FRAMELESS_OVERRIDES(Class, Plain)                                                       \
    Class::Class(RCTQWinManager *manager, int winId, QWidget *parent, Qt::WindowFlags flags,          \
                 int titleHeight, int titleMode)                                                       \
        : Plain(manager, winId, parent, flags, titleHeight, true)                                      \
        , CFramelessBase(this, titleHeight, titleMode)                                                 \
    {                                                                                                  \
    }                                                                                                  \
    void Class::postInitUI() { initUI(); }                                                             \
    void Class::showTitleButton(bool show) { realShowTitleButton(show); }                              \
    void Class::setMinMaxButton(bool minimize, bool maximize) { realSetMinMaxButton(minimize, maximize); } \
    void Class::mousePressEvent(QMouseEvent *event)                                                    \
    {                                                                                                  \
        framelessMousePressEvent(event);                                                               \
        Plain::mousePressEvent(event);                                                                 \
    }                                                                                                  \
    void Class::mouseMoveEvent(QMouseEvent *event)                                                     \
    {                                                                                                  \
        framelessMouseMoveEvent(event);                                                                \
        Plain::mouseMoveEvent(event);                                                                  \
    }                                                                                                  \
    void Class::mouseDoubleClickEvent(QMouseEvent *event)                                              \
    {                                                                                                  \
        framelessMouseDoubleClickEvent(event);                                                         \
        Plain::mouseDoubleClickEvent(event);                                                           \
    }                                                                                                  \
    void Class::mouseReleaseEvent(QMouseEvent *event)                                                  \
    {                                                                                                  \
        if (framelessMouseReleaseEvent(event)) {                                                       \
            event->accept();                                                                           \
            return;                                                                                    \
        }                                                                                              \
        Plain::mouseReleaseEvent(event);                                                               \
    }                                                                                                  \
    void Class::paintEvent(QPaintEvent *) { paintStyledBackground(); }

VOGUI_FRAMELESS_OVERRIDES(CFramelessWindow, RCTQWindow)
VOGUI_FRAMELESS_OVERRIDES(CFramelessDialog, RCTQDialog)
