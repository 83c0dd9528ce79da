#ifndef RCTQCHECKBOXMANAGER_H
#define RCTQCHECKBOXMANAGER_H

#include "voguiglobal.h"
#include "rctqabstractbuttonmanager.h"

// View manager of check boxes.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class VOGUI_EXPORT RCTQCheckBoxManager : public RCTQAbstractButtonManager
{
    Q_OBJECT
public:
    RCTQCheckBoxManager();
    ~RCTQCheckBoxManager() override;
};

#endif // RCTQCHECKBOXMANAGER_H
