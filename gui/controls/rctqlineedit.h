#ifndef RCTQLINEEDIT_H
#define RCTQLINEEDIT_H

#include "voguiglobal.h"
#include "core/kit/voguikit.h"

#include <wexaview.h>

#include <QtCore/QPointer>
#include <QtWidgets/QLineEdit>

class WEXABridge;

// A script's line edit. Its text is a controlled value: the script's text is
// applied only when the script has seen the user's latest change, and with
// the widget's signals blocked, so that it does not come back as an event.
// Made by RCTQLineEditManager and owned by the runtime; GUI thread.
class RCTQLineEdit : public QLineEdit, public VoControlView
{
    Q_OBJECT
    Q_PROPERTY(int mostRecentEventCount READ getMostRecentEventCount WRITE setMostRecentEventCount)
public:
    explicit RCTQLineEdit(WEXABridge *bridge);
    ~RCTQLineEdit() override;

    QString editTextJS() const { return text(); }
    void setEditTextJS(const QString &text);
    int getMostRecentEventCount() const { return m_text.mostRecentEventCount(); }
    void setMostRecentEventCount(int count) { m_text.setMostRecentEventCount(count); }

private:
    QPointer<WEXABridge> m_bridge;
    VoControlledValue m_text;
};

#endif // RCTQLINEEDIT_H
