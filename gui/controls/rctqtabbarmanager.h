#ifndef RCTQTABBARMANAGER_H
#define RCTQTABBARMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager of tab bars (RCTQTabBar).
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQTabBarManager : public ViewManager
{
    Q_OBJECT
    Q_PROPERTY(int currentIndex READ currentIndex WRITE setCurrentIndex)
public:
    RCTQTabBarManager();
    ~RCTQTabBarManager() override;

    WEXAView *createView() override;
    WEXAShadowView *createShadowView() override;
    const WEXAPropConfig *propConfig(const QString &key, WEXAPropTableList *list) override;

    int currentIndex() const;
    void setCurrentIndex(int index);
};

#endif // RCTQTABBARMANAGER_H
