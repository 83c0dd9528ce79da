// Transforms, trim paths, repeaters and groups of the shape items.
#include "content/lottie/bmshapes.h"
#include "content/lottie/lottierenderer.h"

#include <QtCore/QJsonArray>
#include <QtCore/QtMath>

// ---- transforms -------------------------------------------------------------------------

BMBasicTransform::BMBasicTransform(const QJsonObject &json)
{
    readBase(json);
    m_anchor.construct(json.value(QLatin1String("a")));
    const QJsonObject p = json.value(QLatin1String("p")).toObject();
    m_splitPosition = p.value(QLatin1String("s")).toBool();
    if (m_splitPosition) {
        m_positionX.construct(p.value(QLatin1String("x")));
        m_positionY.construct(p.value(QLatin1String("y")));
    } else {
        m_position.construct(json.value(QLatin1String("p")));
    }
    m_scale.setValue(QPointF(100, 100));
    if (json.contains(QLatin1String("s")))
        m_scale.construct(json.value(QLatin1String("s")));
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

qreal BMShapeTransform::shearX() const { return qCos(qDegreesToRadians(m_skewAxis.value())); }
qreal BMShapeTransform::shearY() const { return qSin(qDegreesToRadians(m_skewAxis.value())); }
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
    m_simultaneous = json.value(QLatin1String("m")).toInt(1) != 2;
}

void BMTrimPath::update(qreal frame)
{
    m_start.update(frame);
    m_end.update(frame);
    m_offset.update(frame);
}

void BMTrimPath::render(LottieRenderer &renderer) const { renderer.render(*this); }

QPainterPath BMTrimPath::trim(const QPainterPath &path) const
{
    qreal from = qBound<qreal>(0, m_start.value() / 100.0, 1);
    qreal to = qBound<qreal>(0, m_end.value() / 100.0, 1);
    if (from > to)
        qSwap(from, to);
    if (to - from >= 1)
        return path;
    if (to - from <= 0)
        return QPainterPath();
    qreal shift = std::fmod(m_offset.value() / 360.0, 1.0);
    if (shift < 0)
        shift += 1;
    from += shift;
    to += shift;

    const QList<QPolygonF> polygons = path.toSubpathPolygons();
    qreal total = 0;
    for (const QPolygonF &polygon : polygons) {
        for (int i = 1; i < polygon.size(); ++i)
            total += QLineF(polygon.at(i - 1), polygon.at(i)).length();
    }
    QPainterPath result;
    if (total <= 0)
        return result;
    // The kept ranges in length units; one range wraps past the end.
    QVector<QPair<qreal, qreal>> ranges;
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
        for (const QPolygonF &polygon : polygons) {
            bool drawing = false;
            for (int i = 1; i < polygon.size(); ++i) {
                const QLineF segment(polygon.at(i - 1), polygon.at(i));
                const qreal length = segment.length();
                const qreal a = walked, b = walked + length;
                walked = b;
                if (length <= 0 || b < range.first || a > range.second) {
                    drawing = false;
                    continue;
                }
                const QPointF p0 = segment.pointAt(qMax<qreal>(0, (range.first - a) / length));
                const QPointF p1 = segment.pointAt(qMin<qreal>(1, (range.second - a) / length));
                if (!drawing)
                    result.moveTo(p0);
                result.lineTo(p1);
                drawing = true;
            }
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
    const qreal t = m_copies > 1 ? qreal(instance) / (m_copies - 1) : 0;
    return qBound<qreal>(0, BMValue::mix(m_startOpacity.value(), m_endOpacity.value(), t) / 100.0, 1);
}

qreal BMRepeaterTransform::opacityAtInstance(int instance) const
{
    if (instance <= 0)
        return copyOpacity(0);
    const qreal before = copyOpacity(instance - 1);
    return before > 0 ? qMin<qreal>(1, copyOpacity(instance) / before) : 0;
}

BMRepeater::BMRepeater(const QJsonObject &json)
    : m_transform(new BMRepeaterTransform(json.value(QLatin1String("tr")).toObject()))
{
    readBase(json);
    m_copies.construct(json.value(QLatin1String("c")));
    m_offset.construct(json.value(QLatin1String("o")));
}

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
        if (const auto *trim = dynamic_cast<const BMTrimPath *>(child))
            return trim->hidden() ? nullptr : trim;
    }
    return nullptr;
}

void BMGroup::update(qreal frame)
{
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
    renderer.saveState();
    renderItems(*this, m_trim, renderer);
    renderer.restoreState();
}

void BMGroup::renderItems(const BMBase &owner, const BMTrimPath *trim, LottieRenderer &renderer)
{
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
