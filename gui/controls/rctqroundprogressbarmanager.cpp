#include "controls/rctqroundprogressbarmanager.h"

RCTQRoundProgressBarManager::RCTQRoundProgressBarManager()
    : ViewManager("RCTQRoundProgressBarManager")
{
}

RCTQRoundProgressBarManager::~RCTQRoundProgressBarManager() = default;
