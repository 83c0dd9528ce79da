#ifndef SCENEFIXTURE_H
#define SCENEFIXTURE_H

// A stand-in for the board widget: the state a scene reads, a view that
// shows the scene, and a record of what the scene reported.

#include "whiteboard/scene/qwbscene.h"
#include "whiteboard/scene/qwbsceneboard.h"

#include <QtCore/QStringList>
#include <QtWidgets/QGraphicsView>

#include <memory>

class FakeBoard : public QWBSceneBoard
{
public:
    FakeBoard() : scene(new QWBScene(this)) { view.setScene(scene.get()); }
    ~FakeBoard() override { view.setScene(nullptr); }

    int userId() const override { return user; }
    int maxItem() const override { return limit; }
    int currentTool() const override { return tool; }
    bool isSpeaker() const override { return speaker; }
    QGraphicsView *sceneView() const override { return const_cast<QGraphicsView *>(&view); }
    WEXABridge *sceneBridge() const override { return nullptr; }
    QWhiteBoard *whiteBoard() const override { return nullptr; }
    void reportItemError(const QString &text) override { errors.append(text); }
    void setSceneCursor(int shape) override { cursors.append(shape); }

    int user = 7;
    int limit = 0;
    int tool = 0;
    bool speaker = false;
    QStringList errors;
    QList<int> cursors;
    QGraphicsView view;
    std::unique_ptr<QWBScene> scene;
};

#endif // SCENEFIXTURE_H
