#ifndef RCTQWEBVIEWMANAGER_H
#define RCTQWEBVIEWMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager of web views.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQWebViewManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQWebViewManager();
    ~RCTQWebViewManager() override;
};

#endif // RCTQWEBVIEWMANAGER_H
