/*
 * Builds the items of a shape layer from JSON and computes, for each frame, the outlines and
 * paints that the renderer draws. BMShapeItems::constructList() fills a layer's children through
 * construct(), which picks a class by "ty". An outline class evaluates its own properties first
 * and then calls BMShape::update(), which runs buildPath() and applies a simultaneous trim. Paint
 * classes turn their properties into a colour, gradient or pen. Trims and corner rounding are
 * found through the parent, so items depend on their place in the tree.
 */
#include "content/lottie/bmshapes.h"
#include "content/lottie/lottierenderer.h"

#include <QtCore/QJsonArray>
#include <QtCore/QtMath>

namespace {

// Groups nested deeper than this are not read; the JSON reader bounds the
// document's depth already, this keeps the walk's recursion bounded too.
constexpr int MaxGroupDepth = 64;

// Opacity is expected as 0 to 1 and multiplies the alpha. Missing colour channels count as 0 and a
// missing alpha as 1: [1, 0, 0] at opacity 0.5 is half-transparent red.
QColor colorOf(const QVector<qreal> &rgba, qreal opacity)
{
    const auto channel = [&rgba](int i, qreal fallback) {
        return i < rgba.size() ? qBound<qreal>(0, rgba.at(i), 1) : fallback;
    };
    return QColor::fromRgbF(channel(0, 0), channel(1, 0), channel(2, 0),
                            channel(3, 1) * qBound<qreal>(0, opacity, 1));
}

} // namespace

// ---- factory ------------------------------------------------------------------------

BMBase *BMShapeItems::construct(const QJsonObject &json, int depth)
{
    const QString ty = json.value(QLatin1String("ty")).toString();
    // A layer starts its list at depth 0. A group met at depth 64 gives null and is left out
    // together with its contents.
    if (ty == QLatin1String("gr"))
        return depth < MaxGroupDepth ? new BMGroup(json, depth + 1) : nullptr;
    if (ty == QLatin1String("rc"))
        return new BMRect(json);
    if (ty == QLatin1String("el"))
        return new BMEllipse(json);
    if (ty == QLatin1String("sh"))
        return new BMFreeFormShape(json);
    if (ty == QLatin1String("rd"))
        return new BMRound(json);
    if (ty == QLatin1String("fl"))
        return new BMFill(json);
    if (ty == QLatin1String("gf"))
        return new BMGFill(json);
    if (ty == QLatin1String("st"))
        return new BMStroke(json);
    if (ty == QLatin1String("tr"))
        return new BMShapeTransform(json);
    if (ty == QLatin1String("tm"))
        return new BMTrimPath(json);
    if (ty == QLatin1String("rp"))
        return new BMRepeater(json);
    return nullptr;
}

// Prepending turns the order round: items a, b, c become the children c, b, a. Items of an unknown
// type are skipped.
void BMShapeItems::constructList(BMBase *parent, const QJsonArray &items, int depth)
{
    for (const QJsonValue &item : items) {
        if (BMBase *element = construct(item.toObject(), depth))
            parent->prependChild(element);
    }
}

// ---- outlines -------------------------------------------------------------------------

void BMShape::update(qreal frame)
{
    Q_UNUSED(frame);
    // Each update starts from an empty path, as buildPath() only adds to it.
    m_path = QPainterPath();
    buildPath();
    // The fill rule is set after buildPath() because that may replace the whole path, as
    // BMFreeFormShape does when reversed. The trim below returns a new path too, hence the second
    // call.
    m_path.setFillRule(Qt::WindingFill);
    const BMTrimPath *trim = appliedTrim();
    if (trim && trim->simultaneous()) {
        m_path = trim->trim(m_path);
        m_path.setFillRule(Qt::WindingFill);
    }
}

// The search goes upwards from the direct parent and stops at the first trim, so the trim of an
// inner group takes precedence over one further out.
const BMTrimPath *BMShape::appliedTrim() const
{
    for (const BMBase *p = parent(); p; p = p->parent()) {
        if (const BMTrimPath *trim = BMGroup::findTrim(*p))
            return trim;
    }
    return nullptr;
}

BMRect::BMRect(const QJsonObject &json)
{
    readBase(json);
    m_position.construct(json.value(QLatin1String("p")));
    m_size.construct(json.value(QLatin1String("s")));
    m_roundness.construct(json.value(QLatin1String("r")));
    m_reversed = json.value(QLatin1String("d")).toInt() == 3;
}

// The properties must hold this frame's values before BMShape::update() runs, because it calls
// buildPath(), which reads them. The ellipse and free-form classes keep the same order.
void BMRect::update(qreal frame)
{
    m_position.update(frame);
    m_size.update(frame);
    m_roundness.update(frame);
    BMShape::update(frame);
}

void BMRect::buildPath()
{
    const QSizeF s = size();
    const QRectF r(position() - QPointF(s.width() / 2, s.height() / 2), s);
    // The radius is capped at half the shorter side: 30 on a 100 x 40 rectangle becomes 20.
    qreal radius = qMin(roundness(), qMin(qAbs(s.width()), qAbs(s.height())) / 2);
    if (radius <= 0) {
        // A rounding item in the same group counts only when the rectangle has no radius of its
        // own. With several of them the last child wins. The radius is read as it stands at this
        // moment, so the sibling must have been evaluated for the frame beforehand.
        for (const BMBase *sibling : parent() ? parent()->children() : QList<BMBase *>()) {
            if (const auto *round = dynamic_cast<const BMRound *>(sibling))
                radius = qMin(round->radius(), qMin(qAbs(s.width()), qAbs(s.height())) / 2);
        }
    }
    if (radius > 0) {
        m_path.addRoundedRect(r, radius, radius);
        return;
    }
    // The format's outline starts at the top right corner and runs clockwise.
    m_path.moveTo(r.topRight());
    // Both directions start at the same corner; start and direction decide which part of the
    // outline a trim keeps.
    if (m_reversed) {
        m_path.lineTo(r.topLeft());
        m_path.lineTo(r.bottomLeft());
        m_path.lineTo(r.bottomRight());
    } else {
        m_path.lineTo(r.bottomRight());
        m_path.lineTo(r.bottomLeft());
        m_path.lineTo(r.topLeft());
    }
    m_path.closeSubpath();
}

BMEllipse::BMEllipse(const QJsonObject &json)
{
    readBase(json);
    m_position.construct(json.value(QLatin1String("p")));
    m_size.construct(json.value(QLatin1String("s")));
    m_reversed = json.value(QLatin1String("d")).toInt() == 3;
}

void BMEllipse::update(qreal frame)
{
    m_position.update(frame);
    m_size.update(frame);
    BMShape::update(frame);
}

void BMEllipse::buildPath()
{
    const QSizeF s = size();
    const QRectF r(position() - QPointF(s.width() / 2, s.height() / 2), s);
    // From the top, clockwise (or counter-clockwise when reversed).
    m_path.arcMoveTo(r, 90);
    // Qt measures angles counter-clockwise from three o'clock, so 90 is the top and a negative
    // sweep runs clockwise. arcMoveTo() puts the start there first, which avoids a line from the
    // origin.
    m_path.arcTo(r, 90, m_reversed ? 360 : -360);
    m_path.closeSubpath();
}

BMRound::BMRound(const QJsonObject &json)
{
    readBase(json);
    m_radius.construct(json.value(QLatin1String("r")));
}

// BMRect::buildPath() takes the radius evaluated here when this item is its sibling.
void BMRound::update(qreal frame)
{
    m_radius.update(frame);
    BMShape::update(frame);
}

BMFreeFormShape::BMFreeFormShape(const QJsonObject &json)
{
    readBase(json);
    m_shape.construct(json.value(QLatin1String("ks")));
    m_reversed = json.value(QLatin1String("d")).toInt() == 3;
}

void BMFreeFormShape::update(qreal frame)
{
    m_shape.update(frame);
    BMShape::update(frame);
}

void BMFreeFormShape::buildPath()
{
    const BMBezier &b = m_shape.value();
    const int n = b.vertices.size();
    // Without vertices the path stays empty; going on would read vertex 0 and divide by zero in
    // the modulo.
    if (n == 0)
        return;
    m_path.moveTo(b.vertices.at(0));
    // A closed outline has one more segment, from the last vertex back to the first: four vertices
    // give four segments when closed and three when open.
    const int segments = b.closed ? n : n - 1;
    for (int i = 0; i < segments; ++i) {
        const int j = (i + 1) % n;
        // Tangents are offsets from their vertex, so adding the vertex gives the control points.
        // If both fall on the segment's ends, a plain line replaces the curve.
        const QPointF c1 = b.vertices.at(i) + b.outTangents.at(i);
        const QPointF c2 = b.vertices.at(j) + b.inTangents.at(j);
        if (c1 == b.vertices.at(i) && c2 == b.vertices.at(j))
            m_path.lineTo(b.vertices.at(j));
        else
            m_path.cubicTo(c1, c2, b.vertices.at(j));
    }
    if (b.closed)
        m_path.closeSubpath();
    if (m_reversed)
        m_path = m_path.toReversed();
}

void BMRect::render(LottieRenderer &renderer) const { renderer.render(*this); }
void BMEllipse::render(LottieRenderer &renderer) const { renderer.render(*this); }
void BMRound::render(LottieRenderer &renderer) const { renderer.render(*this); }
void BMFreeFormShape::render(LottieRenderer &renderer) const { renderer.render(*this); }

// ---- paints -----------------------------------------------------------------------------

BMFill::BMFill(const QJsonObject &json)
{
    readBase(json);
    m_color.construct(json.value(QLatin1String("c")));
    // Opacity is a percentage. The key is tested before it is read, because construct() would turn
    // a missing value into 0 and make the fill invisible.
    m_opacity.setValue(100);
    if (json.contains(QLatin1String("o")))
        m_opacity.construct(json.value(QLatin1String("o")));
}

void BMFill::update(qreal frame)
{
    m_color.update(frame);
    m_opacity.update(frame);
}

QColor BMFill::color() const { return colorOf(m_color.value(), opacity()); }

void BMFill::render(LottieRenderer &renderer) const { renderer.render(*this); }

BMGFill::BMGFill(const QJsonObject &json)
{
    readBase(json);
    // Type 2 makes a radial gradient in update(); other values, and a missing one, make a linear
    // one.
    m_type = json.value(QLatin1String("t")).toInt(1);
    m_start.construct(json.value(QLatin1String("s")));
    m_end.construct(json.value(QLatin1String("e")));
    const QJsonObject g = json.value(QLatin1String("g")).toObject();
    m_stopCount = qBound(0, g.value(QLatin1String("p")).toInt(), 256);
    m_stops.construct(g.value(QLatin1String("k")));
    m_opacity.setValue(100);
    if (json.contains(QLatin1String("o")))
        m_opacity.construct(json.value(QLatin1String("o")));
    m_highlightLength.construct(json.value(QLatin1String("h")));
    m_highlightAngle.construct(json.value(QLatin1String("a")));
}

void BMGFill::update(qreal frame)
{
    for (auto *p : {&m_start, &m_end})
        p->update(frame);
    for (auto *p : {&m_opacity, &m_highlightLength, &m_highlightAngle})
        p->update(frame);
    m_stops.update(frame);

    const QVector<qreal> &k = m_stops.value();
    // Each colour stop takes four numbers, so three stops need at least 12. With a shorter list
    // m_gradient keeps its earlier content, which means m_valid must be checked before it is used.
    m_valid = m_stopCount > 0 && k.size() >= m_stopCount * 4;
    if (!m_valid)
        return;
    const QPointF s = m_start.value(), e = m_end.value();
    if (m_type == 2) {
        const qreal radius = QLineF(s, e).length();
        // QLineF::angle() counts counter-clockwise while y grows downwards here, so the sign is
        // turned. For a line from (0, 0) to (0, 10) it returns 270, and -270 degrees points down
        // again.
        const qreal angle = qDegreesToRadians(QLineF(s, e).angle() * -1 + m_highlightAngle.value());
        // The highlight is a percentage of the radius. Staying below 1 keeps the focal point
        // inside the circle: start (0, 0), end (100, 0), length 50 and angle 0 put it at (50, 0).
        const qreal h = qBound<qreal>(-0.99, m_highlightLength.value() / 100.0, 0.99);
        const QPointF focal = s + QPointF(qCos(angle), qSin(angle)) * radius * h;
        m_gradient = QRadialGradient(s, radius, focal);
    } else {
        m_gradient = QLinearGradient(s, e);
    }
    // Colour stops (offset, r, g, b), then optional opacity stops (offset, a).
    const int alphaCount = (k.size() - m_stopCount * 4) / 2;
    // Opacity is interpolated between its own stops and held constant before the first and after
    // the last. With stops (0, 1) and (1, 0), offset 0.25 gives 1 + (0 - 1) * 0.25 = 0.75. Two
    // colour stops in a list of 12 numbers leave (12 - 8) / 2 = 2 opacity stops.
    const auto alphaAt = [&](qreal offset) {
        if (alphaCount <= 0)
            return qreal(1);
        const int base = m_stopCount * 4;
        for (int i = 0; i < alphaCount; ++i) {
            const qreal o = k.at(base + 2 * i);
            if (offset <= o || i == alphaCount - 1) {
                if (i == 0 || offset >= o)
                    return k.at(base + 2 * i + 1);
                const qreal o0 = k.at(base + 2 * (i - 1));
                const qreal t = o > o0 ? (offset - o0) / (o - o0) : 1;
                return BMValue::mix(k.at(base + 2 * (i - 1) + 1), k.at(base + 2 * i + 1), t);
            }
        }
        return qreal(1);
    };
    QGradientStops stops;
    for (int i = 0; i < m_stopCount; ++i) {
        // QGradient accepts positions from 0 to 1 only, so the offset is clamped before it is
        // used.
        const qreal offset = qBound<qreal>(0, k.at(4 * i), 1);
        // The stop's alpha goes in as the fourth channel, and colorOf() multiplies it by the
        // fill's opacity: 0.75 at 50 percent gives 0.375.
        const QVector<qreal> rgba{k.at(4 * i + 1), k.at(4 * i + 2), k.at(4 * i + 3), alphaAt(offset)};
        stops.append({offset, colorOf(rgba, m_opacity.value() / 100.0)});
    }
    m_gradient.setStops(stops);
}

void BMGFill::render(LottieRenderer &renderer) const { renderer.render(*this); }

BMStroke::BMStroke(const QJsonObject &json)
{
    readBase(json);
    m_color.construct(json.value(QLatin1String("c")));
    m_opacity.setValue(100);
    if (json.contains(QLatin1String("o")))
        m_opacity.construct(json.value(QLatin1String("o")));
    m_width.construct(json.value(QLatin1String("w")));
    // Cap, join and miter limit are fixed when the item is built; update() changes colour, width
    // and style. Missing or unknown numbers give round caps and joins.
    switch (json.value(QLatin1String("lc")).toInt(2)) {
    case 1: m_pen.setCapStyle(Qt::FlatCap); break;
    case 3: m_pen.setCapStyle(Qt::SquareCap); break;
    default: m_pen.setCapStyle(Qt::RoundCap); break;
    }
    switch (json.value(QLatin1String("lj")).toInt(2)) {
    case 1: m_pen.setJoinStyle(Qt::MiterJoin); break;
    case 3: m_pen.setJoinStyle(Qt::BevelJoin); break;
    default: m_pen.setJoinStyle(Qt::RoundJoin); break;
    }
    m_pen.setMiterLimit(qBound<qreal>(0, BMValue::number(json.value(QLatin1String("ml")), 4), 100));
}

// The pen lives on between updates, so both styles are set explicitly. Otherwise a width animated
// from 0 to 5 would stay at NoPen and the stroke would not come back.
void BMStroke::update(qreal frame)
{
    m_color.update(frame);
    m_opacity.update(frame);
    m_width.update(frame);
    m_pen.setColor(colorOf(m_color.value(), m_opacity.value() / 100.0));
    m_pen.setWidthF(qBound<qreal>(0, m_width.value(), 1e4));
    // A width of 0 would draw a hairline in QPainter; the format draws nothing.
    if (m_width.value() <= 0)
        m_pen.setStyle(Qt::NoPen);
    else
        m_pen.setStyle(Qt::SolidLine);
}

void BMStroke::render(LottieRenderer &renderer) const { renderer.render(*this); }
