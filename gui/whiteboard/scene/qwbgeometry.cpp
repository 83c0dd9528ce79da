/*
 * Works out the scale at which a scene is shown in a view, and the rectangles that go with it,
 * from its arguments alone. The fitting functions return 0 when the sizes give no usable scale, so
 * callers must test for it. sceneScale does, and falls back to 1.
 */
#include "whiteboard/scene/qwbgeometry.h"

#include <QtCore/QtMath>

#include <cmath>

namespace QWBGeometry {

// NaN, infinity, zero and negatives all become 0, the sign for no usable scale.
static double positiveOrZero(double value)
{
    return std::isfinite(value) && value > 0 ? qMin(value, MaxViewScale) : 0.0;
}

double boundedScaleFactor(double scale)
{
    return qBound(MinScaleFactor, scale, MaxScaleFactor);
}

QSize boundedSceneSize(const QSize &size)
{
    return QSize(qMin(size.width(), MaxSceneSide), qMin(size.height(), MaxSceneSide));
}

static double visibleCoordinate(double value)
{
    // NaN can't be ordered against the limits, so it is taken out before qBound; infinities end at
    // the limits.
    if (std::isnan(value))
        return 0.0;
    return qBound(-MaxVisibleCoordinate, value, MaxVisibleCoordinate);
}

QRect sceneRect(const QSize &hsceneSize, const QSize &vsceneSize, bool vertical,
                bool autoSceneSize, const QSize &widgetSize)
{
    if (autoSceneSize)
        return QRect(QPoint(0, 0), widgetSize);
    return QRect(QPoint(0, 0), vertical ? vsceneSize : hsceneSize);
}

double fitRatio(const QRect &scene, const QSize &viewSize, bool vertical)
{
    if (!scene.isValid() || viewSize.width() <= 0 || viewSize.height() <= 0)
        return 0.0;
    const double w = scene.width(), h = scene.height();
    if (vertical && viewSize.width() > VerticalScrollBarRoom) {
        // Share of the scene's height in view once its width fits: a 400x1000 scene in a usable
        // width of 800 is 2000 high, so a view 500 high gives 0.25.
        const double fitted = positiveOrZero(
            viewSize.height() / (h * ((viewSize.width() - VerticalScrollBarRoom) / w)));
        if (fitted > 0)
            return fitted;
    }
    return positiveOrZero(qMin(viewSize.width() / w, viewSize.height() / h));
}

double sceneScale(double scaleFactor, const QRect &scene, const QSize &viewSize, bool vertical)
{
    const double fit = fitRatio(scene, viewSize, vertical);
    if (fit <= 0)
        return 1.0;
    return qMin(qMax(scaleFactor, fit), MaxViewScale);
}

double scrollScale(const QSize &widgetSize, const QSizeF &sceneSize, bool vertical,
                   double zoom)
{
    const double w = sceneSize.width(), h = sceneSize.height();
    if (!(w > 0) || !(h > 0))
        return 0.0;
    const double W = widgetSize.width(), H = widgetSize.height();
    // A widget smaller than the margins gives a negative scale, which positiveOrZero turns into 0.
    const double s = vertical ? zoom * (W - 17) / w : qMin((W - 2) / w, (H - 2) / h) * zoom;
    return positiveOrZero(s);
}

double scaleForRect(const QRect &rect, const QSizeF &sceneSize, bool vertical, double zoom)
{
    const double w = sceneSize.width(), h = sceneSize.height();
    if (!(w > 0) || !(h > 0))
        return 0.0;
    if (vertical && rect.width() > VerticalScrollBarRoom)
        return positiveOrZero(zoom * (rect.width() - VerticalScrollBarRoom) / w);
    return positiveOrZero(qMin(rect.width() / w, rect.height() / h) * zoom);
}

QRect visibleRect(const QPointF &tl, const QPointF &br)
{
    const double left = visibleCoordinate(tl.x()), top = visibleCoordinate(tl.y());
    const double right = visibleCoordinate(br.x()), bottom = visibleCoordinate(br.y());
    // The size is rounded from the difference, not from rounded edges: 0.4 to 2.6 gives width 2,
    // not 3.
    return QRect(qRound(left), qRound(top), qRound(right - left), qRound(bottom - top));
}

QRect fitTarget(const QRect &viewportRect, const QRect &scene)
{
    // A valid viewport that lies wholly outside the scene gives an empty rectangle, not the scene.
    return viewportRect.isValid() ? viewportRect.intersected(scene) : scene;
}

} // namespace QWBGeometry
