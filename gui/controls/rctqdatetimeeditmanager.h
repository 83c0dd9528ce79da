#ifndef RCTQDATETIMEEDITMANAGER_H
#define RCTQDATETIMEEDITMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager of date and time inputs (RCTQDateTimeEdit).
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQDateTimeEditManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQDateTimeEditManager();
    ~RCTQDateTimeEditManager() override;

    WEXAView *createView() override;
    WEXAShadowView *createShadowView() override;
    const WEXAPropConfig *propConfig(const QString &key, WEXAPropTableList *list) override;
};

#endif // RCTQDATETIMEEDITMANAGER_H
