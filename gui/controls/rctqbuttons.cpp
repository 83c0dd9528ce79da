/*
 * Implements four button kinds that differ in their Qt base and in the style element they draw.
 * Setting an icon runs from setIconSource through the shared loadIcon to the class's own
 * completion slot, and from there to iconLoaded, which puts the picture on the button. Painting
 * fills a style option from the button's state, draws the border frame, sets the clip and only
 * then draws the control.
 */
#include "controls/rctqbuttons.h"

#include <wexabridge.h>

#include <QtWidgets/QStyleOption>
#include <QtWidgets/QStylePainter>

namespace {

// A button's paint handler: its Qt class's drawing, with the border frame
// and clip put in front of it.
void paintClipped(QWidget *button, RCTQAbstractButton *view, QStyleOptionButton *option, QStyle::ControlElement element)
{
    // The order matters: the clip affects only what is drawn after it, and it lasts until this
    // painter is destroyed. Drawing the control first would leave it unclipped and put the frame
    // on top of it.
    QStylePainter painter(button);
    ZUDDrawClipBorder(&painter, option, view);
    painter.drawControl(element, *option);
}

} // namespace

// ---- RCTQPushButton ----------------------------------------------------------------

RCTQPushButton::RCTQPushButton(WEXABridge *bridge, int flags)
    : QPushButton(nullptr)
    , RCTQAbstractButton("RCTQPushButton", this, flags)
    , m_bridge(bridge)
{
}

RCTQPushButton::~RCTQPushButton() = default;

void RCTQPushButton::setIconSource(const WEXAImageSource &source)
{
    // The completion slot is a member of this very class because loadIcon takes the button and the
    // slot with one and the same button type.
    loadIcon(m_bridge, source, this, &RCTQPushButton::imageLoaderCompletion);
}

void RCTQPushButton::paintEvent(QPaintEvent *)
{
    QStyleOptionButton option;
    // Copies text, icon and state into the option; without it the style would draw an empty
    // button.
    initStyleOption(&option);
    paintClipped(this, this, &option, QStyle::CE_PushButton);
}

// The error arguments can be ignored, because iconLoaded recognises a failed load by the missing
// image.
void RCTQPushButton::imageLoaderCompletion(int, const QString &, const QString &) { iconLoaded(); }

// ---- RCTQCheckBox ------------------------------------------------------------------

RCTQCheckBox::RCTQCheckBox(WEXABridge *bridge, int flags)
    : QCheckBox(nullptr)
    , RCTQAbstractButton("RCTQCheckBox", this, flags)
    , m_bridge(bridge)
{
}

RCTQCheckBox::~RCTQCheckBox() = default;

void RCTQCheckBox::setIconSource(const WEXAImageSource &source)
{
    loadIcon(m_bridge, source, this, &RCTQCheckBox::imageLoaderCompletion);
}

void RCTQCheckBox::paintEvent(QPaintEvent *)
{
    QStyleOptionButton option;
    // The option also carries the check state, from which the style draws the mark.
    initStyleOption(&option);
    paintClipped(this, this, &option, QStyle::CE_CheckBox);
}

void RCTQCheckBox::imageLoaderCompletion(int, const QString &, const QString &) { iconLoaded(); }

// ---- RCTQRadioButton ---------------------------------------------------------------

RCTQRadioButton::RCTQRadioButton(WEXABridge *bridge, int flags)
    : QRadioButton(nullptr)
    , RCTQAbstractButton("RCTQRadioButton", this, flags)
    , m_bridge(bridge)
{
}

RCTQRadioButton::~RCTQRadioButton() = default;

void RCTQRadioButton::setIconSource(const WEXAImageSource &source)
{
    loadIcon(m_bridge, source, this, &RCTQRadioButton::imageLoaderCompletion);
}

void RCTQRadioButton::paintEvent(QPaintEvent *)
{
    QStyleOptionButton option;
    initStyleOption(&option);
    paintClipped(this, this, &option, QStyle::CE_RadioButton);
}

void RCTQRadioButton::imageLoaderCompletion(int, const QString &, const QString &) { iconLoaded(); }

// ---- RCTQToolButton ----------------------------------------------------------------

RCTQToolButton::RCTQToolButton(WEXABridge *bridge, int flags)
    : QToolButton(nullptr)
    , RCTQAbstractButton("RCTQToolButton", this, flags)
    , m_bridge(bridge)
{
}

RCTQToolButton::~RCTQToolButton() = default;

void RCTQToolButton::setIconSource(const WEXAImageSource &source)
{
    loadIcon(m_bridge, source, this, &RCTQToolButton::imageLoaderCompletion);
}

void RCTQToolButton::paintEvent(QPaintEvent *)
{
    // A complex control: QToolButton's own drawing, clipped the same way.
    QStylePainter painter(this);
    // This option type is not a QStyleOptionButton, so paintClipped cannot take it;
    // ZUDDrawClipBorder accepts it as a plain QStyleOption.
    QStyleOptionToolButton option;
    initStyleOption(&option);
    ZUDDrawClipBorder(&painter, &option, this);
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

void RCTQToolButton::imageLoaderCompletion(int, const QString &, const QString &) { iconLoaded(); }
