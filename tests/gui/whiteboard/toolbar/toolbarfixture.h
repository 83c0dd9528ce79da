// A board in a shown host widget of 800 x 600 with a tool-button mask and a
// bar position, and the helpers the tool bar tests share.
#ifndef TOOLBARFIXTURE_H
#define TOOLBARFIXTURE_H

#include "whiteboard/qwhiteboard.h"
#include "whiteboard/qwhiteboard_p.h"
#include "whiteboard/actions/qwbaction.h"
#include "whiteboard/scene/qwbtools.h"
#include "whiteboard/toolbar/qwbtoolbar.h"
#include "whiteboard/toolbar/qwbtoolbutton.h"

#include <QtCore/QCoreApplication>
#include <QtTest/QtTest>

#include <memory>

namespace ToolBarTest {

using namespace QWBTool;
// Buttons with and without sub-actions, menus and popups; no lock button.
constexpr int kToggleMask = CursorButton | LaserSubAction | LinesButton | ShapesButton | ImageButton
                            | TextButton | ColorButton | ScreenShotButton | UndoButton;
constexpr int kSideMask = kToggleMask | LockButton;

struct Board
{
    explicit Board(int mask = kSideMask, int pos = 1, const QSize &size = QSize(800, 600))
    {
        host.reset(new QWidget);
        host->resize(size);
        board = new QWhiteBoard(host.get(), false, host.get());
        board->setGeometry(QRect(QPoint(0, 0), size));
        host->show();
        board->setToolButton(mask);
        if (pos)
            board->setToolBarPos(pos);
    }
    QWhiteBoardPrivate *d() const { return QWhiteBoardPrivate::get(board); }
    QWBToolBar *bar() const { return d()->toolBar; }
    QWBToolButton *toggle() const { return d()->toggleButton; }
    // The bar's button of action.
    QWBToolButton *button(QWBAction *action) const
    {
        for (QWBToolButton *b : bar()->findChildren<QWBToolButton *>())
            if (b->action() == action)
                return b;
        return nullptr;
    }
    QWBToolButton *linesButton() const { return button(d()->linesAction); }
    QWBToolButton *shapesButton() const { return button(d()->shapesAction); }
    // Host size resized through the board, as the script view lays it out.
    void resize(const QSize &size)
    {
        host->resize(size);
        board->setGeometry(QRect(QPoint(0, 0), size));
    }
    // The pointer at pos of the host widget. The platform's enter, leave and
    // move events for it are delivered here, not in a later test.
    void pointAt(const QPoint &pos) const
    {
        QCursor::setPos(host->mapToGlobal(pos));
        QCoreApplication::processEvents();
    }

    std::unique_ptr<QWidget> host;
    QWhiteBoard *board = nullptr;
};

inline void sendEnter(QWidget *w)
{
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(w, &enter);
}

inline void sendLeave(QWidget *w)
{
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(w, &leave);
}

} // namespace ToolBarTest

#endif // TOOLBARFIXTURE_H
