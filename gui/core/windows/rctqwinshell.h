#ifndef RCTQWINSHELL_H
#define RCTQWINSHELL_H

#include "voguiglobal.h"
#include "core/windows/rctqwinbase.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QWidget>

class QCloseEvent;
class QKeyEvent;
class QMoveEvent;
class QResizeEvent;

// The steps of the window shell that do not depend on the widget class.
namespace RCTQWinShellSteps {
// The window base's first look at an event; true when the runtime consumed it.
bool preEvent(RCTQWinBase *base, QEvent *event);
// After the Qt base saw a press: a press it accepted ends any drag, any other
// may start one.
void afterMousePress(RCTQWinBase *base, QMouseEvent *event);
// After the Qt base saw a double click, which it treats as a press.
void afterMouseDoubleClick(RCTQWinBase *base, QMouseEvent *event);
} // namespace RCTQWinShellSteps

// The Qt event handlers that every script window shares, written once over
// its widget class: QWidget for RCTQWindow, QDialog for RCTQDialog. Events
// go first to the runtime's window mixin, then to the window base; a close
// request is only reported. Not a QObject class of its own: the concrete
// classes derive from it, carry Q_OBJECT and keep their names and
// meta-objects. Each concrete constructor calls initWidget(). GUI thread.
template<class Widget>
class RCTQWinShell : public Widget, public RCTQWinBase
{
public:
    RCTQWinShell(RCTQWinManager *manager, int winId, QWidget *parent, Qt::WindowFlags flags, const char *name)
        : Widget(parent, flags)
        , RCTQWinBase(this, manager, winId, name)
    {
    }

protected:
    bool event(QEvent *event) override
    {
        if (RCTQWinShellSteps::preEvent(this, event))
            return true;
        return Widget::event(event);
    }

    bool eventFilter(QObject *, QEvent *) override { return false; }

    void mousePressEvent(QMouseEvent *event) override
    {
        Widget::mousePressEvent(event);
        RCTQWinShellSteps::afterMousePress(this, event);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (onMouseRelease(event))
            event->accept();
        else
            Widget::mouseReleaseEvent(event);
    }

    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        Widget::mouseDoubleClickEvent(event);
        RCTQWinShellSteps::afterMouseDoubleClick(this, event);
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (onMouseMove(event))
            event->accept();
        else
            Widget::mouseMoveEvent(event);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        Widget::keyPressEvent(event);
        onKeyPressEvent(event);
    }

    void moveEvent(QMoveEvent *event) override
    {
        Widget::moveEvent(event);
        onMoveEvent(event);
    }

    void resizeEvent(QResizeEvent *event) override
    {
        Widget::resizeEvent(event);
        onResizeEvent(event);
    }

    void closeEvent(QCloseEvent *event) override { onCloseEvent(event); }

    bool nativeEvent(const QByteArray &eventType, void *message, long *result) override
    {
        if (processNativeEvent(eventType, message, result))
            return true;
        return Widget::nativeEvent(eventType, message, result);
    }

    void changeEvent(QEvent *event) override
    {
        Widget::changeEvent(event);
        onChangeEvent(event);
    }
};

#endif // RCTQWINSHELL_H
