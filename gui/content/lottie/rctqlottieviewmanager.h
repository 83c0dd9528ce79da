#ifndef RCTQLOTTIEVIEWMANAGER_H
#define RCTQLOTTIEVIEWMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager of Lottie animations.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQLottieViewManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQLottieViewManager();
    ~RCTQLottieViewManager() override;
};

#endif // RCTQLOTTIEVIEWMANAGER_H
