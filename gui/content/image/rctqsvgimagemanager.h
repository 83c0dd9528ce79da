#ifndef RCTQSVGIMAGEMANAGER_H
#define RCTQSVGIMAGEMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager of SVG images.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQSvgImageManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQSvgImageManager();
    ~RCTQSvgImageManager() override;
};

#endif // RCTQSVGIMAGEMANAGER_H
