#ifndef LOTTIERASTERRENDERER_H
#define LOTTIERASTERRENDERER_H

#include "content/lottie/lottierenderer.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QStack>
#include <QtGui/QPainterPath>
#include <QtGui/QTransform>

class QPainter;
class BMRepeaterTransform;

Q_DECLARE_LOGGING_CATEGORY(lcLottieQtBodymovinRender)

// Paints one frame of a Lottie element tree with a QPainter: the tree calls
// the overload of each element it meets, and the renderer turns the calls
// into painter state (transform, opacity, clip, pen, brush) and drawing.
// One renderer per painted frame; GUI thread (or whichever thread owns the
// painter), inside that one paint.
class LottieRasterRenderer : public LottieRenderer
{
public:
    explicit LottieRasterRenderer(QPainter *painter);
    ~LottieRasterRenderer() override;

    void saveState() override;
    void restoreState() override;

    void render(const BMLayer &layer) override;
    void render(const BMRect &rect) override;
    void render(const BMEllipse &ellipse) override;
    void render(const BMRound &round) override;
    void render(const BMFill &fill) override;
    void render(const BMGFill &gradient) override;
    void render(const BMImage &image) override;
    void render(const BMStroke &stroke) override;
    void render(const BMBasicTransform &transform) override;
    void render(const BMShapeTransform &transform) override;
    void render(const BMFreeFormShape &shape) override;
    void render(const BMTrimPath &trim) override;
    void render(const BMFillEffect &effect) override;
    void render(const BMRepeater &repeater) override;

protected:
    // Moves the painter to copy instance of the repeater in force: the
    // copy's transform is applied in the repeater's own group, outside the
    // transforms of the groups nested in it. Copies start from the painter
    // state that beginCopies() took.
    void applyRepeaterTransform(int instance);
    void beginCopies();

private:
    struct Repeat
    {
        const BMRepeaterTransform *transform = nullptr;
        int count = 1;
        qreal offset = 0;
        // The painter's transform in the repeater's group, and its inverse
        // (invertible false when the group is flattened to nothing).
        QTransform base;
        QTransform baseInverse;
        bool invertible = true;
    };
    void renderShape(const QPainterPath &path, bool repeated);

    QPainter *m_painter;
    QPainterPath m_unitedPath;
    QStack<QPainterPath> m_pathStack;
    QStack<const BMFillEffect *> m_fillEffectStack;
    const BMFillEffect *m_fillEffect = nullptr;
    Repeat m_repeat;
    // A repeater repeats the items after it in its own group only: its state
    // is saved and restored with the group's.
    QStack<Repeat> m_repeatStack;
    // The painter state of the item being copied.
    QTransform m_copyTransform;
    qreal m_copyOpacity = 1;
    bool m_buildingClip = false;
    // A matte source was met and its layer pair has not been drawn yet.
    bool m_clipPending = false;
    QPainterPath m_clipPath;
};

// Composes element's transform onto transform: the anchor first, then scale,
// skew (shapeTransform only), rotation and position.
void applyBMTransform(QTransform *transform, const BMBasicTransform &element, bool shapeTransform);

#endif // LOTTIERASTERRENDERER_H
