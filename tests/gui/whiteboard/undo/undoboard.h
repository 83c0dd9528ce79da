#ifndef UNDOBOARD_H
#define UNDOBOARD_H

// A board with a recording dispatcher and an undo-enabled mask, and helpers
// that make items as a user's drawing leaves them.

#include "whiteboard/qwhiteboard.h"
#include "whiteboard/items/qwbitem.h"
#include "whiteboard/scene/qwbscene.h"

#include "events/recordingdisp.h"

#include <wexaobject.h>

#include <QtTest/QSignalSpy>
#include <QtWidgets/QGraphicsItem>
#include <QtWidgets/QWidget>

// Undo, Redo, Delete and Clear buttons; no tool button, so no tool is chosen.
constexpr int kUndoMask = 0x4000 | 0x8000 | 0x10000 | 0x20000;

struct UndoBoard
{
    explicit UndoBoard(int mask = kUndoMask)
        : board(new QWhiteBoard(&host, false, &host)), state(board, &QWhiteBoard::onUndoRedoState)
    {
        host.resize(800, 600);
        board->setUserId(7);
        board->setEventDispatch(&disp);
        board->setToolButton(mask);
        disp.messages.clear();
        state.clear();
    }
    ~UndoBoard() { delete board; }

    QWBScene *scene() const { return board->wbScene(); }

    // A local rectangle at (x, 0), as a finished drawing leaves it.
    QWBItem *rect(double x, double w = 10)
    {
        QWBItem *item = scene()->createItem(5, 0, 0);
        item->changeProps({ { QStringLiteral("x"), x }, { QStringLiteral("y"), 0.0 },
                            { QStringLiteral("w"), w }, { QStringLiteral("h"), 10.0 } });
        return item;
    }
    QWBItem *drawn(double x)
    {
        QWBItem *item = rect(x);
        board->addAddCommand(item->info(0xffff));
        return item;
    }
    static void moveTo(QWBItem *item, double x)
    {
        item->changeProps({ { QStringLiteral("x"), x } });
    }

    // The last undo/redo state the board reported.
    QPair<bool, bool> lastState() const
    {
        if (state.isEmpty())
            return { false, false };
        return { state.last().at(0).toBool(), state.last().at(1).toBool() };
    }

    RecordingDisp disp; // outlives the board
    QWidget host;
    QWhiteBoard *board;
    QSignalSpy state;
};

// The oids a message's "item" list names, in order.
inline QList<int> oidsOf(const RecordingDisp::Message &message)
{
    QList<int> oids;
    const QVariantList items = message.data.value(QStringLiteral("item")).toList();
    for (const QVariant &item : items)
        oids.append(item.toMap().value(QStringLiteral("oid")).toInt());
    return oids;
}

inline int liveCommands()
{
    return WEXAObject::liveCount("QWBAddCommand") + WEXAObject::liveCount("QWBDelCommand")
            + WEXAObject::liveCount("QWBEditCommand");
}

#endif // UNDOBOARD_H
