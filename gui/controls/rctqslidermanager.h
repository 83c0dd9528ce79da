#ifndef RCTQSLIDERMANAGER_H
#define RCTQSLIDERMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

#include <QtCore/QPointer>

class RCTQSliderStyle;

// View manager of sliders (RCTQSlider). Every slider of a bridge gets the
// one RCTQSliderStyle that lives under the bridge.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQSliderManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQSliderManager();
    ~RCTQSliderManager() override;

    WEXAView *createView() override;
    WEXAShadowView *createShadowView() override;
    const WEXAPropConfig *propConfig(const QString &key, WEXAPropTableList *list) override;

    // The style shared by this bridge's sliders, found or made on demand.
    RCTQSliderStyle *sliderStyle();

private:
    // Owned by the bridge, which may delete it with its children: guarded,
    // and searched for again when gone.
    QPointer<RCTQSliderStyle> m_sliderStyle;
};

#endif // RCTQSLIDERMANAGER_H
