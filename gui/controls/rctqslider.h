#ifndef RCTQSLIDER_H
#define RCTQSLIDER_H

#include "voguiglobal.h"
#include "core/kit/voguikit.h"

#include <wexaobject.h>
#include <wexaview.h>

#include <QtCore/QPointer>
#include <QtWidgets/QProxyStyle>
#include <QtWidgets/QSlider>

class WEXABridge;

// A script's slider. Its value is a controlled value applied with the
// slider's signals blocked, so that onValueChanged reports only changes that
// do not come from the script's `value`.
// Made by RCTQSliderManager and owned by the runtime; GUI thread.
class RCTQSlider : public QSlider, public VoControlView
{
    Q_OBJECT
    Q_PROPERTY(int valueJS READ getValueJS WRITE setValueJS)
    Q_PROPERTY(int mostRecentEventCount READ getMostRecentEventCount WRITE setMostRecentEventCount)
public:
    explicit RCTQSlider(WEXABridge *bridge);
    ~RCTQSlider() override;

    int getValueJS() const { return value(); }
    // Out of range, the value is clamped as QAbstractSlider does.
    void setValueJS(int value);
    int getMostRecentEventCount() const { return m_value.mostRecentEventCount(); }
    void setMostRecentEventCount(int count) { m_value.setMostRecentEventCount(count); }

private:
    QPointer<WEXABridge> m_bridge;
    VoControlledValue m_value;
};

// The style of the script's sliders, over the application's style: a press
// with the left or middle button moves the handle straight to the pressed
// point, and no button pages the slider. One object serves all the sliders of
// a bridge, whose child it is; GUI thread.
class RCTQSliderStyle : public QProxyStyle, public WEXAObject
{
    Q_OBJECT
public:
    RCTQSliderStyle();
    ~RCTQSliderStyle() override;

    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
};

#endif // RCTQSLIDER_H
