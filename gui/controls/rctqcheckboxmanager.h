#ifndef RCTQCHECKBOXMANAGER_H
#define RCTQCHECKBOXMANAGER_H

#include "voguiglobal.h"
#include "controls/rctqabstractbuttonmanager.h"

// View manager of check boxes.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQCheckBoxManager : public RCTQAbstractButtonManager
{
    Q_OBJECT
public:
    RCTQCheckBoxManager();
    ~RCTQCheckBoxManager() override;
};

#endif // RCTQCHECKBOXMANAGER_H
