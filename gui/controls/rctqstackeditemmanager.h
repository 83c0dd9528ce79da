#ifndef RCTQSTACKEDITEMMANAGER_H
#define RCTQSTACKEDITEMMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager of stacked-widget pages (RCTQStackedItem).
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQStackedItemManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQStackedItemManager();
    ~RCTQStackedItemManager() override;

    WEXAView *createView() override;
    WEXAShadowView *createShadowView() override;
    const WEXAPropConfig *propConfig(const QString &key, WEXAPropTableList *list) override;
};

#endif // RCTQSTACKEDITEMMANAGER_H
