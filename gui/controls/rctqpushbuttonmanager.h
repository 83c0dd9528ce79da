#ifndef RCTQPUSHBUTTONMANAGER_H
#define RCTQPUSHBUTTONMANAGER_H

#include "voguiglobal.h"
#include "controls/rctqabstractbuttonmanager.h"

// View manager of push buttons (RCTQPushButton); the props common to all buttons
// are RCTQAbstractButtonManager's.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQPushButtonManager : public RCTQAbstractButtonManager
{
    Q_OBJECT
public:
    RCTQPushButtonManager();
    ~RCTQPushButtonManager() override;

    WEXAView *createView() override;
    const WEXAPropConfig *propConfig(const QString &key, WEXAPropTableList *list) override;
};

#endif // RCTQPUSHBUTTONMANAGER_H
