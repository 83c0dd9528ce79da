#ifndef RCTQPUSHBUTTONMANAGER_H
#define RCTQPUSHBUTTONMANAGER_H

#include "voguiglobal.h"
#include "controls/rctqabstractbuttonmanager.h"

// View manager of push buttons.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQPushButtonManager : public RCTQAbstractButtonManager
{
    Q_OBJECT
public:
    RCTQPushButtonManager();
    ~RCTQPushButtonManager() override;
};

#endif // RCTQPUSHBUTTONMANAGER_H
