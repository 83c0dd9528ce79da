#ifndef RCTQDATETIMEEDITMANAGER_H
#define RCTQDATETIMEEDITMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager of date and time edits.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQDateTimeEditManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQDateTimeEditManager();
    ~RCTQDateTimeEditManager() override;
};

#endif // RCTQDATETIMEEDITMANAGER_H
