#ifndef RCTQSPLITTERMANAGER_H
#define RCTQSPLITTERMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager of splitters (RCTQSplitter).
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQSplitterManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQSplitterManager();
    ~RCTQSplitterManager() override;

    WEXAView *createView() override;
    WEXAShadowView *createShadowView() override;
    const WEXAPropConfig *propConfig(const QString &key, WEXAPropTableList *list) override;
};

#endif // RCTQSPLITTERMANAGER_H
