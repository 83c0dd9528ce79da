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

QSize voMaxWidgetSize()
{
    return wexa_max_view_size();
}

QSize voBoundedSize(const QSize &size)
{
    const QSize bound = voMaxWidgetSize();
    return QSize(qBound(0, size.width(), bound.width()), qBound(0, size.height(), bound.height()));
}
