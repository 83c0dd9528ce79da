// Tiny Lottie documents written by the tests: a document, layers and shape
// items built as JSON, so that each fixture shows one element.
#ifndef LOTTIEFIXTURES_H
#define LOTTIEFIXTURES_H

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QPointF>
#include <QtCore/QSizeF>

namespace Lf {

inline QJsonValue nums(std::initializer_list<double> values)
{
    QJsonArray a;
    for (double v : values)
        a.append(v);
    return a;
}

// A static property.
inline QJsonObject k(const QJsonValue &value) { return {{"a", 0}, {"k", value}}; }
inline QJsonObject k(std::initializer_list<double> values) { return k(nums(values)); }

// An animated property from keyframes {t, s} with linear easing; hold
// makes every segment a hold.
inline QJsonObject keys(const QList<QPair<double, QJsonValue>> &frames, bool hold = false,
                        QPointF out = {0, 0}, QPointF in = {1, 1})
{
    QJsonArray a;
    const auto value = [](const QJsonValue &v) { return v.isArray() ? v : QJsonArray{v}; };
    for (int n = 0; n < frames.size(); ++n) {
        const auto &f = frames.at(n);
        QJsonObject kf{{"t", f.first}, {"s", value(f.second)}};
        if (n + 1 < frames.size())
            kf.insert("e", value(frames.at(n + 1).second));
        // The closing keyframe holds only its time and value.
        if (n + 1 < frames.size()) {
            kf.insert("o", QJsonObject{{"x", out.x()}, {"y", out.y()}});
            kf.insert("i", QJsonObject{{"x", in.x()}, {"y", in.y()}});
            if (hold)
                kf.insert("h", 1);
        }
        a.append(kf);
    }
    return {{"a", 1}, {"k", a}};
}

inline QJsonObject transform(QJsonObject extra = {})
{
    QJsonObject t{{"a", k({0, 0})}, {"p", k({0, 0})}, {"s", k({100, 100})}, {"r", k(0)}, {"o", k(100)}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        t.insert(it.key(), it.value());
    return t;
}

inline QJsonObject rect(QPointF center, QSizeF size, double radius = 0)
{
    return {{"ty", "rc"}, {"nm", "rect"}, {"p", k({center.x(), center.y()})},
            {"s", k({size.width(), size.height()})}, {"r", k(radius)}};
}

inline QJsonObject ellipse(QPointF center, QSizeF size)
{
    return {{"ty", "el"}, {"nm", "ellipse"}, {"p", k({center.x(), center.y()})}, {"s", k({size.width(), size.height()})}};
}

// A free-form outline through points (straight segments).
inline QJsonObject path(const QList<QPointF> &points, bool closed)
{
    QJsonArray v, t;
    for (const QPointF &p : points) {
        v.append(QJsonArray{p.x(), p.y()});
        t.append(QJsonArray{0, 0});
    }
    return {{"ty", "sh"}, {"nm", "path"}, {"ks", k(QJsonObject{{"c", closed}, {"v", v}, {"i", t}, {"o", t}})}};
}

inline QJsonObject fill(double r, double g, double b, double opacity = 100)
{
    return {{"ty", "fl"}, {"nm", "fill"}, {"c", k({r, g, b, 1})}, {"o", k(opacity)}, {"r", 1}};
}

inline QJsonObject stroke(double r, double g, double b, double width)
{
    return {{"ty", "st"}, {"nm", "stroke"}, {"c", k({r, g, b, 1})}, {"o", k(100)}, {"w", k(width)},
            {"lc", 1}, {"lj", 1}, {"ml", 4}};
}

inline QJsonObject shapeTransform(QJsonObject extra = {})
{
    QJsonObject t = transform(extra);
    t.insert("ty", "tr");
    return t;
}

inline QJsonObject group(QJsonArray items, QJsonObject tr = shapeTransform())
{
    items.append(tr);
    return {{"ty", "gr"}, {"nm", "group"}, {"it", items}};
}

inline QJsonObject shapeLayer(const QJsonArray &shapes, QJsonObject extra = {})
{
    QJsonObject layer{{"ty", 4}, {"nm", "layer"}, {"ind", 1}, {"ip", 0}, {"op", 60}, {"st", 0},
                      {"ks", transform()}, {"shapes", shapes}, {"sr", 1}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        layer.insert(it.key(), it.value());
    return layer;
}

inline QByteArray document(const QJsonArray &layers, QJsonObject extra = {})
{
    QJsonObject doc{{"v", "5.5.2"}, {"fr", 30}, {"ip", 0}, {"op", 60}, {"w", 64}, {"h", 64},
                    {"nm", "fixture"}, {"ddd", 0}, {"assets", QJsonArray()}, {"layers", layers}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        doc.insert(it.key(), it.value());
    return QJsonDocument(doc).toJson(QJsonDocument::Compact);
}

} // namespace Lf

#endif // LOTTIEFIXTURES_H
