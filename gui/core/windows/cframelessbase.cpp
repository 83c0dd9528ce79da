#include "core/windows/cframelessbase.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QWidget>

CFramelessBase::CFramelessBase(QWidget *window, int dragHeight, int titleMode)
    : window(window)
    , dragHeight(dragHeight)
{
    Q_UNUSED(titleMode); // chooses the frameless classes; nothing more
}

void CFramelessBase::initUI()
{
    nativeTitleBar = false;
    // No native title bar here. The frameless hint joins the flags instead
    // of replacing them, so a window or dialog keeps its type and, with a
    // parent, stays a top-level window.
    window->setWindowFlags(window->windowFlags() | Qt::FramelessWindowHint);
}

// The standard buttons exist only with a native title bar.
void CFramelessBase::realShowTitleButton(bool) {}
void CFramelessBase::realSetMinMaxButton(bool, bool) {}
void CFramelessBase::setCloseBtnEnabled(bool) {}
void CFramelessBase::setMinBtnEnabled(bool) {}
void CFramelessBase::setZoomBtnEnabled(bool) {}
void CFramelessBase::setTitlebarVisible(bool) {}

void CFramelessBase::setDraggableAreaHeight(int height) { dragHeight = qMax(0, height); }

void CFramelessBase::onRestoreFromFullScreen() { setTitlebarVisible(false); }

bool CFramelessBase::framelessMousePressEvent(QMouseEvent *) { return false; }

bool CFramelessBase::framelessMouseMoveEvent(QMouseEvent *)
{
    doubleClickPending = false;
    return false;
}

bool CFramelessBase::framelessMouseDoubleClickEvent(QMouseEvent *event)
{
    if (dragHeight == 0)
        return false;
    if (dragHeight > 0 && qRound(event->localPos().y()) > dragHeight)
        return false;
    doubleClickPending = true;
    return false;
}

bool CFramelessBase::framelessMouseReleaseEvent(QMouseEvent *)
{
    if (!doubleClickPending)
        return false;
    switch (doubleClickAction()) {
    case Minimize:
        window->showMinimized();
        break;
    case Maximize:
        // Zooming toggles between the maximised and the user's size.
        if (window->isMaximized())
            window->showNormal();
        else
            window->showMaximized();
        break;
    case NoAction:
        break;
    }
    doubleClickPending = false;
    return true;
}

void CFramelessBase::paintStyledBackground()
{
    QStyleOption option;
    option.initFrom(window);
    QPainter painter(window);
    window->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, window);
}

CFramelessBase::DoubleClickAction CFramelessBase::doubleClickAction()
{
    const QByteArray value = qgetenv("VOGUI_TITLEBAR_DBLCLICK").toLower();
    if (value == "minimize")
        return Minimize;
    if (value == "maximize")
        return Maximize;
    return NoAction;
}
