#include "controls/rctqlineedit.h"

#include <wexabridge.h>

RCTQLineEdit::RCTQLineEdit(WEXABridge *bridge)
    : QLineEdit(nullptr)
    , VoControlView("RCTQLineEdit", this, 0x100)
    , m_bridge(bridge)
{
    setAttribute(Qt::WA_MacShowFocusRect, false);
}

RCTQLineEdit::~RCTQLineEdit() = default;

void RCTQLineEdit::setEditTextJS(const QString &text)
{
    // Behind the user's edits: the script's value is dropped, not kept.
    if (!m_text.accepts(this))
        return;
    if (this->text() == text)
        return;
    voSetQuietly(this, [&] { setText(text); });
}
