#ifndef RCTQANIMATIONMANAGER_H
#define RCTQANIMATIONMANAGER_H

#include "voguiglobal.h"
#include <wexamodule.h>

#include <QtCore/QScopedPointer>

class QGraphicsEffect;
class RCTQAnimationManagerPrivate;

// The animation module: scripts build property animations and parallel or
// sequential groups of them on the widgets of their views and windows, drive
// them by id and hear their events. Created by the module entry and owned by
// the runtime; lives on the GUI thread, as do the animations.
//
// The animations belong to their target widgets. invalidate() only detaches
// them: they run on, report nothing and no longer call into the module, and
// neither do the ones still registered when the module is deleted.
class RCTQAnimationManager : public EventEmitter
{
    Q_OBJECT
public:
    RCTQAnimationManager();
    ~RCTQAnimationManager() override;

    void setBridge(WEXABridge *bridge) override;
    QVariant getConstants() override;
    void invalidate() override;
    QStringList supportedEvents() override;

    // ---- script methods ----
    // Both resolve [animId], or reject ["invalid view"], ["invalid window"],
    // ["too many animations"] or ["animation exists"], checked in that order
    // before anything is made.
    Q_INVOKABLE WEXA_PROMISE_UI void createAnimation(const QVariant &props, const QVariant &resolver,
                                                     const QVariant &rejecter);
    Q_INVOKABLE WEXA_PROMISE_UI void createAnimationGroup(const QVariant &props, const QVariant &resolver,
                                                          const QVariant &rejecter);
    // Resolve []; an id that names no animation is logged and still resolves.
    Q_INVOKABLE WEXA_PROMISE_UI void destroyAnimation(const QVariant &animId, const QVariant &resolver,
                                                      const QVariant &rejecter);
    Q_INVOKABLE WEXA_PROMISE_UI void startAnimation(const QVariant &animId, const QVariant &resolver,
                                                    const QVariant &rejecter);
    Q_INVOKABLE WEXA_PROMISE_UI void stopAnimation(const QVariant &animId, const QVariant &resolver,
                                                   const QVariant &rejecter);
    Q_INVOKABLE WEXA_PROMISE_UI void pauseAnimation(const QVariant &animId, const QVariant &resolver,
                                                    const QVariant &rejecter);
    Q_INVOKABLE WEXA_PROMISE_UI void resumeAnimation(const QVariant &animId, const QVariant &resolver,
                                                     const QVariant &rejecter);

    // An attached animation is being deleted: unregisters it and sends
    // "destroy" (animId not 0), gives back its use of the opacity effect and
    // its managed-layout count.
    void removeAnimation(int animId, int viewTag, bool managedLayout, QGraphicsEffect *effect);

    void sendLoopChangedEvent(int animId, int currentLoop);
    void sendFinishedEvent(int animId);
    void sendStateChangedEvent(int animId, int newState, int oldState);
    void sendValueChangedEvent(int animId, const QVariant &value);

private:
    void create(const QVariant &props, bool group, const QVariant &resolver, const QVariant &rejecter);
    void answer(const QVariant &id, const QVariantList &args);

    Q_DECLARE_PRIVATE(RCTQAnimationManager)
    QScopedPointer<RCTQAnimationManagerPrivate> d_ptr;
};

#endif // RCTQANIMATIONMANAGER_H
