#ifndef RCTQIMAGEEDITMANAGER_H
#define RCTQIMAGEEDITMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager of image crop views (RCTQImageEdit): saving the crop.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQImageEditManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQImageEditManager();
    ~RCTQImageEditManager() override;

    WEXAView *createView() override;
    WEXAShadowView *createShadowView() override;
    const WEXAPropConfig *propConfig(const QString &key, WEXAPropTableList *list) override;

    // Writes the view's current crop to path, the format from its suffix.
    // Answers [true, MD5 of the file] or [false].
    Q_INVOKABLE WEXA_METHOD_UI void saveImage(const QVariant &reactTag, const QVariant &path, const QVariant &callback);
};

#endif // RCTQIMAGEEDITMANAGER_H
