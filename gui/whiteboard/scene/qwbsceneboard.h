#ifndef QWBSCENEBOARD_H
#define QWBSCENEBOARD_H

#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QString>
#include <QtGui/QFont>
#include <QtGui/QPen>

class QGraphicsView;
class QWBItemInfo;
class QWhiteBoard;
class WEXABridge;

// What a board scene asks of the board that owns it: the board's state that
// decides ids, the item limit and selectability, the view that shows the
// scene, and the report of a refused item. The board widget implements it;
// tests hand the scene a small stand-in. It keeps the scene below the widget
// layer. GUI thread only.
class QWBSceneBoard
{
public:
    virtual ~QWBSceneBoard() = default;

    virtual int userId() const = 0;
    // The item limit; 0 or less for none.
    virtual int maxItem() const = 0;
    virtual int currentTool() const = 0;
    virtual bool isSpeaker() const = 0;
    // The view that shows the scene (its viewport gets the part updates),
    // or null while there is none.
    virtual QGraphicsView *sceneView() const = 0;
    // Handed to new items' create functions; may be null.
    virtual WEXABridge *sceneBridge() const = 0;
    // The board widget items point back to, null without one.
    virtual QWhiteBoard *whiteBoard() const = 0;
    // An item was refused: the board reports text to the scripts.
    virtual void reportItemError(const QString &text) = 0;
    // The scene's cursor shape changed (Qt::CursorShape).
    virtual void setSceneCursor(int shape) = 0;

    // What the scene's pointer, key and tablet handling asks of the board.
    // The defaults send and record nothing: a scene without a board of its
    // own (a stand-in that does not care, a capture's private board) still
    // draws and edits.
    // The style a new item is given: the drawing pen and font, and the text
    // pen for text items.
    virtual QPen sceneDrawPen() const { return QPen(); }
    virtual QPen sceneTextPen() const { return QPen(); }
    virtual QFont sceneDrawFont() const { return QFont(); }
    // Whether pointer moves go to the peers as tracing events.
    virtual bool laserEnabled() const { return false; }
    // Peer events of a user action; a null pos sends no pointer.
    virtual void sendTracing(const QPointF &pos) { Q_UNUSED(pos); }
    virtual void sendDrawing(const QWBItemInfo &info, const QPointF &pos)
    {
        Q_UNUSED(info);
        Q_UNUSED(pos);
    }
    virtual void sendAdd(const QWBItemInfo &info, const QPointF *pos)
    {
        Q_UNUSED(info);
        Q_UNUSED(pos);
    }
    virtual void sendDel(const QList<QWBItemInfo> &infos, const QPointF *pos)
    {
        Q_UNUSED(infos);
        Q_UNUSED(pos);
    }
    virtual void sendEdit(const QList<QWBItemInfo> &infos, const QPointF *pos)
    {
        Q_UNUSED(infos);
        Q_UNUSED(pos);
    }
    // Undo steps of a user action that the scene has applied already.
    virtual void recordAdd(const QWBItemInfo &info) { Q_UNUSED(info); }
    virtual void recordDel(const QList<QWBItemInfo> &infos) { Q_UNUSED(infos); }
    virtual void recordEdit(int mergeId, int flags, const QList<QWBItemInfo> &oldInfos,
                            const QList<QWBItemInfo> &newInfos)
    {
        Q_UNUSED(mergeId);
        Q_UNUSED(flags);
        Q_UNUSED(oldInfos);
        Q_UNUSED(newInfos);
    }
    // The board's actions behind the platform's key sequences.
    virtual void triggerUndo() {}
    virtual void triggerRedo() {}
    virtual void triggerPaste() {}
    virtual void triggerDeleteSelected() {}
};

#endif // QWBSCENEBOARD_H
