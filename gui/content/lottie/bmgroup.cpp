// Transforms, trim paths, repeaters and groups of the shape items.
#include "content/lottie/bmshapes.h"
#include "content/lottie/lottierenderer.h"

#include <QtCore/QJsonArray>
#include <QtCore/QtMath>

#include <algorithm>
#include <array>

namespace {

// One line or cubic segment of an outline, with its length and, for a
// curve, the lengths at evenly spaced parameters (to find the parameter of
// a length along it).
struct TrimSegment
{
    // A curve is measured as 16 chords, so its length comes out at or slightly below the true one.
    // The total and the lookup in tAt() use the same measure and therefore agree.
    static constexpr int Samples = 16;
    std::array<QPointF, 4> points; // a line keeps its ends in 0 and 3
    bool curve = false;
    bool starts = false; // the first segment of a subpath
    qreal length = 0;
    std::array<qreal, Samples + 1> lengths{};

    // The cubic Bézier formula, for curves only: a line leaves points 1 and 2 at the origin, which
    // would bend the result.
    QPointF at(qreal t) const
    {
        const qreal u = 1 - t;
        return points[0] * (u * u * u) + points[1] * (3 * u * u * t) + points[2] * (3 * u * t * t) + points[3] * (t * t * t);
    }
    // Must run before tAt(), which relies on length and, for curves, on the table. lengths[0]
    // stays 0, so each entry is the distance from the segment's start.
    void measure()
    {
        if (!curve) {
            length = QLineF(points[0], points[3]).length();
            return;
        }
        QPointF previous = points[0];
        for (int i = 1; i <= Samples; ++i) {
            const QPointF next = at(qreal(i) / Samples);
            lengths[i] = lengths[i - 1] + QLineF(previous, next).length();
            previous = next;
        }
        length = lengths[Samples];
    }
    // The parameter at distance along the segment.
    qreal tAt(qreal distance) const
    {
        if (length <= 0)
            return 0;
        if (!curve)
            return qBound<qreal>(0, distance / length, 1);
        // The search skips entry 0 so that i - 1 is always valid. A distance past the last entry
        // yields index 17, which is clamped to 16.
        const auto it = std::lower_bound(lengths.begin() + 1, lengths.end(), distance);
        const int i = int(qMin<std::ptrdiff_t>(it - lengths.begin(), Samples));
        // Interpolates between two samples: with lengths 10 at index 4 and 14 at index 5, distance
        // 11 gives within 0.25 and the parameter 4.25 / 16, about 0.266.
        const qreal span = lengths[i] - lengths[i - 1];
        const qreal within = span > 0 ? (distance - lengths[i - 1]) / span : 0;
        return qBound<qreal>(0, (i - 1 + qBound<qreal>(0, within, 1)) / Samples, 1);
    }
    // The part from t0 to t1 (a line's ends in 0 and 3).
    std::array<QPointF, 4> part(qreal t0, qreal t1) const
    {
        if (!curve) {
            const QLineF line(points[0], points[3]);
            return {line.pointAt(t0), QPointF(), QPointF(), line.pointAt(t1)};
        }
        // De Casteljau: the part before t1, then of that the part after t0.
        const auto split = [](const std::array<QPointF, 4> &p, qreal t, bool keepFirst) {
            const QPointF a = p[0] + (p[1] - p[0]) * t, b = p[1] + (p[2] - p[1]) * t, c = p[2] + (p[3] - p[2]) * t;
            const QPointF d = a + (b - a) * t, e = b + (c - b) * t;
            const QPointF f = d + (e - d) * t;
            return keepFirst ? std::array<QPointF, 4>{p[0], a, d, f} : std::array<QPointF, 4>{f, e, c, p[3]};
        };
        std::array<QPointF, 4> first = t1 < 1 ? split(points, t1, true) : points;
        if (t0 <= 0)
            return first;
        // The first cut changed the parameter scale, so t0 is expressed relative to t1: for 0.25
        // to 0.5 the second cut is at 0.5 of the remaining curve.
        return split(first, t1 > 0 ? qMin<qreal>(1, t0 / t1) : 0, false);
    }
};

QVector<TrimSegment> trimSegments(const QPainterPath &path)
{
    QVector<TrimSegment> segments;
    QPointF current;
    bool starts = true;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        TrimSegment segment;
        if (e.isMoveTo()) {
            current = e;
            starts = true;
            // A move adds no segment, so gaps between subpaths do not count towards the length.
            continue;
        }
        // QPainterPath stores a cubic as three elements, the two control points and the end point,
        // hence the two extra steps.
        if (e.isCurveTo() && i + 2 < path.elementCount()) {
            segment.curve = true;
            segment.points = {current, path.elementAt(i), path.elementAt(i + 1), path.elementAt(i + 2)};
            i += 2;
        } else {
            segment.points = {current, QPointF(), QPointF(), e};
        }
        segment.starts = starts;
        starts = false;
        current = segment.points[3];
        segment.measure();
        segments.append(segment);
    }
    return segments;
}

} // namespace

// ---- transforms -------------------------------------------------------------------------

BMBasicTransform::BMBasicTransform(const QJsonObject &json)
{
    readBase(json);
    m_anchor.construct(json.value(QLatin1String("a")));
    const QJsonObject p = json.value(QLatin1String("p")).toObject();
    // With a split position, x and y are separate properties with keyframes of their own;
    // otherwise "p" itself is the property.
    m_splitPosition = p.value(QLatin1String("s")).toBool();
    if (m_splitPosition) {
        m_positionX.construct(p.value(QLatin1String("x")));
        m_positionY.construct(p.value(QLatin1String("y")));
    } else {
        m_position.construct(json.value(QLatin1String("p")));
    }
    // The defaults for scale and opacity are set first, so that a document without these members
    // shows the element at full size and fully opaque.
    m_scale.setValue(QPointF(100, 100));
    if (json.contains(QLatin1String("s")))
        m_scale.construct(json.value(QLatin1String("s")));
    // "rz" wins over "r" when both are present.
    m_rotation.construct(json.contains(QLatin1String("rz")) ? json.value(QLatin1String("rz"))
                                                            : json.value(QLatin1String("r")));
    m_opacity.setValue(100);
    if (json.contains(QLatin1String("o")))
        m_opacity.construct(json.value(QLatin1String("o")));
    m_skew.construct(json.value(QLatin1String("sk")));
    m_skewAxis.construct(json.value(QLatin1String("sa")));
}

void BMBasicTransform::update(qreal frame)
{
    for (auto *p : {&m_anchor, &m_position, &m_scale})
        p->update(frame);
    for (auto *p : {&m_positionX, &m_positionY, &m_rotation, &m_opacity, &m_skew, &m_skewAxis})
        p->update(frame);
}

QPointF BMBasicTransform::position() const
{
    return m_splitPosition ? QPointF(m_positionX.value(), m_positionY.value()) : m_position.value();
}

void BMBasicTransform::render(LottieRenderer &renderer) const { renderer.render(*this); }

BMShapeTransform::BMShapeTransform(const QJsonObject &json)
    : BMBasicTransform(json)
{
}

// The skew axis as a unit vector: an axis of 0 degrees gives (1, 0), one of 90 degrees gives (0,
// 1).
qreal BMShapeTransform::shearX() const { return qCos(qDegreesToRadians(m_skewAxis.value())); }
qreal BMShapeTransform::shearY() const { return qSin(qDegreesToRadians(m_skewAxis.value())); }
// Despite its name this is a shear factor, not an angle: a skew of 45 degrees gives -1.
qreal BMShapeTransform::shearAngle() const { return qTan(qDegreesToRadians(-m_skew.value())); }

void BMShapeTransform::render(LottieRenderer &renderer) const { renderer.render(*this); }

// ---- trim paths -------------------------------------------------------------------------

BMTrimPath::BMTrimPath(const QJsonObject &json)
{
    readBase(json);
    m_start.construct(json.value(QLatin1String("s")));
    m_end.setValue(100);
    if (json.contains(QLatin1String("e")))
        m_end.construct(json.value(QLatin1String("e")));
    m_offset.construct(json.value(QLatin1String("o")));
    // Only the value 2 selects individual trimming; a missing or other value means simultaneous.
    m_simultaneous = json.value(QLatin1String("m")).toInt(1) != 2;
}

void BMTrimPath::update(qreal frame)
{
    m_start.update(frame);
    m_end.update(frame);
    m_offset.update(frame);
}

void BMTrimPath::render(LottieRenderer &renderer) const { renderer.render(*this); }

// Treats all subpaths of the path as one continuous length and returns the kept part of it. Relies
// on update() having evaluated start, end and offset for the frame.
QPainterPath BMTrimPath::trim(const QPainterPath &path) const
{
    qreal from = qBound<qreal>(0, m_start.value() / 100.0, 1);
    qreal to = qBound<qreal>(0, m_end.value() / 100.0, 1);
    // Start and end may cross during an animation; 80 and 20 keep the same part as 20 and 80.
    if (from > to)
        qSwap(from, to);
    // A full range stays full under any offset, so the path is returned untouched before the
    // offset is looked at.
    if (to - from >= 1)
        return path;
    if (to - from <= 0)
        return QPainterPath();
    // The offset is in degrees, 360 being once around the outline. fmod keeps the sign, so -90
    // gives -0.25 and becomes 0.75; 450 gives 0.25.
    qreal shift = std::fmod(m_offset.value() / 360.0, 1.0);
    if (shift < 0)
        shift += 1;
    from += shift;
    to += shift;

    // The outline's segments, curves kept as curves: a trimmed outline made
    // of many short lines would cost far more to stroke with a wide pen.
    const QVector<TrimSegment> segments = trimSegments(path);
    qreal total = 0;
    for (const TrimSegment &segment : segments)
        total += segment.length;
    QPainterPath result;
    if (total <= 0)
        return result;
    // The kept ranges in length units; one range wraps past the end.
    QVector<QPair<qreal, qreal>> ranges;
    // After the shift both ends lie between 0 and 2. Start 25, end 75 and offset 180 give 0.75 to
    // 1.25; on a total of 200 this keeps 0 to 50 and 150 to 200.
    if (to <= 1) {
        ranges.append({from * total, to * total});
    } else if (from >= 1) {
        ranges.append({(from - 1) * total, (to - 1) * total});
    } else {
        ranges.append({0, (to - 1) * total});
        ranges.append({from * total, total});
    }
    for (const auto &range : ranges) {
        qreal walked = 0;
        // Reset for each range, so that its first piece begins with a moveTo instead of a line
        // from the previous range.
        bool drawing = false;
        for (const TrimSegment &segment : segments) {
            // Without this, a kept piece of a new subpath would be joined to the end of the one
            // before.
            if (segment.starts)
                drawing = false;
            const qreal a = walked, b = walked + segment.length;
            walked = b;
            if (segment.length <= 0 || b < range.first || a > range.second) {
                drawing = false;
                continue;
            }
            // Range limits are turned into distances within the segment: for one of length 10
            // starting at 20, the range 22 to 100 gives distances 2 and 10.
            const qreal t0 = segment.tAt(qMax<qreal>(0, range.first - a));
            const qreal t1 = segment.tAt(qMin(segment.length, range.second - a));
            const std::array<QPointF, 4> piece = segment.part(t0, t1);
            if (!drawing)
                result.moveTo(piece[0]);
            if (segment.curve)
                result.cubicTo(piece[1], piece[2], piece[3]);
            else
                result.lineTo(piece[3]);
            drawing = true;
        }
    }
    return result;
}

// ---- repeaters ----------------------------------------------------------------------------

BMRepeaterTransform::BMRepeaterTransform(const QJsonObject &json)
    : BMBasicTransform(json)
{
    m_startOpacity.setValue(100);
    if (json.contains(QLatin1String("so")))
        m_startOpacity.construct(json.value(QLatin1String("so")));
    m_endOpacity.setValue(100);
    if (json.contains(QLatin1String("eo")))
        m_endOpacity.construct(json.value(QLatin1String("eo")));
}

void BMRepeaterTransform::update(qreal frame)
{
    BMBasicTransform::update(frame);
    m_startOpacity.update(frame);
    m_endOpacity.update(frame);
}

qreal BMRepeaterTransform::copyOpacity(int instance) const
{
    // Spreads the copies evenly from start to end: three copies get t 0, 0.5 and 1. A single copy
    // takes the start opacity, which also avoids dividing by zero.
    const qreal t = m_copies > 1 ? qreal(instance) / (m_copies - 1) : 0;
    return qBound<qreal>(0, BMValue::mix(m_startOpacity.value(), m_endOpacity.value(), t) / 100.0, 1);
}

qreal BMRepeaterTransform::opacityAtInstance(int instance) const
{
    if (instance <= 0)
        return copyOpacity(0);
    // Gives the opacity relative to the preceding copy, for use on top of what that copy already
    // applied: 0.8 followed by 0.6 yields 0.75. The ratio is capped at 1, and a fully transparent
    // predecessor yields 0.
    const qreal before = copyOpacity(instance - 1);
    return before > 0 ? qMin<qreal>(1, copyOpacity(instance) / before) : 0;
}

// The transform is created even when "tr" is missing, from an empty object, so m_transform is
// never null.
BMRepeater::BMRepeater(const QJsonObject &json)
    : m_transform(new BMRepeaterTransform(json.value(QLatin1String("tr")).toObject()))
{
    readBase(json);
    m_copies.construct(json.value(QLatin1String("c")));
    m_offset.construct(json.value(QLatin1String("o")));
}

// The copy needs a transform of its own, because each repeater deletes its transform.
BMRepeater::BMRepeater(const BMRepeater &other)
    : BMBase(other)
    , m_copies(other.m_copies)
    , m_offset(other.m_offset)
    , m_transform(new BMRepeaterTransform(*other.m_transform))
{
}

BMRepeater::~BMRepeater() { delete m_transform; }

int BMRepeater::copies() const
{
    // Bounded: every copy repeats each shape of the group.
    return qBound(0, qRound(m_copies.value()), 1000);
}

void BMRepeater::update(qreal frame)
{
    m_copies.update(frame);
    m_offset.update(frame);
    // The count is passed on after m_copies was updated, so that the opacity steps match this
    // frame's number of copies. The transform is not among the children and has to be evaluated
    // explicitly.
    m_transform->setCopies(copies());
    m_transform->evaluate(frame);
}

void BMRepeater::render(LottieRenderer &renderer) const { renderer.render(*this); }

// ---- groups -------------------------------------------------------------------------------

BMGroup::BMGroup(const QJsonObject &json, int depth)
{
    readBase(json);
    BMShapeItems::constructList(this, json.value(QLatin1String("it")).toArray(), depth);
}

BMGroup::BMGroup(const BMGroup &other)
    : BMBase(other)
{
    // m_trim points into the other tree; the copy finds its own at update.
}

const BMTrimPath *BMGroup::findTrim(const BMBase &owner)
{
    for (const BMBase *child : owner.children()) {
        // The first trim path decides: if it is hidden, the group is not trimmed and later ones
        // are not considered.
        if (const auto *trim = dynamic_cast<const BMTrimPath *>(child))
            return trim->hidden() ? nullptr : trim;
    }
    return nullptr;
}

void BMGroup::update(qreal frame)
{
    // Looked up at every update, as a copied group starts without it; render() depends on this
    // having run.
    m_trim = findTrim(*this);
    updateItems(*this, frame);
}

void BMGroup::updateItems(BMBase &owner, qreal frame)
{
    // Trim paths and rounded corners are evaluated before the outlines that
    // they change.
    for (BMBase *child : qAsConst(owner.m_children)) {
        if (dynamic_cast<BMTrimPath *>(child) || dynamic_cast<BMRound *>(child))
            child->update(frame);
    }
    for (BMBase *child : qAsConst(owner.m_children)) {
        if (!dynamic_cast<BMTrimPath *>(child) && !dynamic_cast<BMRound *>(child))
            child->update(frame);
    }
}

void BMGroup::render(LottieRenderer &renderer) const
{
    // Keeps the trimming state set in renderItems(), and changes made by the items, from reaching
    // the group's siblings.
    renderer.saveState();
    renderItems(*this, m_trim, renderer);
    renderer.restoreState();
}

void BMGroup::renderItems(const BMBase &owner, const BMTrimPath *trim, LottieRenderer &renderer)
{
    // The trimming state is announced before any item is drawn, while the trim path itself is
    // skipped in the loop and rendered last, after the outlines it applies to.
    if (!trim)
        renderer.setTrimmingState(LottieRenderer::Off);
    else
        renderer.setTrimmingState(trim->simultaneous() ? LottieRenderer::Simultaneous : LottieRenderer::Individual);
    for (const BMBase *child : owner.children()) {
        if (child->hidden() || child == trim)
            continue;
        child->render(renderer);
    }
    if (trim)
        trim->render(renderer);
}
