/*
 * Joins Qt's animation classes to the module that reports on them: each concrete class inherits
 * one Qt animation and the shared RCTQAnimation part. Qt signals go through lambdas to the send
 * methods, which forward them with the animation's id as long as the module pointer is set. Events
 * have to be connected before the start, or the first state change goes unreported. Deletion runs
 * through aboutToBeDeleted(), which cuts the connections and then hands the id, view, layout flag
 * and effect back to the module.
 */
#include "core/animation/rctqanimation.h"

#include "core/animation/rctqanimationmanager.h"
#include "core/animation/rctqanimationmanager_p.h"

#include <QtWidgets/QGraphicsEffect>

namespace {
// Every object of the module counts under this one name.
constexpr char AnimationClassName[] = "RCTQAnimation";
} // namespace

RCTQAnimation::RCTQAnimation(int animId, int viewTag, bool managedLayout, RCTQAnimationManager *manager)
    : WEXAObject(AnimationClassName)
    , m_animId(animId)
    , m_viewTag(viewTag)
    , m_managedLayout(managedLayout)
    , m_manager(manager)
{
}

RCTQAnimation::~RCTQAnimation() = default;

// A cross-cast: RCTQAnimation is not derived from QAbstractAnimation, only the concrete classes
// join the two. A plain Qt animation, such as a group's pause, gives null.
RCTQAnimation *RCTQAnimation::of(QAbstractAnimation *animation)
{
    return dynamic_cast<RCTQAnimation *>(animation);
}

void RCTQAnimation::setAnimationEvents(int mask)
{
    // Mask 6, for example, connects finished (2) and stateChanged (4) and nothing else. The
    // lambdas capture this, so each connection is kept for aboutToBeDeleted() to cut.
    m_eventMask = mask;
    QAbstractAnimation *object = animation();
    if (mask & LoopChanged)
        m_connections << QObject::connect(object, &QAbstractAnimation::currentLoopChanged, object,
                         [this](int currentLoop) { sendLoopChangedEvent(currentLoop); });
    if (mask & Finished)
        m_connections << QObject::connect(object, &QAbstractAnimation::finished, object, [this] { sendFinishedEvent(); });
    if (mask & StateChanged)
        m_connections << QObject::connect(object, &QAbstractAnimation::stateChanged, object,
                         [this](QAbstractAnimation::State newState, QAbstractAnimation::State oldState) {
                             sendStateChangedEvent(newState, oldState);
                         });
    if (mask & ValueChanged) {
        if (auto *variant = qobject_cast<QVariantAnimation *>(object))
            m_connections << QObject::connect(variant, &QVariantAnimation::valueChanged, object,
                             [this](const QVariant &value) { sendValueChangedEvent(value); });
    }
}

void RCTQAnimation::setDeletionPolicy(int policy)
{
    m_deletionPolicy = policy;
}

void RCTQAnimation::setGraphicsEffect(QGraphicsEffect *effect)
{
    // Setting the same effect again must not take a second use, because deletion gives back only
    // one.
    if (m_effect == effect)
        return;
    m_effect = effect;
    if (effect)
        RCTQAnimationManagerPrivate::useOpacityEffect(effect);
}

QGraphicsEffect *RCTQAnimation::graphicsEffect() const
{
    return m_effect;
}

void RCTQAnimation::startAnimation()
{
    // Qt ignores start() on a running animation, so a policy changed meanwhile waits for the next
    // real start. Deletion after the stop runs the destructor, which is how an attached animation
    // comes to send "destroy".
    animation()->start(m_deletionPolicy ? QAbstractAnimation::DeleteWhenStopped
                                        : QAbstractAnimation::KeepWhenStopped);
}

void RCTQAnimation::detach()
{
    m_manager = nullptr;
    // Members are never registered, so the module cannot reach them itself.
    if (auto *group = qobject_cast<QAnimationGroup *>(animation())) {
        // Pauses have no RCTQAnimation part, so of() returns null for them and they are skipped.
        for (int i = 0; i < group->animationCount(); ++i) {
            if (RCTQAnimation *member = of(group->animationAt(i)))
                member->detach();
        }
    }
}

void RCTQAnimation::sendLoopChangedEvent(int currentLoop)
{
    if (m_manager)
        m_manager->sendLoopChangedEvent(m_animId, currentLoop);
}

void RCTQAnimation::sendFinishedEvent()
{
    if (m_manager)
        m_manager->sendFinishedEvent(m_animId);
}

void RCTQAnimation::sendStateChangedEvent(QAbstractAnimation::State newState, QAbstractAnimation::State oldState)
{
    if (m_manager)
        m_manager->sendStateChangedEvent(m_animId, int(newState), int(oldState));
}

void RCTQAnimation::sendValueChangedEvent(const QVariant &value)
{
    if (m_manager)
        m_manager->sendValueChangedEvent(m_animId, value);
}

void RCTQAnimation::aboutToBeDeleted()
{
    for (const QMetaObject::Connection &connection : qAsConst(m_connections))
        QObject::disconnect(connection);
    m_connections.clear();
    if (!m_manager)
        return;
    RCTQAnimationManager *manager = m_manager;
    // Cleared before the call, so that a send method reached during the removal reports nothing
    // and a second pass would stop at the check above.
    m_manager = nullptr;
    manager->removeAnimation(m_animId, m_viewTag, m_managedLayout, m_effect);
}

RCTQPropertyAnimation::RCTQPropertyAnimation(int animId, int viewTag, bool managedLayout,
                                             RCTQAnimationManager *manager)
    : QPropertyAnimation()
    , RCTQAnimation(animId, viewTag, managedLayout, manager)
{
}

RCTQPropertyAnimation::~RCTQPropertyAnimation()
{
    aboutToBeDeleted();
}

RCTQParallelAnimationGroup::RCTQParallelAnimationGroup(int animId, int viewTag, bool managedLayout,
                                                       RCTQAnimationManager *manager)
    : QParallelAnimationGroup()
    , RCTQAnimation(animId, viewTag, managedLayout, manager)
{
}

RCTQParallelAnimationGroup::~RCTQParallelAnimationGroup()
{
    // The members still exist here. Qt deletes them afterwards, and each then gives back its own
    // effect use through its own destructor.
    aboutToBeDeleted();
}

RCTQSequentialAnimationGroup::RCTQSequentialAnimationGroup(int animId, int viewTag, bool managedLayout,
                                                           RCTQAnimationManager *manager)
    : QSequentialAnimationGroup()
    , RCTQAnimation(animId, viewTag, managedLayout, manager)
{
}

RCTQSequentialAnimationGroup::~RCTQSequentialAnimationGroup()
{
    aboutToBeDeleted();
}
