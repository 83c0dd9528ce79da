/*
 * Turns loosely typed script values into Qt geometry, colours and JSON, and back again.
 * Coordinates read from a variant all pass through wexa_clamp_coord(), so downstream arithmetic
 * starts from bounded integers. The readers take lists, maps or the matching Qt type, and answer
 * zeros or an invalid value instead of failing. The functions share no mutable state and can be
 * called in any order.
 */
#include "wexautils.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QRegularExpression>

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

#include <cmath>

namespace {

int coordOf(const QVariant &value) { return wexa_clamp_coord(value.toDouble()); }

// Leaves *out untouched when the key is absent, so the caller's default survives. A key that is
// present but not numeric still answers true and stores 0.
bool numberAt(const QVariantMap &map, const char *key, int *out)
{
    const auto it = map.constFind(QLatin1String(key));
    if (it == map.cend())
        return false;
    *out = coordOf(it.value());
    return true;
}

} // namespace

int wexa_clamp_coord(double value)
{
    // NaN has to go first: it passes through no meaningful bound, and lround() of it has no
    // defined result.
    if (std::isnan(value))
        return 0;
    const double limit = QWIDGETSIZE_MAX;
    // Bounding before rounding keeps infinities and huge values within int. Halves round away from
    // zero: 2.5 gives 3, -2.5 gives -3.
    return int(std::lround(qBound(-limit, value, limit)));
}

QSize wexa_max_view_size()
{
    // A floor for each dimension, also used when there is no screen: the answer is then 7680 x
    // 4320. A 2560 x 1440 desktop gives 10240 x 5760.
    QSize desktop(1920, 1080);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        desktop = desktop.expandedTo(screen->virtualGeometry().size());
    return (desktop * 4).boundedTo(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

QRect wexa_variant_to_rect(const QVariant &value, bool *hasPosition, bool *hasSize, int *unit)
{
    int x = 0, y = 0, w = 0, h = 0;
    bool pos = false, size = false;
    int u = 1;
    if (value.type() == QVariant::List || value.type() == QVariant::StringList) {
        const QVariantList list = value.toList();
        // A shorter list is ignored as a whole: the rect stays zero and both flags stay false.
        if (list.size() >= 4) {
            x = coordOf(list.at(0));
            y = coordOf(list.at(1));
            w = coordOf(list.at(2));
            h = coordOf(list.at(3));
            pos = size = true;
        }
    } else if (value.type() == QVariant::Rect) {
        // QRect's width is right - left + 1: read the edges as wide numbers.
        const QRect r = value.toRect();
        x = wexa_clamp_coord(r.left()), y = wexa_clamp_coord(r.top());
        // In int, edges at -2000000000 and 2000000000 would overflow; as doubles they give
        // 4000000001, which is then clamped.
        w = wexa_clamp_coord(double(r.right()) - r.left() + 1);
        h = wexa_clamp_coord(double(r.bottom()) - r.top() + 1);
        pos = size = true;
    } else {
        const QVariantMap map = value.toMap();
        const bool hx = numberAt(map, "x", &x);
        const bool hy = numberAt(map, "y", &y);
        const bool hw = numberAt(map, "width", &w);
        const bool hh = numberAt(map, "height", &h);
        // Half a pair does not count: with x but no y the flag is false, though x still reaches
        // the returned rect.
        pos = hx && hy;
        size = hw && hh;
        if (map.contains(QStringLiteral("unit")))
            u = map.value(QStringLiteral("unit")).toInt();
    }
    if (hasPosition)
        *hasPosition = pos;
    if (hasSize)
        *hasSize = size;
    if (unit)
        *unit = u;
    return QRect(x, y, w, h);
}

QSize wexa_variant_to_size(const QVariant &value, int *unit)
{
    int u = 1;
    // Explicit zeros, because a default QSize is -1 x -1.
    QSize s(0, 0);
    if (value.type() == QVariant::List) {
        const QVariantList list = value.toList();
        if (list.size() >= 2)
            s = QSize(coordOf(list.at(0)), coordOf(list.at(1)));
    } else if (value.type() == QVariant::Size) {
        s = value.toSize();
        s = QSize(wexa_clamp_coord(s.width()), wexa_clamp_coord(s.height()));
    } else {
        const QVariantMap map = value.toMap();
        int w = 0, h = 0;
        numberAt(map, "width", &w);
        numberAt(map, "height", &h);
        s = QSize(w, h);
        if (map.contains(QStringLiteral("unit")))
            u = map.value(QStringLiteral("unit")).toInt();
    }
    if (unit)
        *unit = u;
    return s;
}

QVariant wexa_rect_to_variant(const QRect &rect)
{
    return QVariantMap{{QStringLiteral("x"), rect.x()},
                       {QStringLiteral("y"), rect.y()},
                       {QStringLiteral("width"), rect.width()},
                       {QStringLiteral("height"), rect.height()}};
}

QVariant wexa_size_to_variant(const QSize &size)
{
    return QVariantMap{{QStringLiteral("width"), size.width()}, {QStringLiteral("height"), size.height()}};
}

QVariant wexa_point_to_variant(const QPoint &point)
{
    return QVariantMap{{QStringLiteral("x"), point.x()}, {QStringLiteral("y"), point.y()}};
}

QPoint wexa_variant_to_point(const QVariant &value)
{
    if (value.type() == QVariant::List) {
        const QVariantList list = value.toList();
        // value() answers an invalid variant past the end, which reads as 0, so [5] becomes (5,
        // 0).
        return QPoint(coordOf(list.value(0)), coordOf(list.value(1)));
    }
    if (value.type() == QVariant::Point) {
        const QPoint p = value.toPoint();
        return QPoint(wexa_clamp_coord(p.x()), wexa_clamp_coord(p.y()));
    }
    const QVariantMap map = value.toMap();
    return QPoint(coordOf(map.value(QStringLiteral("x"))), coordOf(map.value(QStringLiteral("y"))));
}

QColor wexa_variant_to_color(const QVariant &value)
{
    switch (int(value.type())) {
    case QVariant::Color:
        return value.value<QColor>();
    case QVariant::Int:
    case QVariant::UInt:
    case QVariant::LongLong:
    case QVariant::ULongLong:
    case QVariant::Double:
        // The low 32 bits are read as AARRGGBB, so a signed -16777216 is opaque black, while
        // 0xff0000 has alpha 0 and is fully transparent.
        return QColor::fromRgba(QRgb(value.toLongLong() & 0xffffffffLL));
    case QVariant::String:
        break;
    default:
        return QColor();
    }
    const QString text = value.toString().trimmed();
    static const QRegularExpression rgbRe(
        QStringLiteral("^rgba?\\(\\s*([0-9.]+)\\s*,\\s*([0-9.]+)\\s*,\\s*([0-9.]+)\\s*(?:,\\s*([0-9.]+)\\s*)?\\)$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = rgbRe.match(text);
    if (m.hasMatch()) {
        const bool isRgba = text.startsWith(QLatin1String("rgba"), Qt::CaseInsensitive);
        // Equal means a mismatch: rgba without a fourth value (true, true) or rgb with one (false,
        // false).
        if (isRgba == m.captured(4).isEmpty())
            return QColor(); // rgb() takes three values, rgba() four
        QColor c(qBound(0, m.captured(1).toInt(), 255), qBound(0, m.captured(2).toInt(), 255),
                 qBound(0, m.captured(3).toInt(), 255));
        if (!m.captured(4).isEmpty()) {
            const double a = m.captured(4).toDouble();
            // Alpha up to 1 is a fraction, above that a byte: 0.5 is half, 128 is about 0.502, and
            // 1 is opaque, not 1/255.
            c.setAlphaF(qBound(0.0, a > 1.0 ? a / 255.0 : a, 1.0));
        }
        return c;
    }
    QColor c;
    // Checked first because setNamedColor() prints a warning for an unknown name; c then simply
    // stays invalid.
    if (QColor::isValidColor(text))
        c.setNamedColor(text);
    return c;
}

QString wexa_color_to_react_string(const QColor &color)
{
    if (!color.isValid())
        return QString();
    // Alpha is written as a fraction, 128 becoming 0.502, the form wexa_variant_to_color() reads
    // back.
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(QString::number(color.alphaF(), 'g', 4));
}

QString wexa_color_to_qt_string(const QColor &color)
{
    // Alpha comes first here: opaque red is #ffff0000.
    return color.isValid() ? color.name(QColor::HexArgb) : QString();
}

QVariant wexa_variant_to_type(const QVariant &value, int typeId)
{
    // Type 0 is Qt's unknown type and means no conversion is wanted.
    if (typeId == 0)
        return value;
    QVariant copy = value;
    // The result of convert() is not passed on: after a failure the caller gets an empty or
    // default value, not the original.
    copy.convert(typeId);
    return copy;
}

QByteArray wexa_variant_to_json_str(const QVariant &value)
{
    const QJsonValue json = QJsonValue::fromVariant(value);
    if (json.isObject())
        return QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact);
    if (json.isArray())
        return QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact);
    // A scalar: wrap it in an array and cut the brackets off.
    QByteArray text = QJsonDocument(QJsonArray{json}).toJson(QJsonDocument::Compact);
    // For example, the string a is written as ["a"] and leaves as "a" with its quotes; an invalid
    // variant leaves as null.
    return text.mid(1, text.size() - 2);
}

QVariant wexa_json_to_variant(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // Malformed or empty text ends here as an invalid variant.
    if (error.error != QJsonParseError::NoError)
        return QVariant();
    return doc.toVariant();
}
