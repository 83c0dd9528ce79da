#ifndef RCTQSYSBUTTONMANAGER_H
#define RCTQSYSBUTTONMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager of the title-bar buttons (RCTQSysButton).
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQSysButtonManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQSysButtonManager();
    ~RCTQSysButtonManager() override;

    WEXAView *createView() override;
    WEXAShadowView *createShadowView() override;
    const WEXAPropConfig *propConfig(const QString &key, WEXAPropTableList *list) override;
};

#endif // RCTQSYSBUTTONMANAGER_H
