// The board's geometry: the scene rectangle for landscape and vertical
// pages, the zoom in use, fit and scroll mode, and the viewport reports.
#include "whiteboard/qwhiteboard.h"
#include "whiteboard/qwhiteboard_p.h"
#include "whiteboard/scene/qwbgeometry.h"
#include "whiteboard/scene/qwbscene.h"
#include "whiteboard/wbtags.h"

#include <wexalog.h>
#include <wexautils.h>

#include <QtWidgets/QScrollBar>

#include <cmath>

// Two modes share this code: fit mode scales a requested rectangle into the view, scroll mode
// applies the zoom as the transform and reads back what is visible. Setters store a bounded value,
// then updateSceneSize or updateSceneScale carries it to the scene and the view. The zoom must be
// current before the transform is built, and layoutDepth keeps scroll bar signals quiet while that
// happens.
static const int kViewportReportMs = 100;

// Derives the zoom in use from the requested factor and the page geometry, so it has to run after
// a change to any of its four inputs. Scripts hear of it only when the result differs.
void QWhiteBoardPrivate::updateScaleFactor()
{
    const double zoom = QWBGeometry::sceneScale(scaleFactor, sceneRect, viewSize, vscrollScene);
    if (zoom != sceneScale) {
        sceneScale = zoom;
        emit board->onScaleFactor(zoom);
    }
}

QSize QWhiteBoard::viewSize() const { return d->viewSize; }

void QWhiteBoard::setViewSize(const QSize &size)
{
    // The comparison uses the bounded size: two different requests that bound to the same size
    // count as no change.
    const QSize bounded = QWBGeometry::boundedSceneSize(size);
    if (bounded == d->viewSize)
        return;
    d->viewSize = bounded;
    d->updateScaleFactor();
}

QSize QWhiteBoard::hsceneSize() const { return d->hsceneSize; }

void QWhiteBoard::setHSceneSize(const QSize &size)
{
    const QSize bounded = QWBGeometry::boundedSceneSize(size);
    if (bounded == d->hsceneSize)
        return;
    d->hsceneSize = bounded;
    updateSceneSize();
    updateDraw(QGraphicsScene::AllLayers);
}

QSize QWhiteBoard::vsceneSize() const { return d->vsceneSize; }

void QWhiteBoard::setVSceneSize(const QSize &size)
{
    const QSize bounded = QWBGeometry::boundedSceneSize(size);
    if (bounded == d->vsceneSize)
        return;
    d->vsceneSize = bounded;
    updateSceneSize();
    updateDraw(QGraphicsScene::AllLayers);
}

bool QWhiteBoard::autoSceneSize() const { return d->autoSceneSize; }

void QWhiteBoard::setAutoSceneSize(bool on)
{
    d->autoSceneSize = on;
    updateSceneSize();
    updateDraw(QGraphicsScene::AllLayers);
}

bool QWhiteBoard::enableScroll() const { return d->enableScroll; }

void QWhiteBoard::setEnableScroll(bool on)
{
    if (on == d->enableScroll)
        return;
    d->enableScroll = on;
    // The stored rectangle is a request in fit mode but a measurement in scroll mode, so it can't
    // be carried across the switch.
    d->viewportRect = QRect();
    const Qt::ScrollBarPolicy policy = on ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    setVerticalScrollBarPolicy(policy);
    setHorizontalScrollBarPolicy(policy);
    // The scroll handlers test this enabled state before they report a viewport.
    verticalScrollBar()->setEnabled(on);
    horizontalScrollBar()->setEnabled(on);
}

bool QWhiteBoard::vscrollScene() const { return d->vscrollScene; }

QRect QWhiteBoard::viewportRect(bool clipped) const
{
    return clipped ? d->viewportRect.intersected(d->sceneRect) : d->viewportRect;
}

void QWhiteBoard::setViewportRect(const QRect &rect)
{
    if (rect == d->viewportRect)
        return;
    const QSize before = d->viewportRect.size();
    d->viewportRect = rect;
    const QRect target = QWBGeometry::fitTarget(rect, d->sceneRect);
    if (!target.isEmpty())
        fitInView(QRectF(target), Qt::KeepAspectRatio);
    // A pure move refits without the signal: going from 0,0 800x600 to 100,0 800x600 keeps the
    // size.
    if (rect.size() != before)
        emit sceneSizeChanged();
}

void QWhiteBoard::ensureVisibleLater(const QVariant &rect)
{
    // During a page change only the latest request is kept; an earlier one is overwritten.
    if (d->pageChanging) {
        d->pendingVisible = rect;
        return;
    }
    ensureVisible(QRectF(wexa_variant_to_rect(rect)), 0, 0);
    d->pendingVisible = QVariant();
}

double QWhiteBoard::scaleFactor() const { return d->scaleFactor; }
double QWhiteBoard::sceneScale() const { return d->sceneScale; }

void QWhiteBoard::setScaleFactor(double scale)
{
    // Written as a negated comparison so that NaN is rejected along with zero and negative values;
    // infinity needs the second test.
    if (!(scale > 0) || !std::isfinite(scale)) {
        wexa_warning(VoTag::WhiteBd, "invalid scale factor: %f", scale);
        return;
    }
    if (scale != QWBGeometry::boundedScaleFactor(scale)) {
        wexa_warning(VoTag::WhiteBd, "scale factor out of range: %f", scale);
        scale = QWBGeometry::boundedScaleFactor(scale);
    }
    if (scale == d->scaleFactor)
        return;
    d->scaleFactor = scale;
    d->updateScaleFactor();
    ++d->layoutDepth;
    updateSceneScale();
    --d->layoutDepth;
    updateDraw(QGraphicsScene::AllLayers);
    d->updateRenderCache();
    emit sceneSizeChanged();
}

double QWhiteBoard::sceneScaleForRect(const QRect &rect, bool useSceneScale) const
{
    return QWBGeometry::scaleForRect(rect, d->scene->sceneRect().size(), d->vscrollScene,
                                     useSceneScale ? d->sceneScale : 1.0);
}

void QWhiteBoard::updateSceneSize()
{
    // The orientation comes first because both the candidate rectangle and the zoom depend on it.
    d->vscrollScene = d->isCurrentPageVertical();
    const QRect candidate = QWBGeometry::sceneRect(d->hsceneSize, d->vsceneSize, d->vscrollScene,
                                                   d->autoSceneSize, size());
    if (candidate == d->sceneRect)
        return;
    ++d->layoutDepth;
    d->sceneRect = candidate;
    d->updateScaleFactor();
    const QRectF real(0, 0, candidate.width(), candidate.height());
    d->scene->setSceneRect(real);
    // Forgetting the measured rectangle makes the next measurement count as a change, even if the
    // numbers match. In fit mode it is the caller's request and stays.
    if (d->enableScroll)
        d->viewportRect = QRect();
    setSceneRect(real);
    updateSceneScale();
    --d->layoutDepth;
    emit sceneSizeChanged();
}

void QWhiteBoard::updateSceneScale()
{
    if (d->autoSceneSize)
        return;
    if (!d->enableScroll) {
        const QRect target = QWBGeometry::fitTarget(d->viewportRect, d->sceneRect);
        // Qt's fitInView does nothing for an empty rect or viewport.
        if (!target.isEmpty())
            fitInView(QRectF(target), Qt::KeepAspectRatio);
        return;
    }
    QTransform transform;
    const double s = QWBGeometry::scrollScale(size(), d->scene->sceneRect().size(),
                                              d->vscrollScene, d->sceneScale);
    // A scale that isn't positive leaves the identity transform, as a zero scale couldn't be
    // inverted for mapping to the scene.
    if (s > 0)
        transform.scale(s, s);
    // Replaces the old transform instead of multiplying into it, so repeated calls don't compound
    // the zoom.
    setTransform(transform, false);
    // Called directly because the scroll handlers stay silent while layoutDepth is raised.
    updateViewportRect(false);
}

void QWhiteBoard::updateViewportRect(bool force)
{
    if (!d->enableScroll || d->pageChanging)
        return;
    const QRect geometry = viewport()->geometry();
    const QRect rect = QWBGeometry::visibleRect(mapToScene(geometry.topLeft()),
                                                mapToScene(geometry.bottomRight()));
    if (force || rect != d->viewportRect) {
        d->viewportRect = rect;
        emit viewportChanged(d->wid, d->viewportRect, d->sceneScale);
    }
}

void QWhiteBoard::updateViewportRectLater()
{
    // A pending timer isn't restarted, so a steady stream of calls shares one timer and can't keep
    // postponing it.
    if (d->viewportTimer == 0)
        d->viewportTimer = startTimer(kViewportReportMs, Qt::CoarseTimer);
}

void QWhiteBoard::onHScrollChanged(int)
{
    if (d->layoutDepth == 0 && horizontalScrollBar()->isEnabled())
        updateViewportRect(false);
}

void QWhiteBoard::onVScrollChanged(int)
{
    if (d->layoutDepth == 0 && verticalScrollBar()->isEnabled())
        updateViewportRect(false);
}

void QWhiteBoard::updateItemRect(QRectF rect)
{
    // Qt ignores update() on a widget whose updates are disabled, so they are enabled first.
    setUpdatesEnabledNoUpdate(viewport(), true);
    viewport()->update(QRegion(mapFromScene(rect), Qt::OddEvenFill));
}
