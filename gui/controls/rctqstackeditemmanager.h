#ifndef RCTQSTACKEDITEMMANAGER_H
#define RCTQSTACKEDITEMMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager of the items of a stacked widget.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQStackedItemManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQStackedItemManager();
    ~RCTQStackedItemManager() override;
};

#endif // RCTQSTACKEDITEMMANAGER_H
