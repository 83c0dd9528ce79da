#ifndef WEXAVIEW_H
#define WEXAVIEW_H

#include "wexaglobal.h"
#include "wexamodule.h"
#include <QtCore/QMap>
#include <QtCore/QRect>
#include <QtCore/QSet>
#include <QtGui/QPainterPath>

class QWidget;
class WEXABridge;
class WEXARootView;
class WEXAShadowView;
class WEXAView;
class UIManager;

// One entry of a view manager's prop table.
//   kind 1: a Qt property of the view widget with the prop's name
//   kind 2: a Qt property of the manager, forwarded to ViewManager::currentView
//   kind 3: a Qt property of the view named in extra
//   kind 4: an event bound to the view's signal named in extra (SIGNAL() text)
// typeName "ZUDDirectEventBlock" marks events; on a kind-1 entry it is a bool
// property that tells the view whether the script handles the event.
// flags: 2 enum props; on events 1 controlled-value change (raises the
// view's event count), 4 frequent (coalesced), 5 both.
struct WEXAPropConfig
{
    int kind;
    int flags;
    int metaType;
    const char *typeName;
    const char *extra;
};

typedef QMap<QString, WEXAPropConfig> WEXAPropTable;
typedef QList<const WEXAPropTable *> WEXAPropTableList;

// Event side of a view: sending prop events to the scripts.
class WEXA_EXPORT WEXAComponent
{
public:
    WEXAComponent();
    virtual ~WEXAComponent();

    virtual int reactTagAtPoint(const QPoint &point);
    virtual void reactCreated();
    virtual void reactSetFlags(int flags);
    virtual void invalidate();
    virtual void addSignalSpy(const QString &name);
    virtual void removeSignalSpy(const QString &name);

    // Sends the prop event `name` when the script handles it.
    void sendPropEvent(const QString &name, const QVariantMap &body = QVariantMap());
    void sendPropEvent(const QString &name, const char *k1, const QVariant &v1,
                       const char *k2 = nullptr, const QVariant &v2 = QVariant(),
                       const char *k3 = nullptr, const QVariant &v3 = QVariant(),
                       const char *k4 = nullptr, const QVariant &v4 = QVariant());
    // Like sendPropEvent; a pending event of the same name may be replaced.
    void sendCoalescePropEvent(const QString &name, const QVariantMap &body = QVariantMap());
    bool hasSigProp(const QString &name) const;

    int reactTag = 0;
    WEXABridge *componentBridge = nullptr;
    QSet<QString> sigProps; // event props the script handles
};

// The view part of a native view widget. The runtime owns views and deletes
// them through this class.
class WEXA_EXPORT WEXAView : public WEXAComponent
{
public:
    WEXAView(const char *viewName, QWidget *widget, int flags);
    ~WEXAView() override;

    const char *viewName() const { return m_viewName; }
    QWidget *widget() const;
    WEXARootView *rootView() const;
    WEXAShadowView *shadowView() const { return m_shadowView; }

    virtual void reactSetFrame(const QRect &frame);
    virtual QString styleSheetFromProps(const QVariantMap &props);
    virtual void setQParent(QWidget *parent);
    virtual void setQVisible(bool visible);
    virtual void setDragMove(bool enable);
    virtual void insertReactSubview(int index, WEXAView *subview);
    virtual void removeReactSubview(WEXAView *subview);
    virtual void reactSetInheritedBackgroundColor(const QColor &color);
    virtual void updateStyleForDpi(int dpi);
    virtual void didSetProps(const QStringList &changedProps);
    virtual void didUpdateReactSubviews();
    virtual void reactBridgeDidFinishTransaction();
    virtual void didCloseView();

    bool getDragMove() const { return m_dragMove; }
    QPainterPath borderClip(const QRect &rect, bool inner) const;
    const QList<WEXAView *> &reactSubviews() const { return m_subviews; }
    WEXAView *reactSuperview() const { return m_superview; }

    int flags;
    int eventCount = 0;
    QWidget *viewport = nullptr; // scroll views store their viewport here

private:
    friend class UIManager;
    const char *m_viewName;
    QWidget *m_widget;
    QPointer<UIManager> m_uiManager;
    WEXAShadowView *m_shadowView = nullptr;
    WEXAView *m_superview = nullptr;
    QList<WEXAView *> m_subviews;
    bool m_dragMove = false;
};

// Layout node of a view. The runtime lays views out absolutely; a node gives
// the size of a view whose style leaves width or height open.
class WEXA_EXPORT WEXAShadowView : public QObject
{
    Q_OBJECT
public:
    WEXAShadowView(const char *name, int flags);
    ~WEXAShadowView() override;

    const char *shadowName() const { return m_name; }
    int shadowFlags() const { return m_flags; }

    virtual void dirtyText();
    virtual QVariant processUpdatedProperties(const QVariant &props);
    virtual QSize measure(const QSize &available);
    int getFilterEvents() const { return m_filterEvents; }
    void setFilterEvents(int f) { m_filterEvents = f; }
    bool isTextDirty() const { return m_textDirty; }
    void clearTextDirty() { m_textDirty = false; }

    WEXAView *view = nullptr;
    bool sizeHintMeasure = false;

private:
    const char *m_name;
    int m_flags;
    int m_filterEvents = 0;
    bool m_textDirty = false;
};

// A module that makes views.
class WEXA_EXPORT ViewManager : public WEXAModule
{
    Q_OBJECT
public:
    explicit ViewManager(const char *moduleName, QObject *parent = nullptr);
    ~ViewManager() override;

    virtual QString getViewName();
    virtual WEXAView *createView();
    virtual WEXAShadowView *createShadowView();
    // With a list: appends the own table and returns the base's answer.
    // Without: the own entry for key, else the base's.
    virtual const WEXAPropConfig *propConfig(const QString &key, WEXAPropTableList *list);
    virtual QVariantMap customBubblingEventTypes();
    virtual void uiBlockToAmendWithShadowViewRegistry(const QVariant &registry);
    virtual void uiBlockToAmendWithShadowView(WEXAShadowView *shadowView);

    static WEXAShadowView *createSizeHintShadowView(bool fixed);

    WEXAView *currentView = nullptr;
};

class UIManagerPrivate;

// Creates, updates, lays out and drops the views of the scripts. Lives on
// the GUI thread; every function but findView() must be called there.
class WEXA_EXPORT UIManager : public QObject
{
    Q_OBJECT
public:
    explicit UIManager(WEXABridge *bridge);
    ~UIManager() override;

    // Thread-safe for the view's lifetime on the GUI thread; null when unknown.
    WEXAView *findView(int tag) const;
    int tagOfView(const WEXAView *view) const;
    WEXARootView *findRootView(int rootTag) const;

    bool createView(int tag, const QString &viewName, int rootTag, const QVariantMap &props,
                    QString *error = nullptr);
    bool updateView(int tag, const QString &viewName, const QVariantMap &props, QString *error = nullptr);
    bool setChildren(int tag, const QList<int> &childTags, QString *error = nullptr);
    void dropView(int tag);
    // Registers a view made outside the script (tests); the caller keeps it.
    void registerView(int tag, WEXAView *view);
    void unregisterView(int tag);
    int allocateTag();

    int registerRootView(WEXARootView *root);
    void unregisterRootView(WEXARootView *root);
    // The script finished building a root view's application (any thread).
    void applicationLoaded(int rootTag);
    void closeViewsOfRoot(int rootTag);
    void closeAllViews();

    ViewManager *managerForView(const QString &viewName) const;
    ViewManager *managerOfView(const WEXAView *view) const;
    // A view event to the script: flag-1 events raise the view's event count
    // and carry it as "eventCount"; coalesced ones may replace a pending one.
    void sendViewEvent(int tag, const QString &name, const QVariantMap &body, bool coalesce);
    void viewDestroyed(WEXAView *view);
    void layoutUpdateView(WEXAShadowView *shadowView, double width, double height, int flags);
    int viewCount() const;

private:
    Q_DECLARE_PRIVATE(UIManager)
    QScopedPointer<UIManagerPrivate> d_ptr;
};

#endif // WEXAVIEW_H
