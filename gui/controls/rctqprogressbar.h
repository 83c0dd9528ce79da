#ifndef RCTQPROGRESSBAR_H
#define RCTQPROGRESSBAR_H

#include "voguiglobal.h"
#include "core/kit/voguikit.h"

#include <wexaview.h>

#include <QtCore/QPointer>
#include <QtWidgets/QProgressBar>

class WEXABridge;

// A script's progress bar. Its value is a controlled value applied with the
// bar's signals blocked; a value outside the range leaves the bar as it was,
// as QProgressBar does.
// Made by RCTQProgressBarManager and owned by the runtime; GUI thread.
class RCTQProgressBar : public QProgressBar, public VoControlView
{
    Q_OBJECT
    Q_PROPERTY(int valueJS READ getValueJS WRITE setValueJS)
    Q_PROPERTY(int mostRecentEventCount READ getMostRecentEventCount WRITE setMostRecentEventCount)
public:
    explicit RCTQProgressBar(WEXABridge *bridge);
    ~RCTQProgressBar() override;

    int getValueJS() const { return value(); }
    void setValueJS(int value);
    int getMostRecentEventCount() const { return m_value.mostRecentEventCount(); }
    void setMostRecentEventCount(int count) { m_value.setMostRecentEventCount(count); }

private:
    QPointer<WEXABridge> m_bridge;
    VoControlledValue m_value;
};

#endif // RCTQPROGRESSBAR_H
