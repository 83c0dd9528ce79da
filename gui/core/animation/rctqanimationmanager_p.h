#ifndef RCTQANIMATIONMANAGER_P_H
#define RCTQANIMATIONMANAGER_P_H

#include "core/animation/rctqanimation.h"
#include "core/animation/rctqanimationmanager.h"
#include "core/kit/voguikit.h"

#include <QtCore/QMap>
#include <QtCore/QPointer>
#include <QtCore/QVariantMap>

class QGraphicsEffect;
class QWidget;
class WEXABridge;
class WEXAView;

// The animation module's registry and the rules for building animations.
// Owned by the module; GUI thread only.
//
// Registry entries are guarded: an animation that was detached and then
// deleted with its widget leaves a dead entry, which counts as free.
class RCTQAnimationManagerPrivate
{
public:
    // The view flag of views whose geometry something other than the layout
    // places (the native containers set it on their children too).
    static constexpr int ManagedLayoutFlag = 0x400;
    static constexpr int MaxAnimations = 1000;
    static constexpr int MaxAnimId = 9999999;

    struct ViewAnimInfo
    {
        int count = 0;
        bool setByRegistry = false;
    };

    struct Entry
    {
        QPointer<QAbstractAnimation> object;
        RCTQAnimation *animation = nullptr; // valid while object is
    };

    explicit RCTQAnimationManagerPrivate(RCTQAnimationManager *owner = nullptr);
    // Logs the animations still registered and detaches them; stops and
    // deletes nothing.
    ~RCTQAnimationManagerPrivate();

    void init(RCTQAnimationManager *owner) { this->owner = owner; }
    static RCTQAnimationManagerPrivate *get(RCTQAnimationManager *manager) { return manager->d_func(); }

    // Ids from 1 to MaxAnimId, wrapping, stepping over the ids in use.
    int nextAnimId();
    // The live animation registered under animId, or null.
    RCTQAnimation *findAnimation(int animId) const;
    // Live registered animations.
    int count() const;
    void registerAnimation(int animId, RCTQAnimation *animation);
    // False when animId had no entry.
    bool unregisterAnimation(int animId);
    // Clears the module pointer of every live registered animation (and of
    // the members of the groups). The entries stay.
    void detachAll();

    // Builds one property animation (neither registered nor started). With
    // a view tag, "opacity" drives the widget's opacity effect.
    RCTQAnimation *createPropertyAnimation(int animId, int viewTag, bool managedLayout, QWidget *target,
                                           const QVariantMap &props);
    // Applies the property keys of props to animation.
    static void applyProperties(QPropertyAnimation *animation, const QVariantMap &props);

    void addManagedLayoutCount(int viewTag, WEXAView *view);
    void releaseManagedLayoutCount(int viewTag);

    // An opacity effect is shared by every animation of its widget: each
    // takes one use, and the effect is turned off when the last use goes.
    static void useOpacityEffect(QGraphicsEffect *effect);
    // True when this was the last use.
    static bool releaseOpacityEffect(QGraphicsEffect *effect);
    static int opacityEffectUses(const QGraphicsEffect *effect);

    WEXAView *findView(int viewTag) const;

    RCTQAnimationManager *owner;
    QPointer<WEXABridge> bridge;
    int lastAnimId = 0;
    QMap<int, Entry> animations;
    QMap<int, ViewAnimInfo> viewInfos;
};

#endif // RCTQANIMATIONMANAGER_P_H
