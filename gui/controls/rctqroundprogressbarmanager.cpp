#include "rctqroundprogressbarmanager.h"

RCTQRoundProgressBarManager::RCTQRoundProgressBarManager()
    : ViewManager("RCTQRoundProgressBarManager")
{
}

RCTQRoundProgressBarManager::~RCTQRoundProgressBarManager() = default;
