#ifndef RCTQPROGRESSBARMANAGER_H
#define RCTQPROGRESSBARMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager of progress bars (RCTQProgressBar).
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQProgressBarManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQProgressBarManager();
    ~RCTQProgressBarManager() override;

    WEXAView *createView() override;
    WEXAShadowView *createShadowView() override;
    const WEXAPropConfig *propConfig(const QString &key, WEXAPropTableList *list) override;
};

#endif // RCTQPROGRESSBARMANAGER_H
