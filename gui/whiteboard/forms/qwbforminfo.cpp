#include "whiteboard/forms/qwbforminfo.h"

QWBFormInfo::QWBFormInfo(float s)
    : scale(s)
{
}

QWBFormInfo::QWBFormInfo(float s, const QVariantMap &map)
    : minw(100), minh(100), maxw(5000), maxh(5000), w(100), h(100), scale(s)
{
    update(map, true);
}

void QWBFormInfo::update(const QVariantMap &map, bool force)
{
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        props.insert(it.key(), it.value());

    if (map.contains(QStringLiteral("type")))
        type = map.value(QStringLiteral("type")).toString();
    struct IntKey { const char *name; int *field; };
    const IntKey ints[] = { { "uid", &uid }, { "oid", &oid }, { "minw", &minw }, { "minh", &minh },
                            { "maxw", &maxw }, { "maxh", &maxh }, { "hide", &hide } };
    for (const IntKey &k : ints) {
        const auto it = map.constFind(QLatin1String(k.name));
        if (it != map.cend())
            *k.field = it->toInt();
    }
    struct RealKey { const char *name; float *field; };
    const RealKey reals[] = { { "w", &w }, { "h", &h }, { "x", &x }, { "y", &y } };
    for (const RealKey &k : reals) {
        const auto it = map.constFind(QLatin1String(k.name));
        if (it == map.cend())
            continue;
        const int v = it->toInt();
        if (force || v != int(*k.field))
            *k.field = float(v);
    }
}

QVariantMap QWBFormInfo::appProps() const
{
    QVariantMap result = props;
    for (const char *key : { "minw", "minh", "maxw", "maxh", "x", "y", "w", "h" })
        result.remove(QLatin1String(key));
    result.insert(QStringLiteral("scale"), scale);
    return result;
}

// Truncates toward zero, but a product a rounding error short of a whole
// pixel counts as that pixel: a drag stores pixels / scale, and placing the
// form from it must land on the pixel the user dragged to, not the one
// before (the form would creep by a pixel per step).
static int toPixel(float v)
{
    const float kTolerance = 1.0f / 1024;
    return int(v >= 0 ? v + kTolerance : v - kTolerance);
}

QRect QWBFormInfo::pixelRect(float s) const
{
    return QRect(toPixel(x * s), toPixel(y * s), toPixel(w * s), toPixel(h * s));
}
