/*
 * Turns the calls of an element tree into painting, where order matters: transforms, fills and
 * strokes change the state that later outlines are drawn with. An outline goes to one of three
 * places: the united path kept for a later trim, the clip gathered for the next layer, or straight
 * to the painter. A repeater draws nothing itself but leaves a record that later shapes and images
 * loop over. saveState() and restoreState() bracket this state per group, except for the clip,
 * which has to pass from one layer to the next.
 */
#include "content/lottie/lottierasterrenderer.h"
#include "content/lottie/bmlayer.h"

#include <QtGui/QPainter>
#include <QtGui/QPaintDevice>
#include <QtCore/QtMath>

Q_LOGGING_CATEGORY(lcLottieQtBodymovinRender, "qt.lottieqt.bodymovin.render", QtWarningMsg)

namespace {
QString parentName(const BMBase &element) { return element.parent() ? element.parent()->name() : QString(); }
} // namespace

LottieRasterRenderer::LottieRasterRenderer(QPainter *painter)
    : m_painter(painter)
{
    // A new QPainter has a thin black pen, which would outline filled shapes that have no stroke
    // of their own.
    m_painter->setPen(Qt::NoPen);
}

LottieRasterRenderer::~LottieRasterRenderer() = default;

// Each call needs its matching restoreState(), as the painter's own stack and the ones here must
// stay at the same depth. Fill effect and repeater stay in force inside the new level, while the
// united path starts empty so that a trim sees the outlines of its own group.
void LottieRasterRenderer::saveState()
{
    qCDebug(lcLottieQtBodymovinRender) << "Save painter state";
    m_painter->save();
    saveTrimmingState();
    m_pathStack.push(m_unitedPath);
    m_fillEffectStack.push(m_fillEffect);
    m_repeatStack.push(m_repeat);
    m_unitedPath = QPainterPath();
}

// Outlines gathered since the matching saveState() are dropped and the outer group's come back; a
// fill effect or repeater set in between ends here.
void LottieRasterRenderer::restoreState()
{
    qCDebug(lcLottieQtBodymovinRender) << "Restore painter state";
    m_painter->restore();
    restoreTrimmingState();
    // Pops only what a saveState pushed.
    if (!m_pathStack.isEmpty())
        m_unitedPath = m_pathStack.pop();
    if (!m_fillEffectStack.isEmpty())
        m_fillEffect = m_fillEffectStack.pop();
    if (!m_repeatStack.isEmpty())
        m_repeat = m_repeatStack.pop();
}

void LottieRasterRenderer::render(const BMLayer &layer)
{
    qCDebug(lcLottieQtBodymovinRender) << "Layer:" << layer.name() << "clip layer" << layer.isClippedLayer();
    if (layer.isMaskLayer()) {
        // The matte source's outlines gather into the clip of the next layer.
        m_buildingClip = true;
        m_clipPending = true;
        // Starting empty means that of two matte sources in a row the later one counts.
        m_clipPath = QPainterPath();
        return;
    }
    // Every other layer ends the gathering; the layer after a matte source
    // takes its clip, even an empty one (an alpha matte of nothing hides all).
    m_buildingClip = false;
    if (!m_clipPending)
        return;
    m_clipPending = false;
    QPainterPath clip;
    const QPaintDevice *device = m_painter->device();
    switch (layer.clipMode()) {
    case 0:
        // No matte of its own: drawn as it is.
        m_clipPath = QPainterPath();
        return;
    case 1:
        clip = m_clipPath;
        break;
    // Inverted matte: on a 200 by 100 device, a matte covering x from 0 to 100 leaves the clip
    // from 100 to 200.
    case 2: {
        QPainterPath all;
        all.addRect(0, 0, device ? device->width() : 0, device ? device->height() : 0);
        clip = all - m_clipPath;
        break;
    }
    default:
        break; // luma mattes are not drawn: the layer shows nothing
    }
    // The clip was gathered in device coordinates: it is set with the
    // identity as world transform, whatever scale the painter has.
    const QTransform world = m_painter->worldTransform();
    m_painter->setWorldTransform(QTransform());
    // Replaces any clip set before and lasts until the painter state is restored.
    m_painter->setClipPath(clip, Qt::ReplaceClip);
    m_painter->setWorldTransform(world);
    m_clipPath = QPainterPath();
}

// Draws or gathers an outline once per copy; without a repeater the count is 1. The outer save and
// restore keep the copies' transform and opacity away from the next item.
void LottieRasterRenderer::renderShape(const QPainterPath &path, bool repeated)
{
    m_painter->save();
    beginCopies();
    for (int i = 0; i < m_repeat.count; ++i) {
        if (repeated)
            applyRepeaterTransform(i);
        if (trimmingState() == Individual) {
            // Shapes may each have a different transform, so outlines are mapped to device
            // coordinates before they are joined. The newest goes in front of the earlier ones,
            // which sets the order in which a trim runs along them.
            QPainterPath mapped = m_painter->transform().map(path);
            mapped.addPath(m_unitedPath);
            m_unitedPath = mapped;
        } else if (m_buildingClip) {
            QPainterPath mapped = m_painter->transform().map(path);
            mapped.addPath(m_clipPath);
            m_clipPath = mapped;
        } else {
            m_painter->drawPath(path);
        }
    }
    m_painter->restore();
}

void LottieRasterRenderer::render(const BMRect &rect)
{
    qCDebug(lcLottieQtBodymovinRender) << rect.name() << rect.position() << rect.size();
    // The path is all that is drawn; position and size are read for the log.
    renderShape(rect.path(), true);
}

void LottieRasterRenderer::render(const BMEllipse &ellipse)
{
    qCDebug(lcLottieQtBodymovinRender) << "Ellipse:" << ellipse.name() << ellipse.position() << ellipse.size();
    renderShape(ellipse.path(), true);
}

void LottieRasterRenderer::render(const BMRound &round)
{
    qCDebug(lcLottieQtBodymovinRender) << "Round:" << round.name() << round.position() << round.radius();
    renderShape(round.path(), false);
}

void LottieRasterRenderer::render(const BMFreeFormShape &shape)
{
    qCDebug(lcLottieQtBodymovinRender) << "Render shape:" << shape.name() << "of" << parentName(shape);
    renderShape(shape.path(), true);
}

void LottieRasterRenderer::render(const BMFill &fill)
{
    qCDebug(lcLottieQtBodymovinRender) << "Fill:" << fill.name() << fill.color();
    // A fill effect overrides the colours of the elements under it, so fills, gradients and
    // strokes are ignored while one is in force.
    if (!m_fillEffect)
        m_painter->setBrush(QBrush(fill.color(), Qt::SolidPattern));
}

void LottieRasterRenderer::render(const BMGFill &gradient)
{
    qCDebug(lcLottieQtBodymovinRender) << "Gradient:" << gradient.name() << gradient.value();
    if (m_fillEffect)
        return;
    // The brush copies the gradient. Without one the earlier brush stays in place.
    if (gradient.value())
        m_painter->setBrush(QBrush(*gradient.value()));
    else
        qCWarning(lcLottieQtBodymovinRender) << "Gradient:" << gradient.name() << "Cannot draw gradient fill";
}

void LottieRasterRenderer::render(const BMStroke &stroke)
{
    qCDebug(lcLottieQtBodymovinRender) << "Stroke:" << stroke.name() << stroke.pen() << stroke.pen().miterLimit();
    if (!m_fillEffect)
        m_painter->setPen(stroke.pen());
}

void LottieRasterRenderer::render(const BMFillEffect &effect)
{
    qCDebug(lcLottieQtBodymovinRender) << "Fill:" << effect.name() << effect.color();
    // Points into the element tree and is not owned, so the tree must outlive the painting.
    m_fillEffect = &effect;
    m_painter->setBrush(QBrush(effect.color(), Qt::SolidPattern));
    // Opacities multiply down the tree: 0.5 inside 0.5 gives 0.25.
    m_painter->setOpacity(m_painter->opacity() * effect.opacity());
}

void LottieRasterRenderer::render(const BMBasicTransform &transform)
{
    QTransform t = m_painter->transform();
    // Composed onto the painter's present transform, so it includes the groups outside and the
    // widget's scale.
    applyBMTransform(&t, transform, false);
    m_painter->setTransform(t);
    m_painter->setOpacity(m_painter->opacity() * transform.opacity());
    qCDebug(lcLottieQtBodymovinRender) << transform.name() << m_painter->transform() << "opacity:" << m_painter->opacity();
}

void LottieRasterRenderer::render(const BMShapeTransform &transform)
{
    qCDebug(lcLottieQtBodymovinRender) << "Shape transform:" << transform.name() << "of" << parentName(transform);
    QTransform t = m_painter->transform();
    applyBMTransform(&t, transform, true);
    m_painter->setTransform(t);
    m_painter->setOpacity(m_painter->opacity() * transform.opacity());
    qCDebug(lcLottieQtBodymovinRender) << transform.name() << m_painter->transform() << "opacity:" << m_painter->opacity();
}

void LottieRasterRenderer::render(const BMTrimPath &trim)
{
    m_painter->save();
    beginCopies();
    for (int i = 0; i < m_repeat.count; ++i) {
        qCDebug(lcLottieQtBodymovinRender) << "Render shape:" << trim.name() << "of" << parentName(trim);
        applyRepeaterTransform(i);
        // Simultaneous trims are not drawn here, and a united path of no length leaves nothing to
        // trim.
        if (!trim.simultaneous() && !qFuzzyIsNull(m_unitedPath.length())) {
            qCDebug(lcLottieQtBodymovinRender) << "Render trim path in the GUI thread";
            const QPainterPath trimmed = trim.trim(m_unitedPath);
            // The united path is already in device coordinates. Under the old transform it would
            // be scaled twice: at a scale of 0.5, x = 100 was gathered as 50 and would be drawn at
            // 25.
            m_painter->setTransform(QTransform());
            m_painter->drawPath(trimmed);
        }
    }
    m_painter->restore();
}

void LottieRasterRenderer::render(const BMImage &image)
{
    m_painter->save();
    beginCopies();
    for (int i = 0; i < m_repeat.count; ++i) {
        qCDebug(lcLottieQtBodymovinRender) << "Image" << image.name();
        applyRepeaterTransform(i);
        // The corner is cut to whole units towards zero, so 10.7 becomes 10, before the painter's
        // transform applies.
        const QPointF at = image.topLeft();
        // Stretched to its size as it is drawn: only painted pixels cost.
        m_painter->drawImage(QRect(QPoint(int(at.x()), int(at.y())), image.size()), image.image());
    }
    m_painter->restore();
}

void LottieRasterRenderer::render(const BMRepeater &repeater)
{
    qCDebug(lcLottieQtBodymovinRender) << "Repeater:" << repeater.name() << "count:" << repeater.copies();
    // Nested groups inherit the repeater in force, so one met inside them is ignored and the outer
    // one goes on.
    if (m_repeat.transform) {
        qCWarning(lcLottieQtBodymovinRender) << "Only one Repeater can be active at a time!";
        return;
    }
    m_repeat.count = repeater.copies();
    m_repeat.offset = repeater.offset();
    m_repeat.transform = &repeater.transform();
    // Taken now, because groups nested after this point change the painter's transform, while
    // copies are spaced in the repeater's own group.
    m_repeat.base = m_painter->transform();
    m_repeat.baseInverse = m_repeat.base.inverted(&m_repeat.invertible);
}

// Call it after saving the painter and before the loop: each copy is computed from this state, not
// from the copy before it.
void LottieRasterRenderer::beginCopies()
{
    m_copyTransform = m_painter->transform();
    m_copyOpacity = m_painter->opacity();
}

void LottieRasterRenderer::applyRepeaterTransform(int instance)
{
    // Without a repeater the painter is left alone and the single pass draws the item as it
    // stands.
    if (!m_repeat.transform)
        return;
    const BMRepeaterTransform *r = m_repeat.transform;
    // Each copy's own opacity (a running product of the per-copy factors
    // would stay 0 after a copy of opacity 0).
    m_painter->setOpacity(m_copyOpacity * r->copyOpacity(instance));
    // Copy n (its number plus the repeater's offset) is scaled and turned n
    // times about the anchor and moved n times by the position, in the
    // coordinates of the repeater's group.
    const qreal n = instance + m_repeat.offset;
    const QPointF scale = r->scale();
    // A negative factor has no real power for a fractional exponent, so n is rounded there: -1
    // with n = 1.5 uses 2 and gives 1. A positive 0.5 with n = 2 gives 0.25.
    const auto power = [n](qreal factor) {
        return factor > 0 ? qPow(factor, n) : qPow(factor, qRound(n));
    };
    // QTransform puts each new step in front, so the last call acts on a point first. With the
    // anchor at 0, position (10, 0), scale 0.5, no rotation and n = 2, the point (8, 0) shrinks to
    // 2 and moves by 20 to 22.
    QTransform copy;
    copy.translate(r->position().x() * n, r->position().y() * n);
    copy.translate(r->anchorPoint().x(), r->anchorPoint().y());
    copy.rotate(r->rotation() * n);
    copy.scale(power(scale.x()), power(scale.y()));
    copy.translate(-r->anchorPoint().x(), -r->anchorPoint().y());
    // Read from left to right: the point goes to the device, back into the repeater's group,
    // through the copy step and out again. A base that cannot be inverted has no way back, so the
    // copy step is applied in the item's own coordinates.
    if (m_repeat.invertible)
        m_painter->setTransform(m_copyTransform * m_repeat.baseInverse * copy * m_repeat.base);
    else
        m_painter->setTransform(copy * m_copyTransform);
}

// The steps are written in the reverse of the order in which a point meets them. With anchor (50,
// 50), scale 2 and position (100, 100), the point (60, 50) becomes (10, 0), then (20, 0), then
// (120, 100); the anchor itself lands on the position.
void applyBMTransform(QTransform *transform, const BMBasicTransform &element, bool shapeTransform)
{
    const QPointF position = element.position();
    transform->translate(position.x(), position.y());
    if (qAbs(element.rotation()) > 1e-12)
        transform->rotate(element.rotation());
    if (shapeTransform) {
        // The cast is unchecked: shapeTransform may be true only when element really is a
        // BMShapeTransform.
        const auto &shape = static_cast<const BMShapeTransform &>(element);
        if (qAbs(shape.skew()) > 1e-12) {
            const qreal x = shape.shearX(), y = shape.shearY(), a = shape.shearAngle();
            // The middle matrix shears along x and the outer two turn the axis of the shear. With
            // x = 1 and y = 0 they do nothing, and a = 0.5 moves (0, 10) to (5, 10).
            const QTransform skew = QTransform(x, y, -y, x, 0, 0) * QTransform(1, 0, a, 1, 0, 0)
                                    * QTransform(x, -y, y, x, 0, 0);
            *transform = skew * *transform;
        }
    }
    const QPointF scale = element.scale();
    transform->scale(scale.x(), scale.y());
    transform->translate(-element.anchorPoint().x(), -element.anchorPoint().y());
}
