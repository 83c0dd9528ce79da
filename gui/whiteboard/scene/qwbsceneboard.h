#ifndef QWBSCENEBOARD_H
#define QWBSCENEBOARD_H

#include <QtCore/QString>

class QGraphicsView;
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
};

#endif // QWBSCENEBOARD_H
