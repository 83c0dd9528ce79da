#ifndef LOTTIERENDERER_H
#define LOTTIERENDERER_H

// The renderer interface that a Lottie element tree walks: each element calls
// the overload of its kind, and layers and groups bracket their children with
// saveState() and restoreState(). The base keeps the trimming state that a
// group sets for its children, with a stack of saved states.
#include <QtCore/QStack>

class BMLayer;
class BMRect;
class BMEllipse;
class BMRound;
class BMFill;
class BMGFill;
class BMImage;
class BMStroke;
class BMBasicTransform;
class BMShapeTransform;
class BMFreeFormShape;
class BMTrimPath;
class BMFillEffect;
class BMRepeater;

class LottieRenderer
{
public:
    enum TrimmingState { Off = 0, Simultaneous = 1, Individual = 2 };

    virtual ~LottieRenderer() = default;

    virtual void saveState() = 0;
    virtual void restoreState() = 0;

    virtual void setTrimmingState(TrimmingState state) { m_trimmingState = state; }
    virtual TrimmingState trimmingState() const { return m_trimmingState; }

    virtual void render(const BMLayer &layer) = 0;
    virtual void render(const BMRect &rect) = 0;
    virtual void render(const BMEllipse &ellipse) = 0;
    virtual void render(const BMRound &round) = 0;
    virtual void render(const BMFill &fill) = 0;
    virtual void render(const BMGFill &fill) = 0;
    virtual void render(const BMImage &image) = 0;
    virtual void render(const BMStroke &stroke) = 0;
    virtual void render(const BMBasicTransform &transform) = 0;
    virtual void render(const BMShapeTransform &transform) = 0;
    virtual void render(const BMFreeFormShape &shape) = 0;
    virtual void render(const BMTrimPath &trim) = 0;
    virtual void render(const BMFillEffect &effect) = 0;
    virtual void render(const BMRepeater &repeater) = 0;

protected:
    void saveTrimmingState() { m_trimmingStack.push(m_trimmingState); }
    void restoreTrimmingState()
    {
        if (!m_trimmingStack.isEmpty())
            m_trimmingState = m_trimmingStack.pop();
    }

private:
    TrimmingState m_trimmingState = Off;
    QStack<TrimmingState> m_trimmingStack;
};

#endif // LOTTIERENDERER_H
