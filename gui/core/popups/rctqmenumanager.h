#ifndef RCTQMENUMANAGER_H
#define RCTQMENUMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

#include <QtCore/QPointer>

class QStyle;

// View manager of menus (RCTQMenu), and context menus built from script
// items: show() runs one in a nested event loop and answers the chosen
// entry's data. Created by the module entry and owned by the runtime; lives
// on the GUI thread.
class RCTQMenuManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQMenuManager();
    ~RCTQMenuManager() override;

    void setBridge(WEXABridge *bridge) override;
    QVariant getConstants() override;
    void invalidate() override;
    WEXAView *createView() override;
    WEXAShadowView *createShadowView() override;
    const WEXAPropConfig *propConfig(const QString &key, WEXAPropTableList *list) override;

    // Fixes the icon size of the menus made afterwards; only the first call
    // counts.
    Q_INVOKABLE WEXA_METHOD_UI void setIconSize(const QVariant &size);
    // args {x, y, anchor, qname}; answers [data] for a chosen entry, [] when
    // the menu was dismissed.
    Q_INVOKABLE WEXA_METHOD_UI void show(const QVariant &args, const QVariant &items, const QVariant &callback);

    QStyle *menuStyle() const;

private:
    QPointer<QStyle> m_menuStyle; // owned by the bridge
};

#endif // RCTQMENUMANAGER_H
