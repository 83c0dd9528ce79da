#ifndef RCTQSPLITITEMMANAGER_H
#define RCTQSPLITITEMMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager of the items of a splitter.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQSplitItemManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQSplitItemManager();
    ~RCTQSplitItemManager() override;
};

#endif // RCTQSPLITITEMMANAGER_H
