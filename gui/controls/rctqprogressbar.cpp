/*
 * Hosts a QProgressBar in the script runtime; setValueJS hands the real setValue call to m_value
 * as a lambda.
 */
#include "controls/rctqprogressbar.h"

#include <wexabridge.h>

RCTQProgressBar::RCTQProgressBar(WEXABridge *bridge)
    : QProgressBar(nullptr)
    , VoControlView("RCTQProgressBar", this, 0x100)
    , m_bridge(bridge)
{
}

RCTQProgressBar::~RCTQProgressBar() = default;

void RCTQProgressBar::setValueJS(int value)
{
    m_value.applyQuietly(this, this, [&] { setValue(value); });
}
