// The board's undo history, one stack per whiteboard id, and the commands
// that delete items. GUI thread only: the stacks' signals reach the board
// through direct connections.
#include "whiteboard/qwhiteboard.h"
#include "whiteboard/qwhiteboard_p.h"
#include "whiteboard/actions/qwbaction.h"
#include "whiteboard/scene/qwbscene.h"
#include "whiteboard/scene/qwbtools.h"
#include "whiteboard/undo/qwbundocommand.h"
#include "whiteboard/undo/qwbundostack.h"

void QWhiteBoardPrivate::setUndoEnabled(bool enable)
{
    if (!undoAction)
        return;
    undoAction->setEnabled(enable);
    if (QWBAction *sub = undoAction->actionAt(0))
        sub->setEnabled(enable);
}

// Redo's state also shows on entry 1 under undoAction, which may exist without redoAction, so each
// is tested alone.
void QWhiteBoardPrivate::setRedoEnabled(bool enable)
{
    if (redoAction)
        redoAction->setEnabled(enable);
    if (undoAction) {
        if (QWBAction *sub = undoAction->actionAt(1))
            sub->setEnabled(enable);
    }
}

void QWhiteBoardPrivate::updateUndoRedoState()
{
    // Stored before the signal goes out, so a handler that ends in syncUndoRedoState compares with
    // the pair just reported.
    reportedUndoState = undoStack ? qMakePair(undoStack->canUndo(), undoStack->canRedo())
                                  : qMakePair(false, false);
    emit board->onUndoRedoState(reportedUndoState.first, reportedUndoState.second);
}

// QUndoStack drops a command that turned obsolete in its redo without
// telling anyone that nothing is left to redo: the buttons and the scripts
// hear it from here.
void QWhiteBoardPrivate::syncUndoRedoState()
{
    if (!undoStack)
        return;
    // Example: a sole command was undone and (false, true) reported; its redo turns it obsolete,
    // leaving (false, false), so the buttons are refreshed. After an ordinary undo the signals
    // have already reported the pair.
    const QPair<bool, bool> now(undoStack->canUndo(), undoStack->canRedo());
    if (now == reportedUndoState)
        return;
    setUndoEnabled(now.first);
    setRedoEnabled(now.second);
    updateUndoRedoState();
}

void QWhiteBoardPrivate::bindUndoStack()
{
    // The signals tell only of later changes, so the present state is applied by hand. Binding the
    // same stack again without a disconnect would run both slots twice.
    setUndoEnabled(undoStack->canUndo());
    setRedoEnabled(undoStack->canRedo());
    updateUndoRedoState();
    QObject::connect(undoStack, &QUndoStack::canUndoChanged, board, &QWhiteBoard::canUndoChanged);
    QObject::connect(undoStack, &QUndoStack::canRedoChanged, board, &QWhiteBoard::canRedoChanged);
}

// The stack for wid is made on the first recorded command, not on switching to a board.
bool QWhiteBoardPrivate::ensureUndoStack()
{
    if (undoStack)
        return true;
    undoStack = undoStacks.value(wid);
    if (undoStack) {
        undoStack->updateLastUse();
    } else {
        // No stack is current here, so the one deleted can't be in use. Zero or less means no
        // limit; with a limit of 3 and serials 5, 2 and 9, the stack with 2 goes.
        if (maxUndoStack > 0 && undoStacks.size() >= maxUndoStack) {
            // The least recently selected stack goes (one only).
            auto victim = undoStacks.end();
            for (auto it = undoStacks.begin(); it != undoStacks.end(); ++it) {
                if (victim == undoStacks.end() || it.value()->useSerial < victim.value()->useSerial)
                    victim = it;
            }
            delete victim.value();
            undoStacks.erase(victim);
        }
        undoStack = new QWBUndoStack(nullptr);
        // Set before the first push, since QUndoStack accepts a limit only while it is empty.
        if (undoLimit > 0)
            undoStack->setUndoLimit(undoLimit);
        undoStacks.insert(wid, undoStack);
    }
    bindUndoStack();
    return true;
}

void QWhiteBoardPrivate::switchUndoStack(int id)
{
    if (undoStack) {
        // The old stack keeps its commands in undoStacks; once cut off, clearing it later can't
        // set the buttons of the new board.
        QObject::disconnect(undoStack, nullptr, board, nullptr);
        setUndoEnabled(false);
        setRedoEnabled(false);
    }
    undoStack = undoStacks.value(id);
    if (undoStack)
        undoStack->updateLastUse();
    wid = id;
    if (!undoStack) {
        setUndoEnabled(false);
        setRedoEnabled(false);
        updateUndoRedoState();
    } else {
        bindUndoStack();
    }
}

void QWhiteBoardPrivate::pushCommand(QWBUndoCommand *command)
{
    ensureUndoStack();
    // push() calls redo() at once, so both fields must be set before it. It also takes ownership
    // and may delete the command, so don't touch it afterwards.
    command->board = board;
    command->skipRedo = true;
    undoStack->push(command);
}

void QWhiteBoardPrivate::deleteUndoStacks()
{
    // Cut off first, so that nothing a stack emits while being deleted reaches the board.
    if (undoStack)
        QObject::disconnect(undoStack, nullptr, board, nullptr);
    undoStack = nullptr;
    qDeleteAll(undoStacks);
    undoStacks.clear();
}

// Recording: the change is on the board and with the peers already.
void QWhiteBoard::addAddCommand(const QWBItemInfo &info)
{
    d->pushCommand(new QWBAddCommand(nullptr, info));
}

void QWhiteBoard::addDelCommand(const QList<QWBItemInfo> &infos)
{
    d->pushCommand(new QWBDelCommand(nullptr, infos));
}

void QWhiteBoard::addEditCommand(int mergeId, int flags, const QWBItemInfo &oldInfo,
                                 const QWBItemInfo &newInfo)
{
    addEditCommand(mergeId, flags, QList<QWBItemInfo>{ oldInfo }, QList<QWBItemInfo>{ newInfo });
}

void QWhiteBoard::addEditCommand(int mergeId, int flags, const QList<QWBItemInfo> &oldInfos,
                                 const QList<QWBItemInfo> &newInfos)
{
    // A push also throws away the commands that could still be redone, so an edit that changed
    // nothing must not get that far.
    if (qwbSameRecords(oldInfos, newInfos))
        return;
    d->pushCommand(new QWBEditCommand(nullptr, mergeId, flags, oldInfos, newInfos));
}

void QWhiteBoard::clearUndoStack(int whiteboardId)
{
    if (QWBUndoStack *stack = d->undoStacks.value(whiteboardId))
        stack->clear();
}

void QWhiteBoard::canUndoChanged(bool canUndo)
{
    d->setUndoEnabled(canUndo);
    d->updateUndoRedoState();
}

void QWhiteBoard::canRedoChanged(bool canRedo)
{
    d->setRedoEnabled(canRedo);
    d->updateUndoRedoState();
}

void QWhiteBoard::undoTriggered()
{
    if (!(d->toolButton & QWBTool::UndoButton) || !d->undoStack)
        return;
    d->endAllAction();
    d->undoStack->undo();
    d->syncUndoRedoState();
}

void QWhiteBoard::redoTriggered()
{
    if (!(d->toolButton & QWBTool::RedoButton) || !d->undoStack)
        return;
    d->endAllAction();
    d->undoStack->redo();
    d->syncUndoRedoState();
}

void QWhiteBoard::deleteSelected()
{
    if (!(d->toolButton & (QWBTool::DeleteButton | QWBTool::ClearButton | QWBTool::EraseButton)))
        return;
    d->endAllAction();
    // Read before the scene drops the items, since the undo command and the peers' message are
    // both built from this list.
    const QList<QWBItemInfo> infos = d->scene->selectedItemInfos(QWBRecord::All);
    d->scene->deleteSelected();
    if (infos.isEmpty())
        return;
    addDelCommand(infos);
    dispatchDelEvent(infos, nullptr);
}

void QWhiteBoard::clearTriggered()
{
    if (!(d->toolButton & QWBTool::ClearButton))
        return;
    d->endAllAction();
    const QList<QWBItemInfo> infos = d->scene->itemInfos(QWBRecord::All);
    d->scene->clear();
    if (infos.isEmpty())
        return;
    // The whole board goes into the history as one command; an empty board leaves no command and
    // sends nothing.
    addDelCommand(infos);
    dispatchDelEvent(infos, nullptr);
}
