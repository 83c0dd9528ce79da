#ifndef RCTQTABITEMMANAGER_H
#define RCTQTABITEMMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager of tab-widget pages (RCTQTabItem).
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQTabItemManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQTabItemManager();
    ~RCTQTabItemManager() override;

    WEXAView *createView() override;
    WEXAShadowView *createShadowView() override;
    const WEXAPropConfig *propConfig(const QString &key, WEXAPropTableList *list) override;
};

#endif // RCTQTABITEMMANAGER_H
