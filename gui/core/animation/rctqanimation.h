#ifndef RCTQANIMATION_H
#define RCTQANIMATION_H

#include "voguiglobal.h"

#include <wexaobject.h>

#include <QtCore/QParallelAnimationGroup>
#include <QtCore/QPointer>
#include <QtCore/QVector>
#include <QtCore/QPropertyAnimation>
#include <QtCore/QSequentialAnimationGroup>

class QGraphicsEffect;
class RCTQAnimationManager;

// What the animation module's objects share: the id the script knows them
// by, the view they were made for, the events the script asked for, and the
// module they report to. Every object lives on the GUI thread and belongs to
// its target widget (a group member to its group), never to the module.
//
// The module pointer is guarded and cleared when the module detaches the
// object (invalidate, or the module going away): a detached object runs on,
// reports nothing and, when deleted, touches neither the module nor the
// view's effect and flags.
class RCTQAnimation : public WEXAObject
{
public:
    // The event mask bits.
    enum Event { LoopChanged = 1, Finished = 2, StateChanged = 4, ValueChanged = 8 };

    RCTQAnimation(int animId, int viewTag, bool managedLayout, RCTQAnimationManager *manager);
    ~RCTQAnimation() override;

    virtual QAbstractAnimation *animation() = 0;

    // Connects the Qt signals of the set bits to the events. Called once,
    // right after creation. A group has no valueChanged signal: bit 8 connects
    // nothing on it.
    void setAnimationEvents(int mask);
    // Non-zero: the object deletes itself once it stops; taken at the next start.
    void setDeletionPolicy(int policy);
    // The opacity effect this animation drives; the object takes one use of
    // it (see RCTQAnimationManagerPrivate::useOpacityEffect).
    void setGraphicsEffect(QGraphicsEffect *effect);
    void startAnimation();

    // Clears the module pointer; a group clears its members' as well.
    void detach();

    void sendLoopChangedEvent(int currentLoop);
    void sendFinishedEvent();
    void sendStateChangedEvent(QAbstractAnimation::State newState, QAbstractAnimation::State oldState);
    void sendValueChangedEvent(const QVariant &value);

    int animId() const { return m_animId; }
    int viewTag() const { return m_viewTag; }
    int eventMask() const { return m_eventMask; }
    int deletionPolicy() const { return m_deletionPolicy; }
    bool managedLayout() const { return m_managedLayout; }
    QGraphicsEffect *graphicsEffect() const;
    RCTQAnimationManager *manager() const { return m_manager; }

    // The mixin of an animation made by the module, or null.
    static RCTQAnimation *of(QAbstractAnimation *animation);

protected:
    // Each concrete class calls it first thing in its destructor, while the
    // object is still whole: an attached object leaves the module's registry.
    void aboutToBeDeleted();

private:
    // Qt's animation reports its last state change from its own destructor,
    // after this part is gone: the connections go first.
    QVector<QMetaObject::Connection> m_connections;
    int m_animId;
    int m_viewTag;
    int m_eventMask = 0;
    int m_deletionPolicy = 0;
    bool m_managedLayout;
    QPointer<QGraphicsEffect> m_effect;
    QPointer<RCTQAnimationManager> m_manager;
};

// A property animation of a widget (or of the widget's opacity effect).
class RCTQPropertyAnimation : public QPropertyAnimation, public RCTQAnimation
{
    Q_OBJECT
public:
    RCTQPropertyAnimation(int animId, int viewTag, bool managedLayout, RCTQAnimationManager *manager);
    ~RCTQPropertyAnimation() override;
    QAbstractAnimation *animation() override { return this; }
};

// Members run side by side.
class RCTQParallelAnimationGroup : public QParallelAnimationGroup, public RCTQAnimation
{
    Q_OBJECT
public:
    RCTQParallelAnimationGroup(int animId, int viewTag, bool managedLayout, RCTQAnimationManager *manager);
    ~RCTQParallelAnimationGroup() override;
    QAbstractAnimation *animation() override { return this; }
};

// Members (and pauses) run one after the other.
class RCTQSequentialAnimationGroup : public QSequentialAnimationGroup, public RCTQAnimation
{
    Q_OBJECT
public:
    RCTQSequentialAnimationGroup(int animId, int viewTag, bool managedLayout, RCTQAnimationManager *manager);
    ~RCTQSequentialAnimationGroup() override;
    QAbstractAnimation *animation() override { return this; }
};

#endif // RCTQANIMATION_H
