/*
 * Hosts a QSpinBox in the script runtime, setting a script's value through m_value without
 * blocking signals.
 */
#include "controls/rctqspinbox.h"

#include <wexabridge.h>

RCTQSpinBox::RCTQSpinBox(WEXABridge *bridge)
    : QSpinBox(nullptr)
    , VoControlView("RCTQSpinBox", this, 0x100)
    , m_bridge(bridge)
{
    // Turns off the native focus ring on macOS.
    setAttribute(Qt::WA_MacShowFocusRect, false);
}

RCTQSpinBox::~RCTQSpinBox() = default;

void RCTQSpinBox::setValueJS(int value)
{
    m_value.applyLive(this, [&] { setValue(value); });
}
