#ifndef RCTQMESSAGEBOX_H
#define RCTQMESSAGEBOX_H

#include "voguiglobal.h"
#include <wexamodule.h>

#include <QtCore/QList>
#include <QtCore/QPointer>

class QMessageBox;
class QWidget;

// The message box module: modal question boxes over a script window, and
// closing the open boxes of one window (or all of them).
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
//
// A box lives on the heap for the length of its show() call and is held
// only through guarded pointers: a script may remove the parent window, and
// with it the box, while the box runs its nested event loop.
class RCTQMessageBox : public WEXAModule
{
    Q_OBJECT
public:
    RCTQMessageBox();
    ~RCTQMessageBox() override;

    // Answers [button] once the box has closed: the standard button clicked,
    // 0 when none was, Cancel (0x400000) when closeAll() closed the box or
    // its parent window went away.
    Q_INVOKABLE WEXA_METHOD_UI void show(const QVariant &parentId, const QVariant &icon, const QVariant &title,
                                         const QVariant &text, const QVariant &buttons,
                                         const QVariant &defaultButton, const QVariant &callback);
    // Closes the open boxes of that window (0: every open box); answers [].
    Q_INVOKABLE WEXA_METHOD_UI void closeAll(const QVariant &parentId, const QVariant &callback);

    // The boxes whose show() call is still running, oldest first.
    QList<QMessageBox *> openBoxes() const;

private:
    QWidget *parentWindow(const QVariant &parentId) const;

    QList<QPointer<QMessageBox>> m_open;
};

#endif // RCTQMESSAGEBOX_H
