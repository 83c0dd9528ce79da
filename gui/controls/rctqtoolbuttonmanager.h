#ifndef RCTQTOOLBUTTONMANAGER_H
#define RCTQTOOLBUTTONMANAGER_H

#include "voguiglobal.h"
#include "controls/rctqabstractbuttonmanager.h"

// View manager of tool buttons (RCTQToolButton); the props common to all buttons
// are RCTQAbstractButtonManager's.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQToolButtonManager : public RCTQAbstractButtonManager
{
    Q_OBJECT
public:
    RCTQToolButtonManager();
    ~RCTQToolButtonManager() override;

    WEXAView *createView() override;
    const WEXAPropConfig *propConfig(const QString &key, WEXAPropTableList *list) override;
};

#endif // RCTQTOOLBUTTONMANAGER_H
