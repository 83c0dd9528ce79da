#ifndef RCTQCHECKBOXMANAGER_H
#define RCTQCHECKBOXMANAGER_H

#include "voguiglobal.h"
#include "controls/rctqabstractbuttonmanager.h"

// View manager of check boxes (RCTQCheckBox); the props common to all buttons
// are RCTQAbstractButtonManager's.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQCheckBoxManager : public RCTQAbstractButtonManager
{
    Q_OBJECT
public:
    RCTQCheckBoxManager();
    ~RCTQCheckBoxManager() override;

    WEXAView *createView() override;
    const WEXAPropConfig *propConfig(const QString &key, WEXAPropTableList *list) override;
};

#endif // RCTQCHECKBOXMANAGER_H
