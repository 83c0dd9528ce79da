/*
 * Reads JSON values into the kinds that BMProperty animates, blends two values of a kind, and
 * computes keyframe easing. BMProperty picks the read() and mix() overloads by its value type, so
 * a new kind needs both. Its update() passes linear progress through ease() and gives the result
 * to mix().
 */
#include "content/lottie/bmproperty.h"

#include <QtCore/QtMath>

namespace BMValue {

// Arrays are followed into their first element, so [[5]] reads as 5. Strings, booleans, empty
// arrays and non-finite numbers give the fallback.
qreal number(const QJsonValue &json, qreal fallback)
{
    if (json.isDouble()) {
        const qreal v = json.toDouble();
        return qIsFinite(v) ? v : fallback;
    }
    if (json.isArray() && !json.toArray().isEmpty())
        return number(json.toArray().first(), fallback);
    return fallback;
}

void read(const QJsonValue &json, qreal *out) { *out = number(json); }

void read(const QJsonValue &json, QPointF *out)
{
    const QJsonArray a = json.toArray();
    *out = QPointF(a.size() > 0 ? number(a.at(0)) : 0, a.size() > 1 ? number(a.at(1)) : 0);
}

void read(const QJsonValue &json, QVector<qreal> *out)
{
    out->clear();
    if (json.isDouble()) {
        out->append(number(json));
        return;
    }
    const QJsonArray a = json.toArray();
    out->reserve(a.size());
    // An element that is not a number becomes 0 instead of being skipped, so later elements keep
    // their index.
    for (const QJsonValue &v : a)
        out->append(number(v));
}

static QVector<QPointF> points(const QJsonValue &json)
{
    QVector<QPointF> result;
    const QJsonArray a = json.toArray();
    result.reserve(a.size());
    for (const QJsonValue &v : a) {
        QPointF p;
        read(v, &p);
        result.append(p);
    }
    return result;
}

void read(const QJsonValue &json, BMBezier *out)
{
    // Keyframes hold the outline inside a one-element array.
    QJsonObject o = json.toObject();
    if (json.isArray() && !json.toArray().isEmpty())
        o = json.toArray().first().toObject();
    out->vertices = points(o.value(QLatin1String("v")));
    out->inTangents = points(o.value(QLatin1String("i")));
    out->outTangents = points(o.value(QLatin1String("o")));
    const int n = out->vertices.size();
    // mix() and BMFreeFormShape::buildPath() index the tangents by vertex. Padding with (0, 0)
    // keeps that in range and makes a missing tangent a straight one.
    out->inTangents.resize(n);
    out->outTangents.resize(n);
    out->closed = o.value(QLatin1String("c")).toBool();
}

qreal mix(qreal a, qreal b, qreal t) { return a + (b - a) * t; }

QPointF mix(const QPointF &a, const QPointF &b, qreal t) { return a + (b - a) * t; }

QVector<qreal> mix(const QVector<qreal> &a, const QVector<qreal> &b, qreal t)
{
    // The result keeps a's length; elements that b lacks stay as they are in a.
    QVector<qreal> result = a;
    const int n = qMin(a.size(), b.size());
    for (int i = 0; i < n; ++i)
        result[i] = mix(a.at(i), b.at(i), t);
    return result;
}

BMBezier mix(const BMBezier &a, const BMBezier &b, qreal t)
{
    // Outlines with different vertex counts cannot be paired, so a is held until t reaches 1.
    if (a.vertices.size() != b.vertices.size())
        return t < 1 ? a : b;
    BMBezier result = a;
    for (int i = 0; i < a.vertices.size(); ++i) {
        result.vertices[i] = mix(a.vertices.at(i), b.vertices.at(i), t);
        result.inTangents[i] = mix(a.inTangents.at(i), b.inTangents.at(i), t);
        result.outTangents[i] = mix(a.outTangents.at(i), b.outTangents.at(i), t);
    }
    return result;
}

qreal ease(const QPointF &out, const QPointF &in, qreal t)
{
    t = qBound<qreal>(0, t, 1);
    // Only x is clamped, which keeps x(s) monotonic; y may leave 0..1, so a value can overshoot
    // its keyframes.
    const qreal x1 = qBound<qreal>(0, out.x(), 1), x2 = qBound<qreal>(0, in.x(), 1);
    const qreal y1 = out.y(), y2 = in.y();
    if (qFuzzyCompare(x1, y1) && qFuzzyCompare(x2, y2))
        return t; // linear
    const auto bez = [](qreal a, qreal b, qreal s) {
        const qreal u = 1 - s;
        return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
    };
    // x(s) is monotonic for x1, x2 in [0, 1]: bisection finds s for x = t.
    qreal lo = 0, hi = 1, s = t;
    // Forty halvings narrow s to about 1e-12. With out (0.5, 0), in (1, 1) and t = 0.6875, s
    // settles at 0.5 and the result is 0.5.
    for (int i = 0; i < 40; ++i) {
        s = (lo + hi) / 2;
        if (bez(x1, x2, s) < t)
            lo = s;
        else
            hi = s;
    }
    return bez(y1, y2, s);
}

} // namespace BMValue
