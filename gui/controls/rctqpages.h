#ifndef RCTQPAGES_H
#define RCTQPAGES_H

#include "voguiglobal.h"
#include "core/kit/voguikit.h"

#include <wexaview.h>

#include <QtCore/QPointer>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTabWidget>

class WEXABridge;

// What the pages of stacked and tab widgets share: a text, the wish to be
// the current page of the container that owns the page, and the layout of
// the page's script children whenever the container resizes it.
// Owned by the runtime; GUI thread.
class RCTQPageItem : public QWidget, public WEXAView
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
    Q_PROPERTY(bool current READ isCurrent WRITE setCurrent)
public:
    RCTQPageItem(const char *viewName, WEXABridge *bridge);
    ~RCTQPageItem() override;

    QString text() const { return m_text; }
    void setText(const QString &text) { m_text = text; }
    bool isCurrent() const { return m_current; }
    void setCurrent(bool current);
    void setQParent(QWidget *parent) override;

protected:
    // The container that owns the page, told by the container.
    QWidget *owner() const { return m_owner; }
    void setOwner(QWidget *owner) { m_owner = owner; }
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<WEXABridge> m_bridge;
    QPointer<QWidget> m_owner;
    QString m_text;
    bool m_current = false;
    bool m_inLayout = false;
};

// A page of a script stacked widget.
// Made by RCTQStackedItemManager and owned by the runtime; GUI thread.
class RCTQStackedItem : public RCTQPageItem
{
    Q_OBJECT
public:
    explicit RCTQStackedItem(WEXABridge *bridge);
    ~RCTQStackedItem() override;

    QStackedWidget *ownerStack() const { return qobject_cast<QStackedWidget *>(owner()); }
    void setOwnerStack(QStackedWidget *owner) { setOwner(owner); }
};

// A page of a script tab widget, labelled with its text when inserted.
// Made by RCTQTabItemManager and owned by the runtime; GUI thread.
class RCTQTabItem : public RCTQPageItem
{
    Q_OBJECT
    Q_PROPERTY(QVariant icon READ icon WRITE setIcon)
public:
    explicit RCTQTabItem(WEXABridge *bridge);
    ~RCTQTabItem() override;

    QVariant icon() const { return m_icon; }
    void setIcon(const QVariant &icon) { m_icon = icon; }
    QTabWidget *ownerTabs() const { return qobject_cast<QTabWidget *>(owner()); }
    void setOwnerTabs(QTabWidget *owner) { setOwner(owner); }

private:
    QVariant m_icon;
};

// A script stacked widget over RCTQStackedItem pages. Its current page is a
// controlled value applied live; an index set before its page exists waits
// for the page's insertion, and acts once. Pages put in are not props of the
// view: the page shown as they come (Qt's first page, the waiting index, a
// page asking to be current) or as they go reports onCurrentChanged like any
// other change of page, counted, but being the script's own doing it never
// voids the script's next index.
// Made by RCTQStackedWidgetManager and owned by the runtime; GUI thread.
class RCTQStackedWidget : public QStackedWidget, public VoControlView
{
    Q_OBJECT
    Q_PROPERTY(int mostRecentEventCount READ getMostRecentEventCount WRITE setMostRecentEventCount)
public:
    explicit RCTQStackedWidget(WEXABridge *bridge);
    ~RCTQStackedWidget() override;

    int currentIndexJS() const { return m_currentIndexJS; }
    void setCurrentIndexJS(int index);
    int getMostRecentEventCount() const { return m_controlled.mostRecentEventCount(); }
    void setMostRecentEventCount(int count) { m_controlled.setMostRecentEventCount(count); }

    void insertReactSubview(int index, WEXAView *subview) override;
    void removeReactSubview(WEXAView *subview) override;
    void didUpdateReactSubviews() override;

private:
    QPointer<WEXABridge> m_bridge;
    int m_currentIndexJS = 0;
    bool m_indexWaits = false; // m_currentIndexJS has not acted yet
    VoControlledValue m_controlled;
};

// A script tab widget over RCTQTabItem pages; the same rules as the stacked
// widget. Made by RCTQTabWidgetManager and owned by the runtime; GUI thread.
class RCTQTabWidget : public QTabWidget, public VoControlView
{
    Q_OBJECT
    Q_PROPERTY(int mostRecentEventCount READ getMostRecentEventCount WRITE setMostRecentEventCount)
public:
    explicit RCTQTabWidget(WEXABridge *bridge);
    ~RCTQTabWidget() override;

    int currentIndexJS() const { return m_currentIndexJS; }
    void setCurrentIndexJS(int index);
    int getMostRecentEventCount() const { return m_controlled.mostRecentEventCount(); }
    void setMostRecentEventCount(int count) { m_controlled.setMostRecentEventCount(count); }

    void insertReactSubview(int index, WEXAView *subview) override;
    void removeReactSubview(WEXAView *subview) override;
    void didUpdateReactSubviews() override;

private:
    QPointer<WEXABridge> m_bridge;
    int m_currentIndexJS = 0;
    bool m_indexWaits = false; // m_currentIndexJS has not acted yet
    VoControlledValue m_controlled;
};

#endif // RCTQPAGES_H
