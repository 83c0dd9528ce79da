/*
 * Hosts a RoundProgressBar in the script runtime, passing a script's value through m_value.
 */
#include "controls/rctqroundprogressbar.h"

#include <wexabridge.h>

RCTQRoundProgressBar::RCTQRoundProgressBar(WEXABridge *bridge)
    : RoundProgressBar(nullptr)
    , VoControlView("RCTQRoundProgressBar", this, 0)
    , m_bridge(bridge)
{
}

RCTQRoundProgressBar::~RCTQRoundProgressBar() = default;

void RCTQRoundProgressBar::setTextVisible(bool visible)
{
    // Visibility has no field here: it is the ShowText control flag, which isTextVisible reads
    // back.
    if (visible)
        setControlFlags(ShowText);
    else
        clearControlFlags(ShowText);
}

void RCTQRoundProgressBar::setValueJS(int value)
{
    m_value.applyQuietly(this, this, [&] { _setValue(value); });
}
