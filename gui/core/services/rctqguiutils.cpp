#include "core/services/rctqguiutils.h"

#include <wexautils.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QGraphicsDropShadowEffect>
#include <QtWidgets/QWidget>

namespace {

// The widget's size, grown to its minimum size.
QSize effectiveSize(const QWidget *widget)
{
    return widget->size().expandedTo(widget->minimumSize());
}

} // namespace

RCTQGuiUtils::RCTQGuiUtils()
    : WEXAObject("RCTQGuiUtils")
{
}

RCTQGuiUtils::~RCTQGuiUtils() = default;

void RCTQGuiUtils::moveInsideParent(QWidget *widget)
{
    QWidget *parent = widget ? widget->parentWidget() : nullptr;
    if (!parent)
        return;
    const QRect g = widget->geometry();
    const int pw = parent->width();
    const int ph = parent->height();
    int x = g.x();
    int y = g.y();
    if (x < 0)
        x = 0;
    else if (x + g.width() > pw)
        x = pw - g.width();
    if (y < 0)
        y = 0;
    else if (y + g.height() > ph)
        y = ph - g.height();
    if (x != g.x() || y != g.y())
        widget->move(x, y);
}

void RCTQGuiUtils::moveToParentCenter(QWidget *widget)
{
    QWidget *parent = widget ? widget->parentWidget() : nullptr;
    if (!parent)
        return;
    const QSize size = effectiveSize(widget);
    widget->move((parent->width() - size.width()) / 2, (parent->height() - size.height()) / 2);
}

void RCTQGuiUtils::moveToScreenCenter(QWidget *widget)
{
    if (!widget)
        return;
    QScreen *screen = ZUDGetWidgetScreen(widget);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize size = effectiveSize(widget);
    widget->move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
}

void RCTQGuiUtils::setShadow(QWidget *widget, int xOffset, int yOffset, int blurRadius)
{
    if (!widget)
        return;
    auto *effect = new QGraphicsDropShadowEffect(widget);
    effect->setOffset(QPointF(xOffset, yOffset));
    effect->setBlurRadius(qreal(blurRadius));
    widget->setGraphicsEffect(effect);
}
