#include "core/kit/voguikit.h"

#include <QtGui/QPainter>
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
