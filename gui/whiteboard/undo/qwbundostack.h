#ifndef QWBUNDOSTACK_H
#define QWBUNDOSTACK_H

#include <wexaobject.h>

#include <QtWidgets/QUndoStack>

#include <ctime>

// The undo history of one whiteboard id. The board keeps one per id it has
// recorded changes for and drops the least recently selected one when a new
// one would exceed its bound. Owned by the board (no Qt parent); GUI thread.
class QWBUndoStack : public QUndoStack, public WEXAObject
{
    Q_OBJECT

public:
    explicit QWBUndoStack(QObject *parent = nullptr);

    // Wall-clock seconds at which the stack was made or last selected.
    time_t lastUse = 0;
    // The order of selection among all stacks: the board evicts by it, so
    // stacks selected within one second keep their order and a wall clock
    // that steps back cannot make the wrong stack go.
    quint64 useSerial = 0;

    void updateLastUse();
};

#endif // QWBUNDOSTACK_H
