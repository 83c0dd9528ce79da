#ifndef RCTQSPINBOX_H
#define RCTQSPINBOX_H

#include "voguiglobal.h"
#include "core/kit/voguikit.h"

#include <wexaview.h>

#include <QtCore/QPointer>
#include <QtWidgets/QSpinBox>

class WEXABridge;

// A script's integer input with step arrows. Its value is a controlled value
// applied with the signals live: a script's change comes back as
// onValueChanged, like a user's change.
// Made by RCTQSpinBoxManager and owned by the runtime; GUI thread.
class RCTQSpinBox : public QSpinBox, public VoControlView
{
    Q_OBJECT
    Q_PROPERTY(int valueJS READ getValueJS WRITE setValueJS)
    Q_PROPERTY(int mostRecentEventCount READ getMostRecentEventCount WRITE setMostRecentEventCount)
public:
    explicit RCTQSpinBox(WEXABridge *bridge);
    ~RCTQSpinBox() override;

    int getValueJS() const { return value(); }
    void setValueJS(int value);
    int getMostRecentEventCount() const { return m_value.mostRecentEventCount(); }
    void setMostRecentEventCount(int count) { m_value.setMostRecentEventCount(count); }

private:
    QPointer<WEXABridge> m_bridge;
    VoControlledValue m_value;
};

#endif // RCTQSPINBOX_H
