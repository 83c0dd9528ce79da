#include "wexaview.h"
#include "wexabridge.h"
#include "wexalog.h"
#include "wexaprops_p.h"
#include "wexarootview.h"
#include "wexautils.h"

#include <QtCore/QAtomicInt>
#include <QtCore/QReadWriteLock>
#include <QtWidgets/QWidget>

class UIManagerPrivate
{
public:
    WEXABridge *bridge = nullptr;
    mutable QReadWriteLock lock; // guards views for findView() from other threads
    QHash<int, WEXAView *> views;
    QHash<int, ViewManager *> managers;
    QHash<int, int> rootOf;
    QSet<int> external;
    QHash<int, QVariantMap> styles;
    QHash<int, QPointer<WEXARootView>> roots;
    QHash<int, QList<int>> rootChildren;
    QHash<QString, ViewManager *> managerByName;
    WEXASignalForwarder *forwarder = nullptr;
    QAtomicInt nextTag{2};
    // "view name\0prop" of the unknown props already warned about.
    QSet<QString> unknownProps;

    void applyLayout(int tag);
    // With the debug switch on, a warning about a prop or event the view's
    // manager does not know, once per view kind and name.
    void warnUnknownProp(ViewManager *manager, const QString &key);
    bool wouldMakeCycle(QWidget *parentWidget, const WEXAView *parent, const WEXAView *child) const;
};

// Whether making child a child of parent (a view, or a root view's widget
// alone) would make a view or widget its own ancestor: Qt recurses without
// end on such a widget tree, and the layout walks it for ever.
bool UIManagerPrivate::wouldMakeCycle(QWidget *parentWidget, const WEXAView *parent, const WEXAView *child) const
{
    for (const WEXAView *v = parent; v; v = v->reactSuperview()) {
        if (v == child)
            return true;
    }
    QWidget *w = child->widget();
    return w && parentWidget && (w == parentWidget || w->isAncestorOf(parentWidget));
}

namespace {

// A frame number from a script style: any number, bounded to what a widget
// can hold, so that the frame's edges are computed without overflow.
int styleCoord(const QVariantMap &style, const QString &key, int fallback)
{
    const auto it = style.constFind(key);
    return it == style.cend() ? fallback : wexa_clamp_coord(it.value().toDouble());
}

} // namespace

UIManager::UIManager(WEXABridge *bridge)
    : QObject(nullptr)
    , d_ptr(new UIManagerPrivate)
{
    d_ptr->bridge = bridge;
    d_ptr->forwarder = new WEXASignalForwarder(this);
    d_ptr->forwarder->setParent(this);
}

UIManager::~UIManager()
{
    closeAllViews();
}

WEXAView *UIManager::findView(int tag) const
{
    Q_D(const UIManager);
    QReadLocker lock(&d->lock);
    return d->views.value(tag);
}

int UIManager::tagOfView(const WEXAView *view) const
{
    Q_D(const UIManager);
    QReadLocker lock(&d->lock);
    for (auto it = d->views.cbegin(); it != d->views.cend(); ++it) {
        if (it.value() == view)
            return it.key();
    }
    return 0;
}

WEXARootView *UIManager::findRootView(int rootTag) const { return d_func()->roots.value(rootTag); }

int UIManager::allocateTag() { return d_func()->nextTag.fetchAndAddOrdered(2); }

int UIManager::viewCount() const
{
    Q_D(const UIManager);
    QReadLocker lock(&d->lock);
    return d->views.size();
}

ViewManager *UIManager::managerForView(const QString &viewName) const
{
    Q_D(const UIManager);
    if (ViewManager *m = d->managerByName.value(viewName))
        return m;
    const QList<WEXAModule *> modules = d->bridge->modules();
    for (WEXAModule *module : modules) {
        auto *manager = qobject_cast<ViewManager *>(module);
        if (!manager)
            continue;
        if (manager->getViewName() == viewName || QLatin1String(manager->moduleName()) == viewName) {
            const_cast<UIManagerPrivate *>(d)->managerByName.insert(viewName, manager);
            return manager;
        }
    }
    return nullptr;
}

ViewManager *UIManager::managerOfView(const WEXAView *view) const
{
    Q_D(const UIManager);
    return view ? d->managers.value(view->reactTag) : nullptr;
}

namespace {

bool applyOneProp(WEXAView *view, ViewManager *manager, WEXASignalForwarder *forwarder, const QString &key,
                  const QVariant &value)
{
    const WEXAPropConfig *cfg = manager->propConfig(key, nullptr);
    QWidget *widget = view->widget();
    if (!cfg || !widget)
        return false;
    const bool isEvent = cfg->typeName && qstrcmp(cfg->typeName, "ZUDDirectEventBlock") == 0;
    if (isEvent) {
        const bool bound = value.toBool();
        if (bound)
            view->sigProps.insert(key);
        else
            view->sigProps.remove(key);
        if (cfg->kind == 4) {
            if (bound)
                forwarder->bind(widget, cfg->extra, view->reactTag, key);
            else
                forwarder->unbind(view->reactTag, key);
        } else if (cfg->kind == 1) {
            widget->setProperty(key.toLatin1().constData(), bound);
        }
        return true;
    }
    QObject *target = widget;
    QByteArray name = key.toLatin1();
    if (cfg->kind == 2) {
        target = manager;
        manager->currentView = view;
    } else if (cfg->kind == 3 && cfg->extra) {
        name = QByteArray(cfg->extra);
    }
    const int index = target->metaObject()->indexOfProperty(name.constData());
    if (index < 0) {
        // Some table entries name properties no class has; writing them is harmless.
        return true;
    }
    const QMetaProperty property = target->metaObject()->property(index);
    property.write(target, wexaConvertForProperty(property, value));
    return true;
}

} // namespace

static bool applyProps(UIManagerPrivate *d, int tag, WEXAView *view, ViewManager *manager, const QVariantMap &props)
{
    QStringList changed;
    QVariantMap shadowProps;
    WEXAShadowView *shadow = view->shadowView();
    // The script's event count goes first: controlled values compare with it.
    static const QString countKey = QStringLiteral("mostRecentEventCount");
    if (props.contains(countKey) && applyOneProp(view, manager, d->forwarder, countKey, props.value(countKey)))
        changed.append(countKey);
    for (auto it = props.cbegin(); it != props.cend(); ++it) {
        const QString &key = it.key();
        if (key == countKey)
            continue;
        if (key == QLatin1String("style")) {
            QVariantMap style = d->styles.value(tag);
            const QVariantMap given = it.value().toMap();
            for (auto s = given.cbegin(); s != given.cend(); ++s)
                style.insert(s.key(), s.value());
            d->styles.insert(tag, style);
            continue;
        }
        if (applyOneProp(view, manager, d->forwarder, key, it.value())) {
            changed.append(key);
            continue;
        }
        if (shadow) {
            const int index = shadow->metaObject()->indexOfProperty(key.toLatin1().constData());
            if (index >= 0) {
                const QMetaProperty p = shadow->metaObject()->property(index);
                p.write(shadow, wexaConvertForProperty(p, it.value()));
                shadowProps.insert(key, it.value());
                changed.append(key);
                continue;
            }
        }
        if (wexa_enable_debug && !manager->propConfig(key, nullptr))
            d->warnUnknownProp(manager, key);
    }
    manager->currentView = nullptr;
    if (shadow && !shadowProps.isEmpty())
        shadow->processUpdatedProperties(QVariant(shadowProps));
    view->didSetProps(changed);
    d->applyLayout(tag); // does nothing without a style or a new text size
    return true;
}

void UIManagerPrivate::warnUnknownProp(ViewManager *manager, const QString &key)
{
    const QString viewName = manager->getViewName();
    const QString id = viewName + QLatin1Char('\0') + key;
    if (unknownProps.contains(id))
        return;
    unknownProps.insert(id);
    wexa_warning("uimanager", "%s: unknown prop or event \"%s\"; ignored", viewName.toUtf8().constData(),
                 key.toUtf8().constData());
}

void UIManagerPrivate::applyLayout(int tag)
{
    WEXAView *view = views.value(tag);
    if (!view)
        return;
    const QVariantMap style = styles.value(tag);
    WEXAShadowView *shadow = view->shadowView();
    QWidget *w = view->widget();
    if (!w || (style.isEmpty() && !(shadow && shadow->isTextDirty())))
        return;
    if (shadow)
        shadow->clearTextDirty();
    const bool hasWidth = style.contains(QStringLiteral("width"));
    const bool hasHeight = style.contains(QStringLiteral("height"));
    QSize hint;
    if ((!hasWidth || !hasHeight) && shadow)
        hint = shadow->measure(QSize());
    const QRect current = w->geometry();
    const QSize bound = wexa_max_view_size();
    const QRect frame(styleCoord(style, QStringLiteral("left"), current.x()),
                      styleCoord(style, QStringLiteral("top"), current.y()),
                      qBound(0, styleCoord(style, QStringLiteral("width"), hint.width()), bound.width()),
                      qBound(0, styleCoord(style, QStringLiteral("height"), hint.height()), bound.height()));
    if (frame != current)
        view->reactSetFrame(frame);
}

bool UIManager::createView(int tag, const QString &viewName, int rootTag, const QVariantMap &props, QString *error)
{
    Q_D(UIManager);
    if (tag <= 0 || findView(tag)) {
        if (error)
            *error = QStringLiteral("view tag %1 is invalid or in use").arg(tag);
        return false;
    }
    ViewManager *manager = managerForView(viewName);
    if (!manager) {
        if (error)
            *error = QStringLiteral("no view manager for %1").arg(viewName);
        return false;
    }
    WEXAView *view = manager->createView();
    if (!view) {
        if (error)
            *error = QStringLiteral("%1 made no view").arg(viewName);
        return false;
    }
    view->reactTag = tag;
    view->componentBridge = d->bridge;
    view->m_uiManager = this;
    view->m_shadowView = manager->createShadowView();
    if (view->m_shadowView)
        view->m_shadowView->view = view;
    {
        QWriteLocker lock(&d->lock);
        d->views.insert(tag, view);
    }
    d->managers.insert(tag, manager);
    if (rootTag)
        d->rootOf.insert(tag, rootTag);
    view->reactCreated();
    applyProps(d, tag, view, manager, props);
    return true;
}

bool UIManager::updateView(int tag, const QString &viewName, const QVariantMap &props, QString *error)
{
    Q_D(UIManager);
    Q_UNUSED(viewName);
    WEXAView *view = findView(tag);
    ViewManager *manager = d->managers.value(tag);
    if (!view || !manager) {
        if (error)
            *error = QStringLiteral("no view %1").arg(tag);
        return false;
    }
    applyProps(d, tag, view, manager, props);
    return true;
}

bool UIManager::setChildren(int tag, const QList<int> &childTags, QString *error)
{
    Q_D(UIManager);
    QList<WEXAView *> children;
    for (int child : childTags) {
        WEXAView *v = findView(child);
        if (!v) {
            if (error)
                *error = QStringLiteral("no view %1").arg(child);
            return false;
        }
        children.append(v);
    }
    WEXARootView *root = d->roots.value(tag);
    WEXAView *parent = root ? nullptr : findView(tag);
    if (!root && !parent) {
        if (error)
            *error = QStringLiteral("no view %1").arg(tag);
        return false;
    }
    for (WEXAView *v : qAsConst(children)) {
        if (d->wouldMakeCycle(root ? static_cast<QWidget *>(root) : parent->widget(), parent, v)) {
            if (error)
                *error = QStringLiteral("view %1 cannot be a child of view %2: it is that view or contains it")
                             .arg(v->reactTag)
                             .arg(tag);
            return false;
        }
    }
    if (root) {
        const QList<int> old = d->rootChildren.value(tag);
        for (int t : old) {
            if (!childTags.contains(t)) {
                if (WEXAView *v = findView(t))
                    v->setQParent(nullptr);
            }
        }
        for (WEXAView *v : qAsConst(children)) {
            if (v->m_superview)
                v->m_superview->removeReactSubview(v);
            if (v->widget() && v->widget()->parentWidget() != root)
                v->setQParent(root);
            d->applyLayout(v->reactTag);
        }
        for (int i = 0; i < children.size(); ++i) {
            if (QWidget *w = children.at(i)->widget())
                w->raise();
        }
        d->rootChildren.insert(tag, childTags);
        return true;
    }
    const QList<WEXAView *> old = parent->reactSubviews();
    for (WEXAView *v : old) {
        if (!children.contains(v))
            parent->removeReactSubview(v);
    }
    for (int i = 0; i < children.size(); ++i) {
        WEXAView *v = children.at(i);
        if (parent->reactSubviews().value(i) == v)
            continue;
        if (v->reactSuperview() == parent)
            parent->removeReactSubview(v);
        parent->insertReactSubview(i, v);
        d->applyLayout(v->reactTag);
    }
    parent->didUpdateReactSubviews();
    return true;
}

void UIManager::dropView(int tag)
{
    Q_D(UIManager);
    WEXAView *view = findView(tag);
    if (!view)
        return;
    const QList<WEXAView *> subviews = view->reactSubviews();
    for (WEXAView *sub : subviews)
        dropView(sub->reactTag);
    d->forwarder->unbindAll(tag);
    view->didCloseView();
    if (WEXAView *parent = view->reactSuperview())
        parent->removeReactSubview(view);
    const bool external = d->external.contains(tag);
    viewDestroyed(view);
    if (!external) {
        view->m_uiManager = nullptr;
        delete view;
    }
}

void UIManager::viewDestroyed(WEXAView *view)
{
    Q_D(UIManager);
    if (!view)
        return;
    const int tag = view->reactTag;
    {
        QWriteLocker lock(&d->lock);
        auto it = d->views.find(tag);
        if (it == d->views.end() || it.value() != view)
            return;
        d->views.erase(it);
    }
    d->forwarder->unbindAll(tag);
    if (ViewManager *m = d->managers.take(tag)) {
        if (m->currentView == view)
            m->currentView = nullptr;
    }
    d->rootOf.remove(tag);
    d->styles.remove(tag);
    d->external.remove(tag);
}

void UIManager::registerView(int tag, WEXAView *view)
{
    Q_D(UIManager);
    view->reactTag = tag;
    view->componentBridge = d->bridge;
    view->m_uiManager = this;
    QWriteLocker lock(&d->lock);
    d->views.insert(tag, view);
    d->external.insert(tag);
}

void UIManager::unregisterView(int tag)
{
    if (WEXAView *v = findView(tag))
        viewDestroyed(v);
}

int UIManager::registerRootView(WEXARootView *root)
{
    Q_D(UIManager);
    const int tag = allocateTag() | 1; // root tags are odd, view tags even
    d->roots.insert(tag, root);
    return tag;
}

void UIManager::unregisterRootView(WEXARootView *root)
{
    Q_D(UIManager);
    for (auto it = d->roots.begin(); it != d->roots.end();) {
        if (it.value() == root || it.value().isNull()) {
            d->rootChildren.remove(it.key());
            it = d->roots.erase(it);
        } else {
            ++it;
        }
    }
}

void UIManager::applicationLoaded(int rootTag)
{
    QMetaObject::invokeMethod(this, [this, rootTag] {
        if (WEXARootView *root = d_func()->roots.value(rootTag))
            root->emitLoaded();
    }, Qt::QueuedConnection);
}

void UIManager::closeViewsOfRoot(int rootTag)
{
    Q_D(UIManager);
    QList<int> tags;
    for (auto it = d->rootOf.cbegin(); it != d->rootOf.cend(); ++it) {
        if (it.value() == rootTag)
            tags.append(it.key());
    }
    std::sort(tags.begin(), tags.end());
    for (int tag : qAsConst(tags))
        dropView(tag);
    d->rootChildren.remove(rootTag);
}

void UIManager::closeAllViews()
{
    Q_D(UIManager);
    QList<int> tags;
    {
        QReadLocker lock(&d->lock);
        tags = d->views.keys();
    }
    std::sort(tags.begin(), tags.end());
    for (int tag : qAsConst(tags)) {
        if (!d->external.contains(tag))
            dropView(tag);
    }
}

void UIManager::layoutUpdateView(WEXAShadowView *shadowView, double width, double height, int flags)
{
    Q_UNUSED(flags);
    if (!shadowView || !shadowView->view || !shadowView->view->widget())
        return;
    QWidget *w = shadowView->view->widget();
    const QSize bound = wexa_max_view_size();
    w->resize(qBound(0, wexa_clamp_coord(width), bound.width()),
              qBound(0, wexa_clamp_coord(height), bound.height()));
}

void UIManager::sendViewEvent(int tag, const QString &name, const QVariantMap &body, bool coalesce)
{
    Q_D(UIManager);
    WEXAView *view = findView(tag);
    if (!view)
        return;
    QVariantMap event = body;
    int flags = 0;
    if (ViewManager *manager = d->managers.value(tag)) {
        if (const WEXAPropConfig *cfg = manager->propConfig(name, nullptr))
            flags = cfg->flags;
    }
    if (flags & 1) {
        ++view->eventCount;
        event.insert(QStringLiteral("eventCount"), view->eventCount);
    }
    if (flags & 4)
        coalesce = true;
    event.insert(QStringLiteral("target"), tag);
    d->bridge->deliver(WEXABridge::ViewEvent, QStringLiteral("prop"), name, QVariant(event),
                       coalesce ? name : QString(), tag);
}
