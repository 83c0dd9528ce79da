#ifndef RCTQROUNDPROGRESSBAR_H
#define RCTQROUNDPROGRESSBAR_H

#include "voguiglobal.h"
#include "controls/roundprogressbar.h"
#include "core/kit/voguikit.h"

#include <wexaview.h>

#include <QtCore/QPointer>

class WEXABridge;

// A script's round progress bar. Its value is a controlled value applied
// with the widget's signals blocked; the widget has no user input, so
// onValueChanged is bound but never sent in practice. The value is not
// clamped to the range.
// Made by RCTQRoundProgressBarManager and owned by the runtime; GUI thread.
class RCTQRoundProgressBar : public RoundProgressBar, public VoControlView
{
    Q_OBJECT
    Q_PROPERTY(int minimum READ minimum WRITE setMinimum)
    Q_PROPERTY(int maximum READ maximum WRITE setMaximum)
    Q_PROPERTY(int outterWidth READ outterBarWidth WRITE setOutterBarWidth)
    Q_PROPERTY(int innerWidth READ innerBarWidth WRITE setInnerBarWidth)
    Q_PROPERTY(int textStyle READ textStyle WRITE setTextStyle)
    Q_PROPERTY(QColor outterColor READ outterColor WRITE setOutterColor)
    Q_PROPERTY(QColor innerColor READ innerStartColor WRITE setInnerStartColor)
    Q_PROPERTY(QColor textColor READ defaultTextColor WRITE setDefaultTextColor)
    Q_PROPERTY(QColor fillColor READ fillColor WRITE setFillColor)
    Q_PROPERTY(QString text READ text WRITE setText)
    Q_PROPERTY(bool textVisible READ isTextVisible WRITE setTextVisible)
    Q_PROPERTY(int mostRecentEventCount READ getMostRecentEventCount WRITE setMostRecentEventCount)
    Q_PROPERTY(int valueJS READ value WRITE setValueJS)
public:
    explicit RCTQRoundProgressBar(WEXABridge *bridge);
    ~RCTQRoundProgressBar() override;

    // The arc's start colour; the gradient's end colour stays as it is.
    void setInnerStartColor(const QColor &color) { setInnerColor(color); }
    bool isTextVisible() const { return controlFlags() & ShowText; }
    void setTextVisible(bool visible);
    void setValueJS(int value);
    int getMostRecentEventCount() const { return m_value.mostRecentEventCount(); }
    void setMostRecentEventCount(int count) { m_value.setMostRecentEventCount(count); }

private:
    QPointer<WEXABridge> m_bridge;
    VoControlledValue m_value;
};

#endif // RCTQROUNDPROGRESSBAR_H
