// The library's helpers for other programs: the parking widget and popup
// placement. The module entry itself is gui/voguientry.cpp.
#include "core/voguientry.h"
#include "core/kit/voguikit.h"
#include "core/voguientry_p.h"

#include <wexautils.h>

#include <QtCore/QPointer>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

QWidget *vogui_get_dummy_widget()
{
    static QPointer<QWidget> dummy;
    if (dummy.isNull())
        dummy = new QWidget(nullptr, Qt::WindowFlags());
    return dummy.data();
}

namespace {

// A rectangle from outside (script geometry, a caller's QRect) inside the
// range of widget geometry, so that the sums below cannot overflow. Its
// width is read from its edges as a wide number.
QRect clampedRect(const QRect &r)
{
    return QRect(wexa_clamp_coord(r.left()), wexa_clamp_coord(r.top()),
                 wexa_clamp_coord(double(r.right()) - r.left() + 1), wexa_clamp_coord(double(r.bottom()) - r.top() + 1));
}

} // namespace

QPoint vogui_place_popup(const QRect &areaIn, const QRect &popupIn, const QRect &skipIn)
{
    const QRect area = clampedRect(areaIn);
    const QRect popup = clampedRect(popupIn);
    const QRect skip = clampedRect(skipIn);
    const int w = popup.width();
    const int h = popup.height();
    const int al = area.left();
    const int at = area.top();
    const int ar = area.left() + area.width();  // first column outside the area
    const int ab = area.top() + area.height();  // first row outside the area
    auto meets = [&](int x, int y) { return QRect(x, y, w, h).intersects(skip); };

    // Horizontal: off the skip rectangle, then into the area.
    int x = popup.x();
    if (meets(x, popup.y()))
        x = skip.x() + skip.width();
    if (x < al) {
        x = al;
        if (meets(x, popup.y()))
            x = skip.x() + skip.width();
    } else if (x + w > ar) {
        x = ar - w;
        if (meets(x, popup.y()))
            x = skip.x() - w;
    }

    // Vertical: into the area, then off the skip rectangle.
    int y = popup.y();
    if (y < at) {
        y = at;
        if (meets(x, y))
            y = skip.y() + skip.height();
    } else if (y + h > ab) {
        y = ab - h;
        if (meets(x, y))
            y = skip.y() - h;
    }

    // Final clamp. The far edge first, so that a popup larger than the area
    // always keeps its left and top edges inside it.
    if (x + w > ar)
        x = ar - w;
    if (x < al)
        x = al;
    if (y + h > ab)
        y = ab - h;
    if (y < at)
        y = at;
    return QPoint(x, y);
}

QPoint vogui_calc_popup_pos(QWidget *widget, const QRect &popup, const QRect &skip)
{
    QScreen *screen = ZUDGetWidgetScreen(widget);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return popup.topLeft();
    return vogui_place_popup(screen->availableGeometry(), popup, skip);
}
