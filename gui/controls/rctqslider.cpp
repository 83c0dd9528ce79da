/*
 * Hosts a QSlider in the script runtime and supplies the proxy style that decides what a press on
 * its groove does.
 */
#include "controls/rctqslider.h"

#include <wexabridge.h>

RCTQSlider::RCTQSlider(WEXABridge *bridge)
    : QSlider(nullptr)
    , VoControlView("RCTQSlider", this, 0x100)
    , m_bridge(bridge)
{
}

RCTQSlider::~RCTQSlider() = default;

void RCTQSlider::setValueJS(int value)
{
    m_value.applyQuietly(this, this, [&] { setValue(value); });
}

RCTQSliderStyle::RCTQSliderStyle()
    : QProxyStyle(static_cast<QStyle *>(nullptr))
    , WEXAObject("WEXAObject")
{
}

RCTQSliderStyle::~RCTQSliderStyle() = default;

int RCTQSliderStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                               QStyleHintReturn *returnData) const
{
    // Both hints are masks of mouse buttons: the first names those that jump to the pressed point,
    // the second those that page, and 0 names none. Other hints go to the base style.
    switch (hint) {
    case QStyle::SH_Slider_AbsoluteSetButtons:
        return Qt::LeftButton | Qt::MiddleButton;
    case QStyle::SH_Slider_PageSetButtons:
        return 0;
    default:
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}
