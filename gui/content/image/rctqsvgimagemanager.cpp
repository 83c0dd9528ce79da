#include "content/image/rctqsvgimagemanager.h"

RCTQSvgImageManager::RCTQSvgImageManager()
    : ViewManager("RCTQSvgImageManager")
{
}

RCTQSvgImageManager::~RCTQSvgImageManager() = default;
