#ifndef RCTQSPLITITEMMANAGER_H
#define RCTQSPLITITEMMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager of splitter panes (RCTQSplitItem).
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQSplitItemManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQSplitItemManager();
    ~RCTQSplitItemManager() override;

    WEXAView *createView() override;
    WEXAShadowView *createShadowView() override;
    const WEXAPropConfig *propConfig(const QString &key, WEXAPropTableList *list) override;
};

#endif // RCTQSPLITITEMMANAGER_H
