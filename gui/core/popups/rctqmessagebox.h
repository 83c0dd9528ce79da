#ifndef RCTQMESSAGEBOX_H
#define RCTQMESSAGEBOX_H

#include "voguiglobal.h"
#include <wexamodule.h>

// The message box module.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQMessageBox : public WEXAModule
{
    Q_OBJECT
public:
    RCTQMessageBox();
    ~RCTQMessageBox() override;
};

#endif // RCTQMESSAGEBOX_H
