#ifndef QWBGEOMETRY_H
#define QWBGEOMETRY_H

#include <QtCore/QPointF>
#include <QtCore/QRect>
#include <QtCore/QSize>

// The board's geometry as plain functions of its sizes: the scene rectangle
// for landscape and vertical pages, the zoom in use, the scale of scroll
// mode, the scale the script view sizes the board with, and the visible
// scene rectangle. The board widget calls them with its own values; none of
// them divides by zero or answers a scale that is not finite.

namespace QWBGeometry {

// Width the vertical-page formulas keep free for the scroll bar.
constexpr int VerticalScrollBarRoom = 15;

// Where script numbers enter: the zoom a script may ask for, and the sides
// of a scene or view size (the items' own coordinate range).
constexpr double MinScaleFactor = 0.01;
constexpr double MaxScaleFactor = 100.0;
constexpr int MaxSceneSide = 1000000;
// The largest scale of scene to viewport pixels any formula here answers:
// a scene point of the item range stays within int pixels at it.
constexpr double MaxViewScale = 1000.0;

// scale within MinScaleFactor..MaxScaleFactor (a scale that is not a
// number is the caller's to refuse).
double boundedScaleFactor(double scale);
// size with each side at most MaxSceneSide; sides below 0 (unset) stay.
QSize boundedSceneSize(const QSize &size);

// The scene rectangle the board wants: (0, 0, hsceneSize) for a landscape
// page, (0, 0, vsceneSize) for a vertical one, and the widget's size when
// autoSceneSize is on. Invalid while the chosen size is (-1, -1).
QRect sceneRect(const QSize &hsceneSize, const QSize &vsceneSize, bool vertical,
                bool autoSceneSize, const QSize &widgetSize);

// The ratio at which the scene fits viewSize, 0 when it cannot be told (an
// invalid scene rectangle, a view size that is not above 0). A vertical page
// fits its width less the scroll bar's room; a view that leaves no such
// width fits as a landscape page does.
double fitRatio(const QRect &sceneRect, const QSize &viewSize, bool vertical);

// The zoom in use: scaleFactor, never below the fit ratio; 1.0 while the
// fit ratio cannot be told.
double sceneScale(double scaleFactor, const QRect &sceneRect, const QSize &viewSize,
                  bool vertical);

// Scale of the scroll-mode transform for a widget of widgetSize showing a
// scene of sceneSize; 0 when the identity is to be kept (an empty scene, or
// a widget too small to give a positive scale).
double scrollScale(const QSize &widgetSize, const QSizeF &sceneSize, bool vertical,
                   double sceneScale);

// The scale at which the scene fills rect (times zoom); 0 for an empty
// scene or a rect that leaves no room.
double scaleForRect(const QRect &rect, const QSizeF &sceneSize, bool vertical, double zoom);

// The visible scene rectangle from the scene positions of the viewport's
// corners, each value rounded with qRound after it is brought within
// +-MaxVisibleCoordinate, so that the rectangle is always one of int.
constexpr double MaxVisibleCoordinate = 1e9;
QRect visibleRect(const QPointF &topLeft, const QPointF &bottomRight);

// What fit mode shows: viewportRect within the scene when it is valid,
// else the whole scene.
QRect fitTarget(const QRect &viewportRect, const QRect &sceneRect);

} // namespace QWBGeometry

#endif // QWBGEOMETRY_H
