#ifndef BMPROPERTY_H
#define BMPROPERTY_H

// Animated values of a Lottie element: a static value or keyframes, each with
// linear, hold or cubic-bezier easing. The keyframes live in an implicitly
// shared vector, so copying a frame's tree copies no keyframe data.
// Built on the frame thread; a copy is read on the GUI thread.
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QPointF>
#include <QtCore/QVector>

// One bezier outline of a "sh" item: vertices with their in and out tangents
// (relative to the vertex), open or closed.
struct BMBezier
{
    QVector<QPointF> vertices;
    QVector<QPointF> inTangents;
    QVector<QPointF> outTangents;
    bool closed = false;
};

namespace BMValue {
// Readers of one JSON value as each kind of value; a value of the wrong shape
// reads as the kind's zero.
void read(const QJsonValue &json, qreal *out);
void read(const QJsonValue &json, QPointF *out);
void read(const QJsonValue &json, QVector<qreal> *out);
void read(const QJsonValue &json, BMBezier *out);

qreal mix(qreal a, qreal b, qreal t);
QPointF mix(const QPointF &a, const QPointF &b, qreal t);
QVector<qreal> mix(const QVector<qreal> &a, const QVector<qreal> &b, qreal t);
BMBezier mix(const BMBezier &a, const BMBezier &b, qreal t);

// The eased progress at linear progress t of the curve (0,0) out in (1,1).
qreal ease(const QPointF &out, const QPointF &in, qreal t);
// The number of a JSON value (its first element when it is an array).
qreal number(const QJsonValue &json, qreal fallback = 0);
} // namespace BMValue

template<class T>
struct BMKeyframe
{
    qreal time = 0;
    T start{};
    T end{};
    QPointF easeOut{0, 0}; // "o" of the segment that begins here
    QPointF easeIn{1, 1};  // "i"
    QPointF spatialOut;    // "to": position keyframes only
    QPointF spatialIn;     // "ti"
    bool hold = false;
    bool spatial = false;
};

template<class T>
class BMProperty
{
public:
    // Reads a property object {"a", "k"} or a bare value.
    void construct(const QJsonValue &json)
    {
        m_frames.clear();
        const QJsonValue k = json.isObject() ? json.toObject().value(QLatin1String("k")) : json;
        const QJsonArray array = k.toArray();
        if (!array.isEmpty() && array.first().isObject() && array.first().toObject().contains(QLatin1String("t"))) {
            readKeyframes(array);
            if (!m_frames.isEmpty()) {
                m_value = m_frames.first().start;
                return;
            }
        }
        BMValue::read(k, &m_value);
    }

    void setValue(const T &value)
    {
        m_frames.clear();
        m_value = value;
    }
    bool animated() const { return !m_frames.isEmpty(); }
    const T &value() const { return m_value; }

    // Evaluates the value at frame (in the element's own time).
    void update(qreal frame)
    {
        if (m_frames.isEmpty())
            return;
        const BMKeyframe<T> *first = &m_frames.first();
        if (frame <= first->time || m_frames.size() == 1) {
            m_value = first->start;
            return;
        }
        const BMKeyframe<T> &last = m_frames.last();
        if (frame >= last.time) {
            m_value = last.start;
            return;
        }
        int i = 0;
        while (i + 1 < m_frames.size() && m_frames.at(i + 1).time <= frame)
            ++i;
        const BMKeyframe<T> &kf = m_frames.at(i);
        const qreal span = m_frames.at(i + 1).time - kf.time;
        if (kf.hold || span <= 0) {
            m_value = kf.start;
            return;
        }
        const qreal t = BMValue::ease(kf.easeOut, kf.easeIn, (frame - kf.time) / span);
        m_value = interpolate(kf, t);
    }

private:
    T interpolate(const BMKeyframe<T> &kf, qreal t) const { return BMValue::mix(kf.start, kf.end, t); }

    static QPointF easePoint(const QJsonValue &json, const QPointF &fallback)
    {
        if (!json.isObject())
            return fallback;
        const QJsonObject o = json.toObject();
        return QPointF(BMValue::number(o.value(QLatin1String("x")), fallback.x()),
                       BMValue::number(o.value(QLatin1String("y")), fallback.y()));
    }

    void readKeyframes(const QJsonArray &array)
    {
        for (int n = 0; n < array.size(); ++n) {
            const QJsonObject o = array.at(n).toObject();
            BMKeyframe<T> kf;
            kf.time = BMValue::number(o.value(QLatin1String("t")));
            BMValue::read(o.value(QLatin1String("s")), &kf.start);
            const QJsonValue next = n + 1 < array.size() ? array.at(n + 1).toObject().value(QLatin1String("s"))
                                                         : QJsonValue();
            if (o.contains(QLatin1String("e")))
                BMValue::read(o.value(QLatin1String("e")), &kf.end);
            else if (!next.isUndefined())
                BMValue::read(next, &kf.end);
            else
                kf.end = kf.start;
            kf.easeOut = easePoint(o.value(QLatin1String("o")), QPointF(0, 0));
            kf.easeIn = easePoint(o.value(QLatin1String("i")), QPointF(1, 1));
            kf.hold = BMValue::number(o.value(QLatin1String("h"))) == 1;
            readSpatial(o, &kf);
            // The older format closes with a keyframe holding only its time.
            if (!o.contains(QLatin1String("s")) && !m_frames.isEmpty())
                kf.start = kf.end = m_frames.last().end;
            // Keyframes out of time order would make the lookup read past the
            // segment; a later one at an earlier time is dropped.
            if (!m_frames.isEmpty() && kf.time < m_frames.last().time)
                continue;
            m_frames.append(kf);
        }
    }

    void readSpatial(const QJsonObject &, BMKeyframe<T> *) {}

    QVector<BMKeyframe<T>> m_frames;
    T m_value{};
};

template<>
inline void BMProperty<QPointF>::readSpatial(const QJsonObject &o, BMKeyframe<QPointF> *kf)
{
    if (!o.contains(QLatin1String("to")) && !o.contains(QLatin1String("ti")))
        return;
    BMValue::read(o.value(QLatin1String("to")), &kf->spatialOut);
    BMValue::read(o.value(QLatin1String("ti")), &kf->spatialIn);
    kf->spatial = !kf->spatialOut.isNull() || !kf->spatialIn.isNull();
}

// Positions with spatial tangents move along the cubic curve between the
// keyframes; the eased progress is the curve's parameter.
template<>
inline QPointF BMProperty<QPointF>::interpolate(const BMKeyframe<QPointF> &kf, qreal t) const
{
    if (!kf.spatial)
        return BMValue::mix(kf.start, kf.end, t);
    const QPointF p0 = kf.start, p1 = kf.start + kf.spatialOut, p2 = kf.end + kf.spatialIn, p3 = kf.end;
    const qreal u = 1 - t;
    return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
}

#endif // BMPROPERTY_H
