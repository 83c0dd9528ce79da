// The board's undo history, one stack per whiteboard id, and the commands
// that delete items. GUI thread only.
#include "whiteboard/qwhiteboard.h"
#include "whiteboard/qwhiteboard_p.h"
#include "whiteboard/scene/qwbscene.h"

// Not built yet: recording, undo and redo. Deleting the selection and
// clearing act on the scene without history until then.
void QWhiteBoard::addAddCommand(const QWBItemInfo &info)
{
    Q_UNUSED(info);
}

void QWhiteBoard::addDelCommand(const QList<QWBItemInfo> &infos)
{
    Q_UNUSED(infos);
}

void QWhiteBoard::addEditCommand(int mergeId, int flags, const QWBItemInfo &oldInfo,
                                 const QWBItemInfo &newInfo)
{
    Q_UNUSED(mergeId);
    Q_UNUSED(flags);
    Q_UNUSED(oldInfo);
    Q_UNUSED(newInfo);
}

void QWhiteBoard::addEditCommand(int mergeId, int flags, const QList<QWBItemInfo> &oldInfos,
                                 const QList<QWBItemInfo> &newInfos)
{
    Q_UNUSED(mergeId);
    Q_UNUSED(flags);
    Q_UNUSED(oldInfos);
    Q_UNUSED(newInfos);
}

void QWhiteBoard::clearUndoStack(int whiteboardId)
{
    Q_UNUSED(whiteboardId);
}

void QWhiteBoard::deleteSelected()
{
    if (d->scene)
        d->scene->deleteSelected();
}

void QWhiteBoard::clearTriggered()
{
}

void QWhiteBoard::undoTriggered()
{
}

void QWhiteBoard::redoTriggered()
{
}

void QWhiteBoard::pasteImageTriggered()
{
}
