/*
 * Serves the script's animation calls: checks the request, builds an animation or group through
 * the private registry, and answers through the bridge. Later calls find the animation by id and
 * act on its Qt object. Events travel the other way, from the animation through the send methods
 * to the script. When an attached animation is deleted, by whatever route, its destructor calls
 * removeAnimation(), which undoes what create() set up. After invalidate() the animations are
 * detached and that path is closed.
 */
#include "core/animation/rctqanimationmanager.h"

#include "core/animation/rctqanimationmanager_p.h"
#include "core/windows/rctqwinmanager.h"

#include <wexalog.h>
#include <wexaview.h>

#include <QtWidgets/QGraphicsEffect>
#include <QtWidgets/QWidget>

RCTQAnimationManager::RCTQAnimationManager()
    : EventEmitter("RCTQAnimationManager")
    , d_ptr(new RCTQAnimationManagerPrivate(this))
{
}

// The private data detaches what is still registered.
RCTQAnimationManager::~RCTQAnimationManager() = default;

// The registry keeps its own guarded pointer to the bridge, which findView() uses to reach the
// views.
void RCTQAnimationManager::setBridge(WEXABridge *bridge)
{
    Q_D(RCTQAnimationManager);
    d->bridge = bridge;
    EventEmitter::setBridge(bridge);
}

QVariant RCTQAnimationManager::getConstants()
{
    return EventEmitter::getConstants();
}

void RCTQAnimationManager::invalidate()
{
    Q_D(RCTQAnimationManager);
    // Detaching comes before the base class shuts down, so no animation reports into a module that
    // is already invalidated.
    d->detachAll();
    EventEmitter::invalidate();
}

QStringList RCTQAnimationManager::supportedEvents()
{
    // These are the names passed to sendEventWithName() below; a new event has to be added in both
    // places.
    return {QStringLiteral("loopChanged"), QStringLiteral("finished"), QStringLiteral("stateChanged"),
            QStringLiteral("valueChanged"), QStringLiteral("destroy")};
}

void RCTQAnimationManager::answer(const QVariant &id, const QVariantList &args)
{
    // The id is the resolver or the rejecter of the call. Without a bridge the answer is dropped.
    if (WEXABridge *b = bridge())
        b->enqueueCallback(id, args);
}

// Shared by both create calls. It settles the target, the limit and the id first, then builds,
// registers, connects events and starts, and answers last. Each refusal returns before any object
// exists, so there is nothing to undo.
void RCTQAnimationManager::create(const QVariant &propsValue, bool group, const QVariant &resolver,
                                  const QVariant &rejecter)
{
    Q_D(RCTQAnimationManager);
    const char *method = group ? "createAnimationGroup" : "createAnimation";
    const QVariantMap props = propsValue.toMap();
    const auto has = [&props](const char *key) { return props.contains(QLatin1String(key)); };
    const auto value = [&props](const char *key) { return props.value(QLatin1String(key)); };
    const auto refuse = [this, &rejecter](const char *reason) { answer(rejecter, {QString::fromLatin1(reason)}); };

    // Every check runs before anything is made.
    int viewTag = 0;
    WEXAView *view = nullptr;
    QWidget *target = nullptr;
    if (has("viewId")) {
        viewTag = value("viewId").toInt();
        // This is also null when there is no bridge or no UI manager, so those cases are refused
        // as an invalid view too.
        view = d->findView(viewTag);
        if (!view || !view->widget()) {
            wexa_warning(VoTag::AnimMgr, "%s invalid view: %d", method, viewTag);
            return refuse("invalid view");
        }
        target = view->widget();
    }
    if (has("winId")) {
        const int winId = value("winId").toInt();
        WEXABridge *b = bridge();
        auto *windows = b ? qobject_cast<RCTQWinManager *>(b->findModule(&RCTQWinManager::staticMetaObject))
                          : nullptr;
        RCTQWinBase *window = windows ? windows->findWindow(winId) : nullptr;
        if (!window || !window->window()) {
            wexa_warning(VoTag::AnimMgr, "%s invalid window: %d", method, winId);
            return refuse("invalid window");
        }
        // With both keys given, the window wins, but the view has already been checked: a bad
        // viewId is refused even if the winId is good.
        target = window->window();
        // The window is what moves: the view's effect and layout count would
        // belong to a widget that is not animated.
        viewTag = 0;
        view = nullptr;
    }
    const int registered = d->count();
    // Only live registered animations count. With 999 of them one more is accepted, with 1000 it
    // is refused. A group counts as one, whatever its number of members.
    if (registered >= RCTQAnimationManagerPrivate::MaxAnimations) {
        wexa_warning(VoTag::AnimMgr, "%s too many animations: %d", method, registered);
        return refuse("too many animations");
    }
    int animId = value("animId").toInt();
    // A missing or non-numeric animId reads as 0 and gets a generated id, so 0 is never registered
    // and can stand for a group member. An id chosen by the script is refused only while a live
    // animation holds it.
    if (animId == 0) {
        animId = d->nextAnimId();
    } else if (d->findAnimation(animId)) {
        wexa_warning(VoTag::AnimMgr, "%s animation exists: %d", method, animId);
        return refuse("animation exists");
    }

    const bool managedLayout = value("managedLayout").toBool();
    RCTQAnimation *animation = nullptr;
    if (!group) {
        animation = d->createPropertyAnimation(animId, viewTag, managedLayout, target, props);
    } else {
        RCTQSequentialAnimationGroup *sequential = nullptr;
        QAnimationGroup *qtGroup = nullptr;
        // Only 1 makes a sequential group; any other value, or none, makes a parallel one.
        if (value("groupType").toInt() == 1) {
            sequential = new RCTQSequentialAnimationGroup(animId, viewTag, managedLayout, this);
            qtGroup = sequential;
            animation = sequential;
        } else {
            auto *parallel = new RCTQParallelAnimationGroup(animId, viewTag, managedLayout, this);
            qtGroup = parallel;
            animation = parallel;
        }
        // The target widget becomes the parent, so the group is deleted along with it.
        if (target)
            qtGroup->setParent(target);
        const QVariantList items = value("groupItems").toList();
        for (const QVariant &itemValue : items) {
            const QVariantMap item = itemValue.toMap();
            if (item.contains(QLatin1String("pause"))) {
                // Only a sequential group can hold a pause; in a parallel group the item is
                // skipped.
                if (sequential)
                    sequential->addPause(item.value(QLatin1String("pause")).toInt());
                continue;
            }
            // Members get id 0 and no managed layout: they are not registered, send no "destroy"
            // and take no layout count. They do take a use of the opacity effect, so two opacity
            // members on one view make two uses.
            RCTQAnimation *member = d->createPropertyAnimation(0, viewTag, false, target, item);
            // Adding a member moves it from the target widget to the group, which then deletes it.
            qtGroup->addAnimation(member->animation());
        }
    }
    // Registered before events are connected and the animation starts, so an event never carries
    // an id that the registry does not know yet.
    d->registerAnimation(animId, animation);
    if (viewTag != 0 && managedLayout)
        d->addManagedLayoutCount(viewTag, view);
    if (has("events"))
        animation->setAnimationEvents(value("events").toInt());
    if (has("deletionPolicy"))
        animation->setDeletionPolicy(value("deletionPolicy").toInt());
    // Starting comes last, once the event mask and deletion policy are in place: startAnimation()
    // reads the policy, and the first stateChanged is sent during the start.
    if (value("autoStart").toBool())
        animation->startAnimation();
    answer(resolver, {animId});
}

void RCTQAnimationManager::createAnimation(const QVariant &props, const QVariant &resolver, const QVariant &rejecter)
{
    create(props, false, resolver, rejecter);
}

void RCTQAnimationManager::createAnimationGroup(const QVariant &props, const QVariant &resolver,
                                                const QVariant &rejecter)
{
    create(props, true, resolver, rejecter);
}

namespace {
// The id methods: act on the registered animation, or log the id; resolve
// [] either way.
template<class Act>
void withAnimation(RCTQAnimationManagerPrivate *d, const char *method, const QVariant &animIdValue, Act act)
{
    // A non-numeric id reads as 0, which is never registered, so it ends in the warning.
    const int animId = animIdValue.toInt();
    if (RCTQAnimation *animation = d->findAnimation(animId))
        act(animation);
    else
        wexa_warning(VoTag::AnimMgr, "%s invalid animation: %d", method, animId);
}
} // namespace

// Deleting through the Qt base runs the concrete class's destructor, and with it
// aboutToBeDeleted(). For an unknown id nothing is deleted and the call still resolves.
void RCTQAnimationManager::destroyAnimation(const QVariant &animId, const QVariant &resolver, const QVariant &)
{
    // The destructor unregisters it and sends "destroy" before the answer.
    withAnimation(d_func(), "destroyAnimation", animId, [](RCTQAnimation *a) { delete a->animation(); });
    answer(resolver, {});
}

void RCTQAnimationManager::startAnimation(const QVariant &animId, const QVariant &resolver, const QVariant &)
{
    withAnimation(d_func(), "startAnimation", animId, [](RCTQAnimation *a) { a->startAnimation(); });
    answer(resolver, {});
}

void RCTQAnimationManager::stopAnimation(const QVariant &animId, const QVariant &resolver, const QVariant &)
{
    // With a deletion policy the animation is gone after this.
    withAnimation(d_func(), "stopAnimation", animId, [](RCTQAnimation *a) { a->animation()->stop(); });
    answer(resolver, {});
}

void RCTQAnimationManager::pauseAnimation(const QVariant &animId, const QVariant &resolver, const QVariant &)
{
    withAnimation(d_func(), "pauseAnimation", animId, [](RCTQAnimation *a) { a->animation()->pause(); });
    answer(resolver, {});
}

void RCTQAnimationManager::resumeAnimation(const QVariant &animId, const QVariant &resolver, const QVariant &)
{
    withAnimation(d_func(), "resumeAnimation", animId, [](RCTQAnimation *a) { a->animation()->resume(); });
    answer(resolver, {});
}

// Called from the destructor of an attached animation. For a member (animId 0) only the effect
// part applies; the entry, the event and the layout count belong to the group.
void RCTQAnimationManager::removeAnimation(int animId, int viewTag, bool managedLayout, QGraphicsEffect *effect)
{
    Q_D(RCTQAnimationManager);
    if (animId != 0) {
        // The entry goes before the event is sent, so by then the id is free for a new animation.
        if (!d->unregisterAnimation(animId))
            wexa_warning(VoTag::AnimMgr, "removeAnimation invalid animation: %d", animId);
        sendEventWithName(QStringLiteral("destroy"), QVariantMap{{QStringLiteral("animId"), animId}});
    }
    // A shared opacity effect stays on while another animation drives it.
    if (effect && RCTQAnimationManagerPrivate::releaseOpacityEffect(effect) && viewTag != 0) {
        // The last use is gone, but the effect is turned off only if the view still exists and its
        // widget still carries this same effect.
        WEXAView *view = d->findView(viewTag);
        if (view && view->widget() && view->widget()->graphicsEffect() == effect)
            effect->setEnabled(false);
    }
    // Mirrors the condition in create() under which the count was taken, so that takes and
    // releases stay paired.
    if (animId != 0 && viewTag != 0 && managedLayout)
        d->releaseManagedLayoutCount(viewTag);
}

void RCTQAnimationManager::sendLoopChangedEvent(int animId, int currentLoop)
{
    // Qt counts loops from 0, so the start of the second pass reports currentLoop 1.
    sendEventWithName(QStringLiteral("loopChanged"),
                      QVariantMap{{QStringLiteral("animId"), animId}, {QStringLiteral("currentLoop"), currentLoop}});
}

void RCTQAnimationManager::sendFinishedEvent(int animId)
{
    sendEventWithName(QStringLiteral("finished"), QVariantMap{{QStringLiteral("animId"), animId}});
}

void RCTQAnimationManager::sendStateChangedEvent(int animId, int newState, int oldState)
{
    // The states are Qt's numbers: 0 stopped, 1 paused, 2 running. A first start thus sends
    // newState 2 and oldState 0.
    sendEventWithName(QStringLiteral("stateChanged"),
                      QVariantMap{{QStringLiteral("animId"), animId},
                                  {QStringLiteral("newState"), newState},
                                  {QStringLiteral("oldState"), oldState}});
}

void RCTQAnimationManager::sendValueChangedEvent(int animId, const QVariant &value)
{
    sendEventWithName(QStringLiteral("valueChanged"),
                      QVariantMap{{QStringLiteral("animId"), animId}, {QStringLiteral("value"), value}});
}
