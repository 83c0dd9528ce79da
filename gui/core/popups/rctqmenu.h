#ifndef RCTQMENU_H
#define RCTQMENU_H

#include "voguiglobal.h"

#include <wexaobject.h>
#include <wexaview.h>

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QVariant>
#include <QtWidgets/QAction>
#include <QtWidgets/QMenu>
#include <QtWidgets/QProxyStyle>

#include <wexabridge.h>

class ImageLoaderHandler;

// One entry of an RCTQMenu; its Qt parent is the menu that holds it.
// GUI thread only.
class RCTQAction : public QAction, public WEXAObject
{
    Q_OBJECT
public:
    explicit RCTQAction(QObject *parent);
    RCTQAction(const QString &text, QObject *parent);
    ~RCTQAction() override;

    QString iconUrl; // the icon requested for this entry; never cleared
};

// The style that gives menus their icon size; it follows the application
// style otherwise. Owned by the bridge (its Qt parent). GUI thread only.
class RCTQMenuStyle : public QProxyStyle, public WEXAObject
{
    Q_OBJECT
public:
    explicit RCTQMenuStyle(int iconSize);
    int iconSize() const { return m_iconSize; }
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;

private:
    int m_iconSize;
};

// A menu built from script item records: separators, plain entries and
// nested menus, with icons that arrive through the runtime's image loader
// and are applied when they come, so the menu shows at once. Emits
// triggered with the chosen entry's data. GUI thread only.
class RCTQMenu : public QMenu, public WEXAView
{
    Q_OBJECT
    Q_PROPERTY(QVariant items READ getItems WRITE setItems)
public:
    RCTQMenu(WEXABridge *bridge, QWidget *parent);
    ~RCTQMenu() override;

    // Records the style that nested menus inherit, and applies it.
    void setMenuStyle(QStyle *style);
    QStyle *menuStyle() const { return m_menuStyle; }

    QVariant getItems() const { return m_items; }
    // Rebuilds every entry. The entries and nested menus of the previous
    // list are freed.
    void setItems(const QVariant &items);
    void processItem(const QVariant &item);

    QString iconUrl; // the icon requested for this menu as a nested menu
    QList<RCTQMenu *> subMenus() const;
    QList<RCTQAction *> entries() const;

Q_SIGNALS:
    void triggered(const QVariant &data);

private:
    void onTriggered(QAction *action);
    void imageLoaderCompletion(int error, const QString &errorString, const QString &url);
    // Starts loading icon; stores its URL text in *target.
    void loadIcon(const QVariant &icon, QString *target);

    QPointer<WEXABridge> m_bridge; // may go while a context menu runs
    QStyle *m_menuStyle = nullptr;
    ImageLoaderHandler *m_imageHandler = nullptr;
    QVariantList m_items;
    QList<QPointer<RCTQMenu>> m_subMenus;
    QList<QPointer<RCTQAction>> m_actions;
};

#endif // RCTQMENU_H
