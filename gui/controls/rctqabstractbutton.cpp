#include "controls/rctqabstractbutton.h"

#include <wexaimage.h>
#include <wexautils.h>

#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>

RCTQAbstractButton::RCTQAbstractButton(const char *viewName, QAbstractButton *button, int flags)
    : VoControlView(viewName, button, flags)
    , m_button(button)
{
}

RCTQAbstractButton::~RCTQAbstractButton() = default;

bool RCTQAbstractButton::isCheckedJS() const { return m_button && m_button->isChecked(); }

void RCTQAbstractButton::setCheckedJS(bool checked)
{
    // Signals stay live: a change made here reaches the script as onToggled,
    // as a click would. A button that is not checkable ignores the value.
    m_checked.applyLive(this, [&] {
        if (m_button)
            m_button->setChecked(checked);
    });
}

void RCTQAbstractButton::setIconJS(const QVariant &icon)
{
    m_icon = icon;
    if (icon.isNull()) {
        // A load still pending sets its icon when it ends.
        if (m_button)
            m_button->setIcon(QIcon());
        return;
    }
    setIconSource(WEXAImageSource::fromVariant(icon));
}

void RCTQAbstractButton::setIconSizeJS(const QVariant &size)
{
    m_iconSize = size;
    if (m_button)
        m_button->setIconSize(wexa_variant_to_size(size));
}

void RCTQAbstractButton::iconLoaded()
{
    WEXAImage *image = m_iconHandler.takeImage();
    if (!image)
        return; // a failed load keeps the icon shown
    if (m_button)
        m_button->setIcon(QIcon(image->pixmap()));
    image->release();
}

void voDrawClipBorder(QPainter *painter, QStyleOption *option, QWidget *widget, const QPainterPath &border)
{
    if (!painter || !option || !widget || border.isEmpty())
        return;
    widget->style()->drawPrimitive(QStyle::PE_FrameGroupBox, option, painter, widget);
    painter->setClipPath(border, Qt::IntersectClip);
}

void ZUDDrawClipBorder(QPainter *painter, QStyleOption *option, WEXAView *view)
{
    QWidget *widget = view ? view->widget() : nullptr;
    if (!widget)
        return;
    const QRect rect(0, 0, widget->width(), widget->height());
    voDrawClipBorder(painter, option, widget, view->borderClip(rect, false));
}
