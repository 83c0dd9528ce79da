#ifndef RCTQROUNDPROGRESSBARMANAGER_H
#define RCTQROUNDPROGRESSBARMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager of round progress bars (RCTQRoundProgressBar).
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQRoundProgressBarManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQRoundProgressBarManager();
    ~RCTQRoundProgressBarManager() override;

    WEXAView *createView() override;
    WEXAShadowView *createShadowView() override;
    const WEXAPropConfig *propConfig(const QString &key, WEXAPropTableList *list) override;
};

#endif // RCTQROUNDPROGRESSBARMANAGER_H
