#ifndef QWBUNDOCOMMAND_H
#define QWBUNDOCOMMAND_H

#include "whiteboard/items/qwbrecord.h"

#include <wexaobject.h>

#include <QtCore/QList>
#include <QtWidgets/QUndoCommand>

class QWBItem;
class QWhiteBoard;

// The base of the board's undo commands. A command is recorded after its
// change is already on the board and with the peers, so the board sets
// skipRedo and the redo that QUndoStack::push runs only clears it. Undo and
// redo then apply the change again and send it to the peers as a new
// message.
//
// A command that finds the board no longer as it left it (a peer changed or
// removed its items) changes nothing, sends nothing and marks itself
// obsolete: the stack drops it instead of counting an undo or redo that
// did not happen, and the Undo and Redo buttons tell the truth.
//
// Owned by the board's undo stack; GUI thread only.
class QWBUndoCommand : public QUndoCommand, public WEXAObject
{
public:
    QWBUndoCommand(QWBUndoCommand *parent, const char *className);

    void undo() override;
    void redo() override;

    // The board acts on; the board owns the stack that owns the command.
    QWhiteBoard *board = nullptr;
    bool skipRedo = false;
};

// One item the user created; its whole record.
class QWBAddCommand : public QWBUndoCommand
{
public:
    QWBAddCommand(QWBUndoCommand *parent, const QWBItemInfo &info);

    void undo() override;
    void redo() override;

    const QWBItemInfo &record() const { return m_info; }

private:
    QWBItemInfo m_info;
};

// Items the user deleted; their whole records in the order given. Redo is
// all or nothing: every item must still be as deleted before any goes, so
// the peers hear of exactly what left the board.
class QWBDelCommand : public QWBUndoCommand
{
public:
    QWBDelCommand(QWBUndoCommand *parent, const QList<QWBItemInfo> &infos);

    void undo() override;
    void redo() override;

    const QList<QWBItemInfo> &records() const { return m_infos; }

private:
    QList<QWBItemInfo> m_infos;
};

// Items the user changed: their records before and after, written with the
// flag set flags, paired by index. Commands with the same merge id (not -1)
// merge when one's new records are the next one's old records, so a run of
// arrow-key nudges is one step.
class QWBEditCommand : public QWBUndoCommand
{
public:
    QWBEditCommand(QWBUndoCommand *parent, int mergeId, int flags,
                   const QList<QWBItemInfo> &oldInfos, const QList<QWBItemInfo> &newInfos);

    void undo() override;
    void redo() override;
    int id() const override;
    bool mergeWith(const QUndoCommand *other) override;

    int flags() const { return m_flags; }
    const QList<QWBItemInfo> &oldRecords() const { return m_oldInfos; }
    const QList<QWBItemInfo> &newRecords() const { return m_newInfos; }

private:
    QList<QWBItem *> findItems(const QList<QWBItemInfo> &infos) const;
    void apply(const QList<QWBItemInfo> &from, const QList<QWBItemInfo> &to, bool isUndo);

    int m_mergeId;
    int m_flags;
    QList<QWBItemInfo> m_oldInfos;
    QList<QWBItemInfo> m_newInfos;
};

// Whether two record lists are the same change: equal length and every pair
// equal (uid, oid and props).
bool qwbSameRecords(const QList<QWBItemInfo> &a, const QList<QWBItemInfo> &b);

#endif // QWBUNDOCOMMAND_H
