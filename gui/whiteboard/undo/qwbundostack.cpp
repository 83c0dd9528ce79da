#include "whiteboard/undo/qwbundostack.h"

// Stacks are made and selected on the GUI thread only.
static quint64 s_useSerial = 0;

QWBUndoStack::QWBUndoStack(QObject *parent) : QUndoStack(parent), WEXAObject("QWBUndoStack")
{
    updateLastUse();
}

void QWBUndoStack::updateLastUse()
{
    lastUse = time(nullptr);
    useSerial = ++s_useSerial;
}
