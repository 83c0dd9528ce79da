/*
 * Drives a scene with Qt events and keeps what comes back as a list. A test shows the board and
 * sends mouse or key events to the view; the scene's calls into the board interface then end in
 * log(), which appends one Call each to calls. kinds(), count() and last() read that list. Nothing
 * is really sent, pasted or undone here.
 */
#ifndef INPUTFIXTURE_H
#define INPUTFIXTURE_H

// A shown board stand-in that records what the scene's interaction hands to
// its board (peer events, undo steps, key actions) in one ordered log, and
// helpers that send pointer events with explicit buttons to its view, whose
// viewport shows scene coordinates one to one.

#include "whiteboard/items/qwbrecord.h"
#include "whiteboard/scene/qwbtools.h"

#include "scenefixture.h"

#include <QtGui/QMouseEvent>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>

class InputBoard : public FakeBoard
{
public:
    // One call into the board. kind: "tracing", "drawing", "add", "del",
    // "edit" (peer events), "addCmd", "delCmd", "editCmd" (undo steps),
    // "undo", "redo", "paste", "deleteSelected" (key actions).
    struct Call
    {
        QString kind;
        QList<QWBItemInfo> infos;     // the records (old ones for editCmd)
        QList<QWBItemInfo> newInfos;  // editCmd only
        // Tells a missing cursor position from one at (0, 0), since cur holds a default point when
        // none was given.
        bool hasCur = false;
        QPointF cur;
        int mergeId = 0;
        int flags = 0;
    };

    InputBoard()
    {
        // Scene and view are both 400 x 300. A frame or a scroll bar would shrink the viewport,
        // and centring could shift the scene, so all three are ruled out to keep scene (0, 0) on
        // viewport pixel (0, 0).
        scene->setSceneRect(0, 0, 400, 300);
        view.setFrameShape(QFrame::NoFrame);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        view.resize(400, 300);
        view.setMouseTracking(true);
    }

    // Waits for the window system to activate the view and returns false if that times out, so the
    // result belongs in a QVERIFY before keys or focus are tested.
    bool showActive()
    {
        view.show();
        QApplication::setActiveWindow(&view);
        view.activateWindow();
        view.setFocus();
        return QTest::qWaitForWindowActive(&view);
    }

    // The two pens differ in colour and width, so an item's pen shows which one the scene took.
    QPen sceneDrawPen() const override { return QPen(Qt::red, 3); }
    QPen sceneTextPen() const override { return QPen(Qt::blue, 1); }
    QFont sceneDrawFont() const override
    {
        QFont font;
        font.setPixelSize(26);
        return font;
    }
    bool laserEnabled() const override { return laser; }
    void sendTracing(const QPointF &pos) override { log("tracing", {}, &pos); }
    void sendDrawing(const QWBItemInfo &info, const QPointF &pos) override
    {
        log("drawing", { info }, &pos);
    }
    void sendAdd(const QWBItemInfo &info, const QPointF *pos) override { log("add", { info }, pos); }
    void sendDel(const QList<QWBItemInfo> &infos, const QPointF *pos) override { log("del", infos, pos); }
    void sendEdit(const QList<QWBItemInfo> &infos, const QPointF *pos) override
    {
        log("edit", infos, pos);
    }
    void recordAdd(const QWBItemInfo &info) override { log("addCmd", { info }); }
    void recordDel(const QList<QWBItemInfo> &infos) override { log("delCmd", infos); }
    void recordEdit(int mergeId, int flags, const QList<QWBItemInfo> &oldInfos,
                    const QList<QWBItemInfo> &newInfos) override
    {
        // log() must run first: it appends the entry that calls.last() then completes.
        log("editCmd", oldInfos);
        calls.last().newInfos = newInfos;
        calls.last().mergeId = mergeId;
        calls.last().flags = flags;
    }
    void triggerUndo() override { log("undo"); }
    void triggerRedo() override { log("redo"); }
    void triggerPaste() override { log("paste"); }
    void triggerDeleteSelected() override { log("deleteSelected"); }

    // The kinds of the calls so far, in order.
    QStringList kinds() const
    {
        QStringList result;
        for (const Call &c : calls)
            result.append(c.kind);
        return result;
    }
    int count(const QString &kind) const { return kinds().count(kind); }
    // Searches from the newest call back and gives nullptr if the kind was never logged. The
    // pointer goes into calls, so use it before another event can append to the list.
    const Call *last(const QString &kind) const
    {
        for (int i = calls.size() - 1; i >= 0; --i)
            if (calls.at(i).kind == kind)
                return &calls.at(i);
        return nullptr;
    }

    // Pointer events at scene positions (the view maps them one to one).
    void mouse(QEvent::Type type, const QPointF &scenePos, Qt::MouseButton button,
               Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // mapFromScene() returns whole pixels, so a fractional scene position reaches the scene
        // rounded.
        const QPointF local = view.mapFromScene(scenePos);
        QMouseEvent e(type, local, view.viewport()->mapToGlobal(local.toPoint()), button, buttons,
                      mods);
        QApplication::sendEvent(view.viewport(), &e);
    }
    void press(const QPointF &p, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        mouse(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, mods);
    }
    void moveTo(const QPointF &p) { mouse(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton); }
    void hover(const QPointF &p) { mouse(QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton); }
    void release(const QPointF &p) { mouse(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton); }
    // Needs at least one point, as first() and last() require a list that is not empty. The
    // release repeats the last point, so it adds no movement of its own.
    void drag(const QList<QPointF> &points)
    {
        press(points.first());
        for (int i = 1; i < points.size(); ++i)
            moveTo(points.at(i));
        release(points.last());
    }
    // Qt delivers a double click as press, release, double click, release; the second press is
    // replaced, not added.
    void doubleClick(const QPointF &p)
    {
        press(p);
        release(p);
        mouse(QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
        release(p);
    }
    void key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(&view, Qt::Key(key), mods);
    }

    QList<Call> calls;
    bool laser = false;

private:
    // Copies the position behind cur, so callers may pass the address of a parameter that ends
    // with their call.
    void log(const char *kind, const QList<QWBItemInfo> &infos = {}, const QPointF *cur = nullptr)
    {
        Call call;
        call.kind = QString::fromLatin1(kind);
        call.infos = infos;
        call.hasCur = cur != nullptr;
        call.cur = cur ? *cur : QPointF();
        calls.append(call);
    }
};

#endif // INPUTFIXTURE_H
