/*
 * Creates the script's sliders and describes their props and events. createView first asks
 * sliderStyle for the style shared under the bridge, then builds the slider and puts that style on
 * it. propConfig serves a static table that pairs script names with Qt properties and signals.
 */
#include "controls/rctqslidermanager.h"
#include "controls/rctqslider.h"
#include "core/kit/voguikit.h"

#include <wexabridge.h>

RCTQSliderManager::RCTQSliderManager()
    : ViewManager("RCTQSliderManager")
{
}

RCTQSliderManager::~RCTQSliderManager() = default;

// Call this each time instead of keeping the result: the bridge can delete the style, and
// m_sliderStyle, being a QPointer, then turns null where a plain pointer would dangle.
RCTQSliderStyle *RCTQSliderManager::sliderStyle()
{
    return voSharedChild(m_sliderStyle, bridge(), [] { return new RCTQSliderStyle; });
}

WEXAView *RCTQSliderManager::createView()
{
    RCTQSliderStyle *style = sliderStyle();
    auto *slider = new RCTQSlider(bridge());
    // Without a style the slider is still returned and keeps the application's style.
    if (style)
        slider->setStyle(style); // the slider does not own it
    return slider;
}

WEXAShadowView *RCTQSliderManager::createShadowView() { return ViewManager::createSizeHintShadowView(false); }

// `value` is written through valueJS and so reaches setValueJS, while `sliderPosition` is the
// plain Qt property; with `tracking` off the two can differ during a drag. The leading 2 in the
// event strings is the marker that Qt's SIGNAL macro puts before a signal's signature.
const WEXAPropConfig *RCTQSliderManager::propConfig(const QString &key, WEXAPropTableList *list)
{
    // Built once, on first use; shared by every slider.
    static const WEXAPropTable table{
        {QStringLiteral("invertedAppearance"), voProp("bool")},
        {QStringLiteral("invertedControls"), voProp("bool")},
        {QStringLiteral("maximum"), voProp("int")},
        {QStringLiteral("minimum"), voProp("int")},
        {QStringLiteral("orientation"), voEnumProp("Qt::Orientation")},
        {QStringLiteral("pageStep"), voProp("int")},
        {QStringLiteral("singleStep"), voProp("int")},
        {QStringLiteral("sliderDown"), voProp("bool")},
        {QStringLiteral("sliderPosition"), voProp("int")},
        {QStringLiteral("tracking"), voProp("bool")},
        {QStringLiteral("value"), voNamedProp("int", "valueJS")},
        {QStringLiteral("tickInterval"), voProp("int")},
        {QStringLiteral("tickPosition"), voEnumProp("QSlider::TickPosition")},
        {QStringLiteral("onActionTriggered"), voEvent("2actionTriggered(int)")},
        {QStringLiteral("onRangeChanged"), voEvent("2rangeChanged(int, int)")},
        {QStringLiteral("onSliderMoved"), voEvent("2sliderMoved(int)", VoProp::Frequent)},
        {QStringLiteral("onSliderPressed"), voEvent("2sliderPressed()")},
        {QStringLiteral("onSliderReleased"), voEvent("2sliderReleased()")},
        {QStringLiteral("onValueChanged"), voEvent("2valueChanged(int)", VoProp::ControlledFrequent)},
        {QStringLiteral("mostRecentEventCount"), voProp("int")},
    };
    return voChainProps<ViewManager>(table, this, key, list);
}
