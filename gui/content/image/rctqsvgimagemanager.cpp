#include "rctqsvgimagemanager.h"

RCTQSvgImageManager::RCTQSvgImageManager()
    : ViewManager("RCTQSvgImageManager")
{
}

RCTQSvgImageManager::~RCTQSvgImageManager() = default;
