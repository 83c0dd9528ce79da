#ifndef BMSHAPES_H
#define BMSHAPES_H

// Shape items of a Lottie layer or group: outlines (rectangle, ellipse,
// free-form path), paints (fill, gradient fill, stroke), transforms, trim
// paths, rounded corners, repeaters and groups. Items are children of their
// group in reverse JSON order, so that the walk meets paints and transforms
// before the outlines above them in the JSON list, as the format stacks them.
#include "content/lottie/bmbase.h"
#include "content/lottie/bmproperty.h"

#include <QtGui/QColor>
#include <QtGui/QGradient>
#include <QtGui/QPainterPath>
#include <QtGui/QPen>

class BMTrimPath;

namespace BMShapeItems {
// The item of a "ty" in a shapes list, or null for one that is not drawn
// here (star, gradient stroke, merge paths, ...). depth counts nested groups.
BMBase *construct(const QJsonObject &json, int depth = 0);
// Reads a shapes list into parent, last item first.
void constructList(BMBase *parent, const QJsonArray &items, int depth);
} // namespace BMShapeItems

// An outline. path() is the outline at the evaluated frame in the shape's
// own coordinates, already trimmed when its group trims simultaneously.
class BMShape : public BMBase
{
public:
    virtual QPainterPath path() const { return m_path; }

protected:
    void update(qreal frame) override;
    virtual void buildPath() = 0;
    // The trim path of the nearest group that has one, or null.
    const BMTrimPath *appliedTrim() const;

    QPainterPath m_path;
    bool m_reversed = false; // "d" 3: drawn counter-clockwise
};

class BMRect : public BMShape
{
public:
    explicit BMRect(const QJsonObject &json);
    BMBase *clone() const override { return new BMRect(*this); }
    void render(LottieRenderer &renderer) const override;
    QPointF position() const { return m_position.value(); }
    QSizeF size() const { return QSizeF(m_size.value().x(), m_size.value().y()); }
    qreal roundness() const { return m_roundness.value(); }

protected:
    void update(qreal frame) override;
    void buildPath() override;

private:
    BMProperty<QPointF> m_position;
    BMProperty<QPointF> m_size;
    BMProperty<qreal> m_roundness;
};

class BMEllipse : public BMShape
{
public:
    explicit BMEllipse(const QJsonObject &json);
    BMBase *clone() const override { return new BMEllipse(*this); }
    void render(LottieRenderer &renderer) const override;
    QPointF position() const { return m_position.value(); }
    QSizeF size() const { return QSizeF(m_size.value().x(), m_size.value().y()); }

protected:
    void update(qreal frame) override;
    void buildPath() override;

private:
    BMProperty<QPointF> m_position;
    BMProperty<QPointF> m_size;
};

// Rounded corners ("rd"): rounds the rectangles of its group that have no
// roundness of their own. Its own outline is empty.
class BMRound : public BMShape
{
public:
    explicit BMRound(const QJsonObject &json);
    BMBase *clone() const override { return new BMRound(*this); }
    void render(LottieRenderer &renderer) const override;
    QPointF position() const { return QPointF(); }
    qreal radius() const { return m_radius.value(); }

protected:
    void update(qreal frame) override;
    void buildPath() override {}

private:
    BMProperty<qreal> m_radius;
};

class BMFreeFormShape : public BMShape
{
public:
    explicit BMFreeFormShape(const QJsonObject &json);
    BMBase *clone() const override { return new BMFreeFormShape(*this); }
    void render(LottieRenderer &renderer) const override;

protected:
    void update(qreal frame) override;
    void buildPath() override;

private:
    BMProperty<BMBezier> m_shape;
};

class BMFill : public BMBase
{
public:
    explicit BMFill(const QJsonObject &json);
    BMBase *clone() const override { return new BMFill(*this); }
    void render(LottieRenderer &renderer) const override;
    // The colour with the fill's opacity in its alpha.
    QColor color() const;
    qreal opacity() const { return m_opacity.value() / 100.0; }

protected:
    void update(qreal frame) override;

private:
    BMProperty<QVector<qreal>> m_color;
    BMProperty<qreal> m_opacity;
};

class BMGFill : public BMBase
{
public:
    explicit BMGFill(const QJsonObject &json);
    BMBase *clone() const override { return new BMGFill(*this); }
    void render(LottieRenderer &renderer) const override;
    // The gradient at the evaluated frame, or null when it has no stops.
    const QGradient *value() const { return m_valid ? &m_gradient : nullptr; }

protected:
    void update(qreal frame) override;

private:
    int m_type = 1; // 1 linear, 2 radial
    int m_stopCount = 0;
    BMProperty<QPointF> m_start;
    BMProperty<QPointF> m_end;
    BMProperty<QVector<qreal>> m_stops;
    BMProperty<qreal> m_opacity;
    BMProperty<qreal> m_highlightLength;
    BMProperty<qreal> m_highlightAngle;
    QGradient m_gradient = QLinearGradient();
    bool m_valid = false;
};

class BMStroke : public BMBase
{
public:
    explicit BMStroke(const QJsonObject &json);
    BMBase *clone() const override { return new BMStroke(*this); }
    void render(LottieRenderer &renderer) const override;
    QPen pen() const { return m_pen; }

protected:
    void update(qreal frame) override;

private:
    BMProperty<QVector<qreal>> m_color;
    BMProperty<qreal> m_opacity;
    BMProperty<qreal> m_width;
    QPen m_pen;
};

// A layer's or group's transform; position() may come from split x and y.
class BMBasicTransform : public BMBase
{
public:
    explicit BMBasicTransform(const QJsonObject &json);
    BMBase *clone() const override { return new BMBasicTransform(*this); }
    void render(LottieRenderer &renderer) const override;
    virtual QPointF position() const;
    QPointF anchorPoint() const { return m_anchor.value(); }
    qreal rotation() const { return m_rotation.value(); }
    QPointF scale() const { return m_scale.value() / 100.0; }
    qreal opacity() const { return m_opacity.value() / 100.0; }
    // Evaluates the transform at frame (used for a parent layer's transform).
    void evaluate(qreal frame) { update(frame); }
    // Drops the opacity: a parent layer passes on its placement only.
    void clearOpacity() { m_opacity.setValue(100); }

protected:
    void update(qreal frame) override;

    BMProperty<QPointF> m_anchor;
    BMProperty<QPointF> m_position;
    BMProperty<qreal> m_positionX;
    BMProperty<qreal> m_positionY;
    bool m_splitPosition = false;
    BMProperty<QPointF> m_scale;
    BMProperty<qreal> m_rotation;
    BMProperty<qreal> m_opacity;
    BMProperty<qreal> m_skew;
    BMProperty<qreal> m_skewAxis;
};

// A group's transform ("tr"), which may also skew.
class BMShapeTransform : public BMBasicTransform
{
public:
    explicit BMShapeTransform(const QJsonObject &json);
    BMBase *clone() const override { return new BMShapeTransform(*this); }
    void render(LottieRenderer &renderer) const override;
    qreal skew() const { return m_skew.value(); }
    qreal shearX() const;
    qreal shearY() const;
    qreal shearAngle() const;
};

class BMTrimPath : public BMBase
{
public:
    explicit BMTrimPath(const QJsonObject &json);
    BMBase *clone() const override { return new BMTrimPath(*this); }
    void render(LottieRenderer &renderer) const override;
    // "m" 1: each outline is trimmed on its own; 2: the group's outlines as one.
    bool simultaneous() const { return m_simultaneous; }
    // The part of path between start and end, moved by offset.
    QPainterPath trim(const QPainterPath &path) const;

protected:
    void update(qreal frame) override;

private:
    BMProperty<qreal> m_start;
    BMProperty<qreal> m_end;
    BMProperty<qreal> m_offset;
    bool m_simultaneous = true;
};

class BMRepeaterTransform : public BMBasicTransform
{
public:
    explicit BMRepeaterTransform(const QJsonObject &json);
    BMBase *clone() const override { return new BMRepeaterTransform(*this); }
    // The factor by which copy instance multiplies the opacity of the copy
    // before it, so that the running product gives each copy the opacity
    // that the format interpolates from start to end opacity.
    qreal opacityAtInstance(int instance) const;
    // The opacity of copy instance itself, from start to end opacity.
    qreal copyOpacity(int instance) const;
    void setCopies(int copies) { m_copies = copies; }

protected:
    void update(qreal frame) override;

private:

    BMProperty<qreal> m_startOpacity;
    BMProperty<qreal> m_endOpacity;
    int m_copies = 1;
};

class BMRepeater : public BMBase
{
public:
    explicit BMRepeater(const QJsonObject &json);
    BMRepeater(const BMRepeater &other);
    ~BMRepeater() override;
    BMBase *clone() const override { return new BMRepeater(*this); }
    void render(LottieRenderer &renderer) const override;
    int copies() const;
    qreal offset() const { return m_offset.value(); }
    const BMRepeaterTransform &transform() const { return *m_transform; }

protected:
    void update(qreal frame) override;

private:
    BMProperty<qreal> m_copies;
    BMProperty<qreal> m_offset;
    BMRepeaterTransform *m_transform;
};

class BMGroup : public BMBase
{
public:
    explicit BMGroup(const QJsonObject &json, int depth);
    BMGroup(const BMGroup &other);
    BMBase *clone() const override { return new BMGroup(*this); }
    void render(LottieRenderer &renderer) const override;
    const BMTrimPath *trimPath() const { return m_trim; }

    // Walks children as a group does: trimming state for the children, the
    // trim path last. Shape layers share it.
    static void renderItems(const BMBase &owner, const BMTrimPath *trim, LottieRenderer &renderer);
    static const BMTrimPath *findTrim(const BMBase &owner);
    // Evaluates owner's items, modifiers first.
    static void updateItems(BMBase &owner, qreal frame);

protected:
    void update(qreal frame) override;

private:
    const BMTrimPath *m_trim = nullptr;
};

#endif // BMSHAPES_H
