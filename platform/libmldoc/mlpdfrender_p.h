#ifndef MLPDFRENDER_P_H
#define MLPDFRENDER_P_H

#include <QtCore/QAtomicInt>
#include <QtCore/QVector>

#include <SplashOutputDev.h>

class PDFDoc;
class Page;

// What one render may take and how much it has taken: its caller's abort
// flag, the process's resident memory when the render began (read from
// /proc/self/statm, kept open) and the budget it may grow by. Owned by the
// render's thread.
class MlRenderWatch
{
public:
    MlRenderWatch(const QAtomicInt *abort, qint64 budget);
    ~MlRenderWatch();
    MlRenderWatch(const MlRenderWatch &) = delete;
    MlRenderWatch &operator=(const MlRenderWatch &) = delete;

    // poppler's poll between drawing operators: the caller's flag, and
    // every 16th time the memory the drawing took (a few hundred operators
    // in between, a few MB).
    bool shouldAbort();
    // Whether the caller gave the render up: its flag alone.
    bool givenUp() const { return m_abort && m_abort->loadAcquire() != 0; }
    // Whether bytes more still fit the budget; once they do not, the
    // drawing is over budget and stops.
    bool fits(qint64 bytes);
    // What is left of the budget now.
    qint64 left() const;

    bool overBudget = false;

private:
    qint64 resident() const;

    const int m_statm;
    const QAtomicInt *const m_abort;
    const qint64 m_budget;
    qint64 m_baseline = 0;
    unsigned m_polls = 0;
};

// Splash drawing, as poppler-qt5 sets it up, that keeps a render within its
// budget: before an image is decoded and drawn, what its decoders and
// Splash's copies of it will take is weighed against what is left, and an
// image that does not fit is not drawn and stops the drawing.
class MlSplashOutputDev final : public SplashOutputDev
{
public:
    MlSplashOutputDev(SplashColorPtr paper, MlRenderWatch *watch);

    void drawImageMask(GfxState *state, Object *ref, Stream *str, int width, int height, bool invert,
                       bool interpolate, bool inlineImg) override;
    void setSoftMaskFromImageMask(GfxState *state, Object *ref, Stream *str, int width, int height, bool invert,
                                  bool inlineImg, double *baseMatrix) override;
    void unsetSoftMaskFromImageMask(GfxState *state, double *baseMatrix) override;
    void drawImage(GfxState *state, Object *ref, Stream *str, int width, int height, GfxImageColorMap *colorMap,
                   bool interpolate, const int *maskColors, bool inlineImg) override;
    void drawMaskedImage(GfxState *state, Object *ref, Stream *str, int width, int height,
                         GfxImageColorMap *colorMap, bool interpolate, Stream *maskStr, int maskWidth,
                         int maskHeight, bool maskInvert, bool maskInterpolate) override;
    void drawSoftMaskedImage(GfxState *state, Object *ref, Stream *str, int width, int height,
                             GfxImageColorMap *colorMap, bool interpolate, Stream *maskStr, int maskWidth,
                             int maskHeight, GfxImageColorMap *maskColorMap, bool maskInterpolate) override;

private:
    // The decoders of an image's data (an inline image's were weighed
    // before the drawing began: its data cannot be read twice).
    qint64 decoders(Stream *str, bool inlineImg, bool withJpx) const;
    qint64 picture() const;

    MlRenderWatch *const m_watch;
    // For each soft mask set from an image mask, whether it was set.
    QVector<bool> m_softMasks;
};

// The most that poppler's decoders take for one image of the page before the
// output device is asked to draw them, in *bytes: a JPEG 2000 image the page
// draws (its parameters are read from its decoded data), and every inline
// image of the page (also one in hidden content, whose data poppler decodes
// to skip it). Walks the content the page draws: forms, tiling patterns,
// Type 3 glyphs, soft-mask groups and the annotations' appearances, each
// dictionary, stream and font once however often the page names it, so that
// the walk costs in proportion to the page. Reads at most until the count
// passes limit. False, *bytes not known, when the walk stopped because the
// caller gave the render up (watch's flag, polled as drawing polls it).
bool mlPdfPageDecoderBytes(PDFDoc *doc, Page *page, qint64 limit, const MlRenderWatch &watch, qint64 *bytes);

#endif // MLPDFRENDER_P_H
