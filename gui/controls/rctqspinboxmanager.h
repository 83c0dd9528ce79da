#ifndef RCTQSPINBOXMANAGER_H
#define RCTQSPINBOXMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager of spin boxes (RCTQSpinBox).
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQSpinBoxManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQSpinBoxManager();
    ~RCTQSpinBoxManager() override;

    WEXAView *createView() override;
    WEXAShadowView *createShadowView() override;
    const WEXAPropConfig *propConfig(const QString &key, WEXAPropTableList *list) override;
};

#endif // RCTQSPINBOXMANAGER_H
