#ifndef RCTQCWARELISTVIEWMANAGER_H
#define RCTQCWARELISTVIEWMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager of courseware thumbnail lists.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQCWareListViewManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQCWareListViewManager();
    ~RCTQCWareListViewManager() override;
};

#endif // RCTQCWARELISTVIEWMANAGER_H
