#ifndef RCTQABSTRACTBUTTONMANAGER_H
#define RCTQABSTRACTBUTTONMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager base of the button family; each button manager passes its
// own class name as the module name.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQAbstractButtonManager : public ViewManager
{
    Q_OBJECT
public:
    explicit RCTQAbstractButtonManager(const char *moduleName);
    ~RCTQAbstractButtonManager() override;
};

#endif // RCTQABSTRACTBUTTONMANAGER_H
