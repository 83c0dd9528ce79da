// The board's undo commands. They run on the GUI thread, inside the board's
// key and mouse handling and its undo and redo actions; what they send goes
// to the board's event dispatcher.
#include "whiteboard/undo/qwbundocommand.h"
#include "whiteboard/qwhiteboard.h"
#include "whiteboard/items/qwbitem.h"
#include "whiteboard/scene/qwbscene.h"
#include "whiteboard/wbtags.h"

#include <wexalog.h>

#include <QtCore/QDebug>
#include <QtWidgets/QGraphicsItem>


// An item made again by undo or redo goes on top, as a new one would, on
// this board and on every peer (older boards put any add on top): its
// record gets the next stacking number of this board's scene.
static QWBItemInfo onTop(QWhiteBoard *board, QWBItemInfo info)
{
    const QWBScene *scene = board ? board->wbScene() : nullptr;
    if (scene)
        info.props.insert(QWBRecord::KeySeq, qMin(scene->stackClock() + 1, QWBRecord::MaxStackSeq));
    return info;
}

// An item's record against a kept one: the stacking number may differ (an
// item made again by undo goes on top), nothing else.
static bool sameItemRecord(const QWBItemInfo &item, const QWBItemInfo &kept)
{
    if (item == kept)
        return true;
    QWBItemInfo a = item;
    QWBItemInfo b = kept;
    a.props.remove(QWBRecord::KeySeq);
    b.props.remove(QWBRecord::KeySeq);
    return a == b;
}

bool qwbSameRecords(const QList<QWBItemInfo> &a, const QList<QWBItemInfo> &b)
{
    // QList's == compares the shared data first, then pair by pair.
    return a == b;
}

// The two props maps of a record that no longer matches its item.
static void dumpProps(const QVariantMap &recorded, const QVariantMap &current)
{
    qDebug() << "props0:" << recorded;
    qDebug() << "props1:" << current;
}

QWBUndoCommand::QWBUndoCommand(QWBUndoCommand *parent, const char *className)
    : QUndoCommand(parent), WEXAObject(className)
{
    if (parent)
        board = parent->board;
}

void QWBUndoCommand::undo()
{
    QUndoCommand::undo();
}

void QWBUndoCommand::redo()
{
    if (skipRedo) {
        skipRedo = false;
        return;
    }
    QUndoCommand::redo();
}

// Add

QWBAddCommand::QWBAddCommand(QWBUndoCommand *parent, const QWBItemInfo &info)
    : QWBUndoCommand(parent, "QWBAddCommand"), m_info(info)
{
}

void QWBAddCommand::undo()
{
    QWBItem *item = board ? board->findItem(m_info.itemId) : nullptr;
    if (!item) {
        wexa_debug(VoTag::WBAddCmd, "invalid item id: %d: %d", m_info.uid, m_info.oid);
        setObsolete(true);
        return;
    }
    if (!sameItemRecord(item->info(QWBRecord::All), m_info)) {
        // Changed since it was drawn: the change is someone's work to keep.
        wexa_debug(VoTag::WBAddCmd, "invalid item data: %d: %d", m_info.uid, m_info.oid);
        setObsolete(true);
        return;
    }
    delete item->graphicsItem();
    QWBUndoCommand::undo();
    board->dispatchDelEvent(m_info, nullptr);
}

void QWBAddCommand::redo()
{
    if (skipRedo) {
        skipRedo = false;
        return;
    }
    // Peers hear of the item only when it is on this board (the item limit
    // or a taken id may refuse it).
    const QWBItemInfo info = onTop(board, m_info);
    if (!board || !board->addItem(info)) {
        wexa_debug(VoTag::WBAddCmd, "item not created: %d: %d", m_info.uid, m_info.oid);
        setObsolete(true);
        return;
    }
    QWBUndoCommand::redo();
    board->dispatchAddEvent(info, nullptr);
}

// Delete

QWBDelCommand::QWBDelCommand(QWBUndoCommand *parent, const QList<QWBItemInfo> &infos)
    : QWBUndoCommand(parent, "QWBDelCommand"), m_infos(infos)
{
}

void QWBDelCommand::undo()
{
    if (!board) {
        setObsolete(true);
        return;
    }
    QList<QWBItemInfo> created;
    for (const QWBItemInfo &kept : qAsConst(m_infos)) {
        const QWBItemInfo info = onTop(board, kept);
        if (board->addItem(info))
            created.append(info);
        else
            wexa_debug(VoTag::WBDelCmd, "item not created: %d: %d", info.uid, info.oid);
    }
    if (created.isEmpty()) {
        setObsolete(true);
        return;
    }
    QWBUndoCommand::undo();
    board->dispatchAddEvent(created, nullptr);
}

void QWBDelCommand::redo()
{
    if (skipRedo) {
        skipRedo = false;
        return;
    }
    if (!board) {
        setObsolete(true);
        return;
    }
    // Every item is checked before any goes: a half-done delete would leave
    // peers with items this board no longer has.
    QList<QWBItem *> items;
    QList<QWBItemInfo> removed;
    for (int i = m_infos.size() - 1; i >= 0; --i) {
        const QWBItemInfo &info = m_infos.at(i);
        QWBItem *item = board->findItem(info.itemId);
        if (!item) {
            wexa_debug(VoTag::WBDelCmd, "invalid item id: %d: %d", info.uid, info.oid);
            setObsolete(true);
            return;
        }
        const QWBItemInfo current = item->info(QWBRecord::All);
        if (!sameItemRecord(current, info)) {
            wexa_debug(VoTag::WBDelCmd, "invalid item data: %d: %d", info.uid, info.oid);
            dumpProps(info.props, current.props);
            setObsolete(true);
            return;
        }
        items.append(item);
        removed.append(info);
    }
    for (QWBItem *item : qAsConst(items))
        delete item->graphicsItem();
    QWBUndoCommand::redo();
    board->dispatchDelEvent(removed, nullptr);
}

// Edit

QWBEditCommand::QWBEditCommand(QWBUndoCommand *parent, int mergeId, int flags,
                               const QList<QWBItemInfo> &oldInfos,
                               const QList<QWBItemInfo> &newInfos)
    : QWBUndoCommand(parent, "QWBEditCommand"),
      m_mergeId(mergeId),
      m_flags(flags),
      m_oldInfos(oldInfos),
      m_newInfos(newInfos)
{
}

// The items of infos, each still as its record says; empty when any is
// missing or differs.
QList<QWBItem *> QWBEditCommand::findItems(const QList<QWBItemInfo> &infos) const
{
    QList<QWBItem *> items;
    if (!board)
        return items;
    for (const QWBItemInfo &info : infos) {
        QWBItem *item = board->findItem(info.itemId);
        if (!item) {
            wexa_debug(VoTag::WBEditCmd, "invalid item id: %d: %d", info.uid, info.oid);
            return {};
        }
        const QWBItemInfo current = item->info(m_flags);
        if (!sameItemRecord(current, info)) {
            wexa_debug(VoTag::WBEditCmd, "invalid item data: %d: %d: %d", info.uid, info.oid, m_flags);
            dumpProps(info.props, current.props);
            return {};
        }
        items.append(item);
    }
    return items;
}

void QWBEditCommand::apply(const QList<QWBItemInfo> &from, const QList<QWBItemInfo> &to,
                           bool isUndo)
{
    const QList<QWBItem *> items = findItems(from);
    // The lists pair up by index; a command built from lists of different
    // lengths can only be applied as far as both go, so it is not applied.
    if (items.isEmpty() || from.size() != to.size()) {
        setObsolete(true);
        return;
    }
    for (int i = 0; i < items.size(); ++i)
        items.at(i)->changeProps(to.at(i).props);
    if (isUndo)
        QWBUndoCommand::undo();
    else
        QWBUndoCommand::redo();
    board->dispatchEditEvent(to, nullptr);
}

void QWBEditCommand::undo()
{
    apply(m_newInfos, m_oldInfos, true);
}

void QWBEditCommand::redo()
{
    if (skipRedo) {
        skipRedo = false;
        return;
    }
    apply(m_oldInfos, m_newInfos, false);
}

int QWBEditCommand::id() const
{
    return m_mergeId;
}

bool QWBEditCommand::mergeWith(const QUndoCommand *other)
{
    const QWBEditCommand *next = dynamic_cast<const QWBEditCommand *>(other);
    if (!next || !qwbSameRecords(m_newInfos, next->m_oldInfos))
        return false;
    m_newInfos = next->m_newInfos;
    // Nudged back to where the run began: nothing is left to undo.
    if (qwbSameRecords(m_oldInfos, m_newInfos))
        setObsolete(true);
    return true;
}
