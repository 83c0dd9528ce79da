#ifndef RCTQALIGNBOXMANAGER_H
#define RCTQALIGNBOXMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager of align boxes (RCTQAlignBox).
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQAlignBoxManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQAlignBoxManager();
    ~RCTQAlignBoxManager() override;

    WEXAView *createView() override;
    WEXAShadowView *createShadowView() override;
    const WEXAPropConfig *propConfig(const QString &key, WEXAPropTableList *list) override;
};

#endif // RCTQALIGNBOXMANAGER_H
