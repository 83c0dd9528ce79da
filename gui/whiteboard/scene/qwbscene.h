#ifndef QWBSCENE_H
#define QWBSCENE_H

#include "whiteboard/items/qwbrecord.h"
#include "whiteboard/items/qwbscenelink.h"

#include <wexaobject.h>

#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtWidgets/QGraphicsScene>

class QTabletEvent;
class QWBItem;
class QWBSceneBoard;

// The Qt scene of one board and the board's item store: it creates every
// board item, gives local items their object ids, keeps the items by
// graphics item and by item id, enforces the board's item limit, answers
// lookups and selections as records, and forgets items as they are
// destroyed. It also batches repaints: deferred item repaints on a 50 ms
// tick, and part updates that replace Qt's repaint of a growing pencil
// stroke by the small rects that changed.
//
// The Qt scene owns the graphics items and so the items; the two maps hold
// borrowed pointers. GUI thread only, no locks.
class QWBScene : public QGraphicsScene, public WEXAObject, public QWBSceneLink
{
    Q_OBJECT

public:
    // The items of a running move and where each began.
    struct MoveItem
    {
        QWBItem *item = nullptr;
        QPointF startPos;
    };

    // board may be null (a scene without a board: no limit, user id 0).
    explicit QWBScene(QWBSceneBoard *board, QObject *parent = nullptr);
    ~QWBScene() override;

    QWBSceneBoard *board() const { return m_board; }

    // Item store.
    QWBItem *createItem(int type, int uid, int oid);
    // The next free object id for uid; 0 when every id is taken.
    int nextObjectId(int uid);
    QWBItem *addItemFromInfo(const QWBItemInfo &info);
    // Stacking: every new item gets the next number of the scene's clock and
    // goes on top. placeBySequence gives a new item the "seq" of its record
    // (when it holds one in range) and moves it below every item of a
    // greater (seq, uid, oid); the clock then runs on from the greatest seq
    // seen, so an item added after another was seen lies above it.
    void placeBySequence(QWBItem *item, const QVariantMap &props);
    int stackClock() const { return m_stackClock; }
    QWBItem *itemFromItemId(qint64 itemId) const { return m_itemsById.value(itemId); }
    QWBItem *itemFromGraphicsItem(QGraphicsItem *item) const
    {
        return m_itemsByGraphicsItem.value(item);
    }
    QWBItem *itemAtPos(const QPointF &scenePos) const;
    int itemCount() const { return m_itemsByGraphicsItem.size(); }
    int objectCounter() const { return m_objectCounter; }
    // Where the next local id search starts (tests and snapshot restores).
    void setObjectCounter(int counter) { m_objectCounter = counter; }

    // Records and selection; flags 0 means every key.
    QList<QWBItemInfo> itemInfos(int flags) const;
    QList<QWBItem *> selectedWBItems() const;
    QList<QWBItemInfo> selectedItemInfos(int flags) const;
    void selectAll();
    void deleteSelected();
    void updateItemFlags();
    bool isCurrentSelectableTool() const;

    // QWBSceneLink: repaints and removal, reached through the items.
    void updateItemLater(QWBItem *item, const QRectF &rect) override;
    void addPartUpdate(const QRectF &rect) override;
    void setBlockPartUpdates() override;
    void deleteItem(QWBItem *item) override;
    void itemEdited(const QWBItemInfo &info) override;
    void flushPartUpdates();
    // The repaint tick's work: every deferred item repaint, now (the tick
    // runs it every 50 ms while repaints are pending).
    void runUpdateTick();

    // Interaction: pointer, keys and tablet become drawing, in-place text
    // editing, moving, resizing and erasing of items; each step is applied,
    // recorded for undo and sent to the peers through the board.
    void beginDraw(const QPointF &scenePos);
    void endDraw(const QPointF &scenePos);
    void beginEdit(QWBItem *item, bool fromDraw);
    void endEdit();
    // True when a move runs (also one that was running already).
    bool beginMove(const QPointF &scenePos);
    void endMove(const QPointF &scenePos);
    // Ends a move, a resize, a drawing and an edit, in that order.
    void endAllAction();
    // The selected item whose size mark lies under scenePos, with the mark's
    // id in *mark; null and 0 without one.
    QWBItem *hitTestSizeMark(const QPointF &scenePos, int *mark) const;
    void updateSizeCursor(int mark);
    void eraseItems(const QPointF &scenePos);
    // Tablet events the board lets through: moves feed a pencil stroke being
    // drawn; every other one is ignored so that Qt makes mouse events of it.
    virtual void tabletEvent(QTabletEvent *event);
    QWBItem *editItem() const { return m_editItem; }
    QWBItem *resizeItem() const { return m_resizeItem; }
    bool isMoving() const { return !m_moveItems.isEmpty(); }
    int cursorShape() const { return m_cursorShape; }

    // Read by the interaction and by tests.
    QWBItem *drawItem() const { return m_drawItem; }
    qint64 lastTabletMoveMs() const { return m_lastTabletMoveMs; }
    void setLastTabletMoveMs(qint64 ms) { m_lastTabletMoveMs = ms; }
    // Milliseconds on a monotonic clock (never 0), the clock of tablet moves.
    static qint64 monotonicMs();
    int pendingUpdateCount() const { return m_pendingUpdates.size(); }
    QRectF pendingUpdate(QWBItem *item) const { return m_pendingUpdates.value(item); }
    int partRectCount() const { return m_partRects.size(); }
    bool partUpdatesBlocked() const { return m_blockPartUpdates; }
    // Dirty-item passes that repainted part rects only; a test proves with
    // it that the hook into Qt's pass still fires.
    int partPassCount() const { return m_partPassCount; }

    // Tool values the selectability rule knows.
    enum { ToolSelect = 1, ToolText = 0x800 };

    // Image insertion: a local image item of fileId showing image (or, when
    // image is null, the picture read from path), reduced to at most
    // maxImagePixels(), centred in rect (the scene rect when rect is below
    // 100 on a side), shrunk to fit and never enlarged. The picture is put
    // into the runtime's image cache under the download address of fileId,
    // so the item loads it again (after an undo, say) without a download.
    // The caller reports and records the item. Null, with a warning, when
    // there is no picture or no item can be made.
    QWBItem *addImageItem(const QString &fileId, const QString &path, const QImage &image,
                          const QRectF &rect);
    // Largest picture in pixels shown by a board's own image item.
    static qint64 maxImagePixels() { return 1690000; }

protected:
    bool event(QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;

private:
    bool startResizeAt(const QPointF &scenePos);
    bool takeResizePress(QGraphicsSceneMouseEvent *event);
    void endResize(const QPointF &point);
    void drawingStep(const QPointF &point, const QPointF &rawPos);
    void keepDrawn(QWBItem *item);
    void moveStep(const QPointF &scenePos);
    bool nudgeSelection(const QPointF &step);
    void removeAndDelete(QWBItem *item);
    int tool() const;

    QMap<QGraphicsItem *, QWBItem *> m_itemsByGraphicsItem;
    QMap<qint64, QWBItem *> m_itemsById;
    struct StackKey
    {
        int seq;
        int uid;
        int oid;
        bool operator<(const StackKey &o) const
        {
            return seq != o.seq ? seq < o.seq : uid != o.uid ? uid < o.uid : oid < o.oid;
        }
    };
    static StackKey stackKey(const QWBItem *item);
    void unstack(QWBItem *item);
    // Every item by its stacking key, bottom first: the Qt scene's order.
    QMap<StackKey, QWBItem *> m_stack;
    QMap<QWBItem *, QRectF> m_pendingUpdates;
    QMap<QWBItem *, QRectF> *m_tickPending = nullptr;
    QHash<QGraphicsItem *, MoveItem> m_moveItems;
    QWBItemInfo m_editOldInfo;
    QWBItemInfo m_resizeOldInfo;
    QList<QWBItemInfo> m_moveOldInfos;
    QList<QRectF> m_partRects;
    QPointF m_lastDrawPos;
    QPointF m_resizePressPos;
    QPointF m_moveStart;
    QWBSceneBoard *m_board = nullptr;
    QWBItem *m_drawItem = nullptr;
    QWBItem *m_editItem = nullptr;
    QWBItem *m_resizeItem = nullptr;
    // Milliseconds on the monotonic clock: a wall clock stepping back would
    // swallow pointer moves until it caught up.
    qint64 m_lastTabletMoveMs = 0;
    int m_resizeMarkId = 0;
    int m_cursorShape = 0;
    int m_objectCounter = 0;
    int m_stackClock = 0;
    int m_updateTimerId = 0;
    int m_dirtyItemsSlotIndex = -1;
    int m_partPassCount = 0;
    bool m_editFromDraw = false;
    bool m_blockPartUpdates = false;
};

// Qt's switch of a widget's updates without the repaint request that
// re-enabling makes (QWidget::setUpdatesEnabled repaints everything): the
// scene's batched repaint and the board use it.
void setUpdatesEnabledNoUpdate(QWidget *widget, bool enable);

#endif // QWBSCENE_H
