#ifndef RCTQTABWIDGETMANAGER_H
#define RCTQTABWIDGETMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager of tab widgets.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQTabWidgetManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQTabWidgetManager();
    ~RCTQTabWidgetManager() override;
};

#endif // RCTQTABWIDGETMANAGER_H
