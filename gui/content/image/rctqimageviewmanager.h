#ifndef RCTQIMAGEVIEWMANAGER_H
#define RCTQIMAGEVIEWMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager of image views.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQImageViewManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQImageViewManager();
    ~RCTQImageViewManager() override;
};

#endif // RCTQIMAGEVIEWMANAGER_H
