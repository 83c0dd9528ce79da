#include "content/chart/rctqchartviewmanager.h"

RCTQChartViewManager::RCTQChartViewManager()
    : ViewManager("RCTQChartViewManager")
{
}

RCTQChartViewManager::~RCTQChartViewManager() = default;
