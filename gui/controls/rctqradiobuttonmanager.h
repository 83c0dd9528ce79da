#ifndef RCTQRADIOBUTTONMANAGER_H
#define RCTQRADIOBUTTONMANAGER_H

#include "voguiglobal.h"
#include "controls/rctqabstractbuttonmanager.h"

// View manager of radio buttons (RCTQRadioButton); the props common to all buttons
// are RCTQAbstractButtonManager's.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQRadioButtonManager : public RCTQAbstractButtonManager
{
    Q_OBJECT
public:
    RCTQRadioButtonManager();
    ~RCTQRadioButtonManager() override;

    WEXAView *createView() override;
    const WEXAPropConfig *propConfig(const QString &key, WEXAPropTableList *list) override;
};

#endif // RCTQRADIOBUTTONMANAGER_H
