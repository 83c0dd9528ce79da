#ifndef RCTQTEXTEDITMANAGER_H
#define RCTQTEXTEDITMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager of text edits.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQTextEditManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQTextEditManager();
    ~RCTQTextEditManager() override;
};

#endif // RCTQTEXTEDITMANAGER_H
