#ifndef RCTQCOMBOBOXMANAGER_H
#define RCTQCOMBOBOXMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager of combo boxes.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQComboBoxManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQComboBoxManager();
    ~RCTQComboBoxManager() override;
};

#endif // RCTQCOMBOBOXMANAGER_H
