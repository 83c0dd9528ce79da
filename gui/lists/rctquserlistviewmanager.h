#ifndef RCTQUSERLISTVIEWMANAGER_H
#define RCTQUSERLISTVIEWMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager of user lists.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQUserListViewManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQUserListViewManager();
    ~RCTQUserListViewManager() override;
};

#endif // RCTQUSERLISTVIEWMANAGER_H
