#ifndef RCTQIMAGEVIEWMANAGER_H
#define RCTQIMAGEVIEWMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

class RCTQImageView;

// View manager of image views (RCTQImageView): saving the shown image and
// fitting it to its view again.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQImageViewManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQImageViewManager();
    ~RCTQImageViewManager() override;

    WEXAView *createView() override;
    WEXAShadowView *createShadowView() override;
    const WEXAPropConfig *propConfig(const QString &key, WEXAPropTableList *list) override;

    // Writes the view's current image (full size, turned) to path, the format
    // from its suffix. Answers [true, MD5 of the file] or [false].
    Q_INVOKABLE WEXA_METHOD_UI void saveImage(const QVariant &reactTag, const QVariant &path, const QVariant &callback);
    Q_INVOKABLE WEXA_METHOD_UI void fitToWindow(const QVariant &reactTag);

private:
    RCTQImageView *findImageView(const QVariant &reactTag) const;
};

#endif // RCTQIMAGEVIEWMANAGER_H
