// The animation module's registry: ids, the building of property
// animations, the opacity effects and the managed-layout counts.
#include "core/animation/rctqanimationmanager_p.h"

#include <wexabridge.h>
#include <wexalog.h>
#include <wexautils.h>
#include <wexaview.h>

#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QWidget>

namespace {
// The number of animations that use an opacity effect, kept on the effect
// itself so that it goes with it.
constexpr char EffectUsesProperty[] = "_vo_animation_uses";
} // namespace

RCTQAnimationManagerPrivate::RCTQAnimationManagerPrivate(RCTQAnimationManager *owner)
    : owner(owner)
{
}

RCTQAnimationManagerPrivate::~RCTQAnimationManagerPrivate()
{
    if (!animations.isEmpty())
        wexa_warning(VoTag::AnimMgr, "%d pending animations!!!", int(animations.size()));
    detachAll();
}

int RCTQAnimationManagerPrivate::nextAnimId()
{
    // With nothing live no id can clash, so the next number is taken unchecked. Numbering goes on
    // from the last generated id: after 41 comes 42, and after 9999999 comes 1.
    if (count() == 0) {
        lastAnimId = lastAnimId >= MaxAnimId || lastAnimId < 0 ? 1 : lastAnimId + 1;
        return lastAnimId;
    }
    // At most MaxAnimations ids are taken, so this ends within that many steps.
    do {
        lastAnimId = lastAnimId >= MaxAnimId || lastAnimId < 0 ? 1 : lastAnimId + 1;
    } while (findAnimation(lastAnimId));
    return lastAnimId;
}

RCTQAnimation *RCTQAnimationManagerPrivate::findAnimation(int animId) const
{
    const auto it = animations.constFind(animId);
    // An entry whose object has been deleted is treated as absent; its animation pointer dangles
    // and must not be returned.
    if (it == animations.constEnd() || !it->object)
        return nullptr;
    return it->animation;
}

int RCTQAnimationManagerPrivate::count() const
{
    // Dead entries stay in the map but are left out, so they do not use up the limit.
    int live = 0;
    for (const Entry &entry : animations)
        live += entry.object ? 1 : 0;
    return live;
}

void RCTQAnimationManagerPrivate::registerAnimation(int animId, RCTQAnimation *animation)
{
    // Inserting replaces a dead entry left under the same id.
    animations.insert(animId, Entry{animation->animation(), animation});
}

bool RCTQAnimationManagerPrivate::unregisterAnimation(int animId)
{
    return animations.remove(animId) > 0;
}

void RCTQAnimationManagerPrivate::detachAll()
{
    // detach() leaves the map unchanged, so the loop can run over it directly.
    for (const Entry &entry : qAsConst(animations)) {
        if (entry.object)
            entry.animation->detach();
    }
}

WEXAView *RCTQAnimationManagerPrivate::findView(int viewTag) const
{
    UIManager *ui = bridge ? bridge->uiManager() : nullptr;
    return ui ? ui->findView(viewTag) : nullptr;
}

// Used for single animations and for group members. The object is parented to the target widget
// first; a group takes it over later.
RCTQAnimation *RCTQAnimationManagerPrivate::createPropertyAnimation(int animId, int viewTag, bool managedLayout,
                                                                    QWidget *target, const QVariantMap &props)
{
    const QByteArray propertyName = props.value(QStringLiteral("propertyName")).toByteArray();
    auto *animation = new RCTQPropertyAnimation(animId, viewTag, managedLayout, owner);
    if (target)
        animation->setParent(target);
    animation->setPropertyName(propertyName);

    QObject *targetObject = target;
    // For a window the view tag is 0, so "opacity" gets no effect there and stays a property of
    // the window widget itself.
    if (target && viewTag != 0 && propertyName == "opacity") {
        // Only an opacity effect has the property; another effect (a shadow)
        // is left alone and the animation has nothing to drive.
        QGraphicsEffect *effect = target->graphicsEffect();
        if (!effect) {
            auto *opacity = new QGraphicsOpacityEffect(target);
            // Qt's default for this effect is 0.7, so without this line the widget would turn
            // translucent as soon as the effect is set.
            opacity->setOpacity(1.0);
            target->setGraphicsEffect(opacity);
            effect = opacity;
        }
        if (qobject_cast<QGraphicsOpacityEffect *>(effect)) {
            // An effect left from an earlier animation was turned off when its last use went, so
            // it has to be turned on again.
            effect->setEnabled(true);
            animation->setGraphicsEffect(effect);
            targetObject = effect;
        } else {
            wexa_warning(VoTag::AnimMgr, "opacity animation on a foreign effect: %d", viewTag);
            targetObject = nullptr;
        }
    }
    animation->setTargetObject(targetObject);
    applyProperties(animation, props);
    return animation;
}

void RCTQAnimationManagerPrivate::applyProperties(QPropertyAnimation *animation, const QVariantMap &props)
{
    const auto has = [&props](const char *key) { return props.contains(QLatin1String(key)); };
    const auto value = [&props](const char *key) { return props.value(QLatin1String(key)); };
    // Any non-zero direction runs backward; zero or a missing key keeps Qt's forward default.
    if (has("direction") && value("direction").toInt() != 0)
        animation->setDirection(QAbstractAnimation::Backward);
    if (has("currentTime"))
        animation->setCurrentTime(value("currentTime").toInt());
    if (has("loopCount"))
        animation->setLoopCount(value("loopCount").toInt());
    if (has("duration"))
        animation->setDuration(value("duration").toInt());
    // Both ends are converted with the same type, since Qt interpolates only between values of one
    // type. A missing key reads as 0.
    const int valueType = value("valueType").toInt();
    if (has("startValue"))
        animation->setStartValue(wexa_variant_to_type(value("startValue"), valueType));
    if (has("endValue"))
        animation->setEndValue(wexa_variant_to_type(value("endValue"), valueType));
    if (has("easingCurve"))
        animation->setEasingCurve(QEasingCurve(QEasingCurve::Type(value("easingCurve").toInt())));
}

// Counts the managed-layout animations registered for a view. The view must not be null: the first
// one reads and sets its flags.
void RCTQAnimationManagerPrivate::addManagedLayoutCount(int viewTag, WEXAView *view)
{
    auto it = viewInfos.find(viewTag);
    if (it != viewInfos.end()) {
        ++it->count;
        return;
    }
    ViewAnimInfo info;
    info.count = 1;
    // If the view already has the flag, someone else owns it: setByRegistry stays false and the
    // release leaves the flag alone.
    if (!(view->flags & ManagedLayoutFlag)) {
        view->reactSetFlags(view->flags | ManagedLayoutFlag);
        info.setByRegistry = true;
    }
    viewInfos.insert(viewTag, info);
}

void RCTQAnimationManagerPrivate::releaseManagedLayoutCount(int viewTag)
{
    auto it = viewInfos.find(viewTag);
    if (it == viewInfos.end())
        return;
    // Compares the old count, then lowers it. With two animations, the first release sees 2,
    // leaves 1 and returns; the second sees 1 and goes on to clear up.
    if (it->count-- > 1)
        return;
    if (it->setByRegistry) {
        // The view may be gone by now; the entry is erased all the same, so a later view with this
        // tag starts afresh.
        if (WEXAView *view = findView(viewTag))
            view->reactSetFlags(view->flags & ~ManagedLayoutFlag);
    }
    viewInfos.erase(it);
}

void RCTQAnimationManagerPrivate::useOpacityEffect(QGraphicsEffect *effect)
{
    // An effect that has never been counted reads as 0, so its first use stores 1.
    effect->setProperty(EffectUsesProperty, opacityEffectUses(effect) + 1);
}

bool RCTQAnimationManagerPrivate::releaseOpacityEffect(QGraphicsEffect *effect)
{
    // From 2 uses this stores 1 and returns false; from 1 it stores 0 and returns true. With no
    // use recorded, the stored count stays at 0 and the result is true.
    const int uses = opacityEffectUses(effect) - 1;
    effect->setProperty(EffectUsesProperty, qMax(uses, 0));
    return uses <= 0;
}

int RCTQAnimationManagerPrivate::opacityEffectUses(const QGraphicsEffect *effect)
{
    return effect->property(EffectUsesProperty).toInt();
}
