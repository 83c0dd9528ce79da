#ifndef RCTQSPLITTERMANAGER_H
#define RCTQSPLITTERMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager of splitters.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQSplitterManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQSplitterManager();
    ~RCTQSplitterManager() override;
};

#endif // RCTQSPLITTERMANAGER_H
