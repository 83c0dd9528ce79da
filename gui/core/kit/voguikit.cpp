/*
 * Holds back a control's signals while its creation props go in, and paints widget backgrounds and
 * bounds widget sizes. reactCreated() blocks the signals and the first didSetProps() after it
 * restores them.
 */
#include "core/kit/voguikit.h"

#include <wexautils.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QWidget>

void voPaintWidgetBackground(QWidget *widget, QPainter *painter)
{
    if (!widget)
        return;
    QStyleOption option;
    option.initFrom(widget);
    if (painter) {
        widget->style()->drawPrimitive(QStyle::PE_Widget, &option, painter, widget);
        return;
    }
    QPainter own(widget);
    widget->style()->drawPrimitive(QStyle::PE_Widget, &option, &own, widget);
}

VoControlView::VoControlView(const char *viewName, QWidget *widget, int flags)
    : WEXAView(viewName, widget, flags)
{
}

VoControlView::~VoControlView() = default;

void VoControlView::reactCreated()
{
    WEXAView::reactCreated();
    QWidget *w = widget();
    if (!w)
        return;
    m_creating = true;
    // The earlier state is kept so that a widget that was already blocked stays blocked after
    // creation.
    m_wasBlocked = w->blockSignals(true);
}

void VoControlView::didSetProps(const QStringList &changedProps)
{
    WEXAView::didSetProps(changedProps);
    if (!m_creating)
        return;
    // Cleared before the hook runs, so later updates return above and leave the signals alone.
    m_creating = false;
    if (QWidget *w = widget())
        w->blockSignals(m_wasBlocked);
    creationPropsApplied();
}

void VoControlView::creationPropsApplied() {}

QSize voMaxWidgetSize()
{
    return wexa_max_view_size();
}

QSize voBoundedSize(const QSize &size)
{
    const QSize bound = voMaxWidgetSize();
    // With a bound of 7680 by 4320, a size of -5 by 9000 becomes 0 by 4320.
    return QSize(qBound(0, size.width(), bound.width()), qBound(0, size.height(), bound.height()));
}
