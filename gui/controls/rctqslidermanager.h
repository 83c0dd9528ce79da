#ifndef RCTQSLIDERMANAGER_H
#define RCTQSLIDERMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager of sliders.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQSliderManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQSliderManager();
    ~RCTQSliderManager() override;
};

#endif // RCTQSLIDERMANAGER_H
