#ifndef BMLAYER_H
#define BMLAYER_H

// Layers of a Lottie animation: shape, solid, null and image layers, with
// their transform, parent layer, time span, matte role and fill effect.
// Built on the frame thread; a frame's copy is painted on the GUI thread.
#include "content/lottie/bmshapes.h"

#include <QtGui/QImage>

class BMFillEffect : public BMBase
{
public:
    explicit BMFillEffect(const QJsonObject &json);
    BMBase *clone() const override { return new BMFillEffect(*this); }
    void render(LottieRenderer &renderer) const override;
    QColor color() const;
    qreal opacity() const { return qBound<qreal>(0, m_opacity.value(), 1); }

protected:
    void update(qreal frame) override;

private:
    BMProperty<QVector<qreal>> m_color;
    BMProperty<qreal> m_opacity;
};

class BMLayer : public BMBase
{
public:
    // The layer of json's "ty", or null for a type that is not drawn here
    // (precomposition, text, ...).
    static BMLayer *construct(const QJsonObject &json);

    BMLayer(const BMLayer &other);
    ~BMLayer() override;

    bool active(int frame) const override;
    void updateProperties(int frame) override;

    // A matte source ("td"): its outlines make the clip of the layer after it.
    bool isMaskLayer() const { return m_maskLayer; }
    // The matte type of the layer ("tt"): 0 none, 1 alpha, 2 inverted alpha,
    // 3 luma, 4 inverted luma.
    int clipMode() const { return m_clipMode; }
    bool isClippedLayer() const { return m_clipMode != 0; }
    int layerIndex() const { return m_index; }
    const BMBasicTransform *transform() const { return m_transform; }

protected:
    explicit BMLayer(const QJsonObject &json);
    // The layer's transform, its parents' first, then its effects.
    void renderTransforms(LottieRenderer &renderer) const;

    BMBasicTransform *m_transform = nullptr;
    QList<BMFillEffect *> m_effects;
    // Parent layers, nearest first; resolved in each frame's copy.
    QList<const BMLayer *> m_parents;
    int m_index = -1;
    int m_parentIndex = -1;
    qreal m_inPoint = 0;
    qreal m_outPoint = 0;
    qreal m_startTime = 0;
    qreal m_stretch = 1;
    int m_clipMode = 0;
    bool m_maskLayer = false;
};

class BMShapeLayer : public BMLayer
{
public:
    explicit BMShapeLayer(const QJsonObject &json);
    BMShapeLayer(const BMShapeLayer &other);
    BMBase *clone() const override { return new BMShapeLayer(*this); }
    void render(LottieRenderer &renderer) const override;

protected:
    void update(qreal frame) override;

private:
    const BMTrimPath *m_trim = nullptr;
};

// A null layer: a transform that other layers take as their parent.
class BMNullLayer : public BMLayer
{
public:
    explicit BMNullLayer(const QJsonObject &json)
        : BMLayer(json)
    {
    }
    BMBase *clone() const override { return new BMNullLayer(*this); }
    void render(LottieRenderer &) const override {}
};

// A picture of an image asset, drawn at its asset's size ("w", "h"). The
// picture is read once per asset when the blueprint is built (on the frame
// thread); the layers of one asset and every frame's copy share it.
class BMImage : public BMBase
{
public:
    explicit BMImage(const QJsonObject &asset);
    BMImage(const QJsonObject &asset, const QImage &picture);
    BMImage(const QImage &image, const QPointF &position, qreal radius);
    BMBase *clone() const override { return new BMImage(*this); }
    void render(LottieRenderer &renderer) const override;
    QImage image() const { return m_image; }
    // The size it is drawn at: the asset's, else the picture's own.
    QSize size() const { return m_size; }
    // The top-left point: the position less half the radius on both axes.
    QPointF topLeft() const { return m_position - QPointF(m_radius / 2, m_radius / 2); }

    // The file that an asset names, or empty when it lies outside the folder
    // of the animation's own file (fileSource) or names no file.
    static QString assetFile(const QJsonObject &asset);
    // The picture of an asset, made to its size when that costs no more than
    // MaxScaledPixels or the picture's own size; larger pictures are
    // stretched when drawn, so that only painted pixels cost.
    static QImage readPicture(const QJsonObject &asset);
    static QSize declaredSize(const QJsonObject &asset);
    static constexpr qint64 MaxScaledPixels = 2048 * 2048;

private:
    QImage m_image;
    QSize m_size;
    QPointF m_position;
    qreal m_radius = 0;
};

class BMImageLayer : public BMLayer
{
public:
    explicit BMImageLayer(const QJsonObject &json);
    // With the picture of its asset, read once for all layers of it.
    BMImageLayer(const QJsonObject &json, const QImage &picture);
    BMImageLayer(const BMImageLayer &other) = default;
    BMBase *clone() const override { return new BMImageLayer(*this); }
    void render(LottieRenderer &renderer) const override;
};

#endif // BMLAYER_H
