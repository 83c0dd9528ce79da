#ifndef RCTQLABELMANAGER_H
#define RCTQLABELMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager of labels (RCTQLabel, laid out by RCTQShadowLabel). The
// label's text is a prop of its shadow view.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQLabelManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQLabelManager();
    ~RCTQLabelManager() override;

    WEXAView *createView() override;
    WEXAShadowView *createShadowView() override;
    const WEXAPropConfig *propConfig(const QString &key, WEXAPropTableList *list) override;
};

#endif // RCTQLABELMANAGER_H
