#include "controls/rctqtexteditmanager.h"

RCTQTextEditManager::RCTQTextEditManager()
    : ViewManager("RCTQTextEditManager")
{
}

RCTQTextEditManager::~RCTQTextEditManager() = default;
