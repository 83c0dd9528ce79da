// libmldocpdf: Splash drawing within a render's memory budget.
#include "mlpdfrender_p.h"
#include "mlpdfdecodecost_p.h"

#include <GfxState.h>
#include <Object.h>
#include <Stream.h>
#include <splash/SplashBitmap.h>

#include <cmath>
#include <fcntl.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of the heap's live bytes (GCC installs no
// header of it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

using MlPdfDecodeCost::Huge;
using MlPdfDecodeCost::add;
using MlPdfDecodeCost::mul;

// ---- MlRenderWatch -----------------------------------------------------------

MlRenderWatch::MlRenderWatch(const QAtomicInt *abort, qint64 budget)
    : m_statm(::open("/proc/self/statm", O_RDONLY | O_CLOEXEC))
    , m_abort(abort)
    , m_budget(budget)
{
    m_baseline = resident();
}

MlRenderWatch::~MlRenderWatch()
{
    if (m_statm >= 0)
        ::close(m_statm);
}

// The process's resident memory in bytes; without statm (no descriptor
// left for it), the baseline: the drawing is weighed by what it asks for.
// Built with the address sanitizer, the heap's live bytes instead: its
// allocator keeps what is freed aside for a while (256 MiB of it) and adds
// shadow memory, which would count as the drawing's.
qint64 MlRenderWatch::resident() const
{
#if defined(__SANITIZE_ADDRESS__)
    if (m_statm >= 0)
        return qint64(__sanitizer_get_current_allocated_bytes());
#endif
    static const qint64 pageBytes = ::sysconf(_SC_PAGESIZE);
    char text[128];
    const ssize_t n = m_statm < 0 ? -1 : ::pread(m_statm, text, sizeof text - 1, 0);
    if (n <= 0)
        return m_baseline;
    text[n] = 0;
    // "size resident shared ...", in pages.
    const char *at = text;
    while (*at && *at != ' ')
        ++at;
    return qint64(strtoll(at, nullptr, 10)) * pageBytes;
}

qint64 MlRenderWatch::left() const
{
    return m_budget - (resident() - m_baseline);
}

bool MlRenderWatch::shouldAbort()
{
    if (overBudget || (m_abort && m_abort->loadAcquire() != 0))
        return true;
    if ((++m_polls & 15) == 0 && left() < 0)
        overBudget = true;
    return overBudget;
}

bool MlRenderWatch::fits(qint64 bytes)
{
    if (!overBudget && bytes > left())
        overBudget = true;
    return !overBudget;
}

// ---- MlSplashOutputDev -------------------------------------------------------

namespace {

// What Splash and poppler's image stream hold for one line of an image of
// width pixels: the coded line, its samples, and Splash's scaling buffers
// (an int a component).
qint64 lineBytes(int width, int components)
{
    return mul(width, add(mul(components, 2), 24));
}

// The copy of an image that Splash scales to its size on the page, unless
// the image lies outside the clip: the longer side of each of the image's
// axes on the page, pixelBytes a pixel.
qint64 scaledBytes(GfxState *state, int pixelBytes)
{
    const double *m = state->getCTM();
    double xMin = HUGE_VAL, yMin = HUGE_VAL, xMax = -HUGE_VAL, yMax = -HUGE_VAL;
    for (int corner = 0; corner < 4; ++corner) {
        const double u = corner & 1, v = corner >> 1;
        const double x = m[0] * u + m[2] * v + m[4];
        const double y = m[1] * u + m[3] * v + m[5];
        if (!std::isfinite(x) || !std::isfinite(y))
            return 0; // Splash draws nothing then
        xMin = std::min(xMin, x);
        xMax = std::max(xMax, x);
        yMin = std::min(yMin, y);
        yMax = std::max(yMax, y);
    }
    double cx0, cy0, cx1, cy1;
    state->getClipBBox(&cx0, &cy0, &cx1, &cy1);
    if (xMax < cx0 - 1 || xMin > cx1 + 1 || yMax < cy0 - 1 || yMin > cy1 + 1)
        return 0;
    const double w = std::ceil(std::max(std::fabs(m[0]), std::fabs(m[1]))) + 2;
    const double h = std::ceil(std::max(std::fabs(m[2]), std::fabs(m[3]))) + 2;
    if (w > 1e12 || h > 1e12)
        return Huge;
    return mul(mul(qint64(w), qint64(h)), pixelBytes);
}

// Splash's XBGR pixels with an alpha byte.
const int ColourPixelBytes = 5;

} // namespace

MlSplashOutputDev::MlSplashOutputDev(SplashColorPtr paper, MlRenderWatch *watch)
    : SplashOutputDev(splashModeXBGR8, 4, false, paper, true, splashThinLineDefault, false)
    , m_watch(watch)
{
}

qint64 MlSplashOutputDev::decoders(Stream *str, bool inlineImg, bool withJpx) const
{
    if (inlineImg || !str)
        return 0;
    return MlPdfDecodeCost::decoderBytes(str, withJpx, m_watch->left());
}

qint64 MlSplashOutputDev::picture() const
{
    SplashBitmap *page = const_cast<MlSplashOutputDev *>(this)->getBitmap();
    return page ? mul(page->getWidth(), page->getHeight()) : 0;
}

void MlSplashOutputDev::drawImageMask(GfxState *state, Object *ref, Stream *str, int width, int height,
                                      bool invert, bool interpolate, bool inlineImg)
{
    const qint64 bytes = add(add(decoders(str, inlineImg, false), lineBytes(width, 1)), scaledBytes(state, 1));
    if (m_watch->fits(bytes))
        SplashOutputDev::drawImageMask(state, ref, str, width, height, invert, interpolate, inlineImg);
}

void MlSplashOutputDev::setSoftMaskFromImageMask(GfxState *state, Object *ref, Stream *str, int width, int height,
                                                 bool invert, bool inlineImg, double *baseMatrix)
{
    qint64 bytes = add(decoders(str, inlineImg, false), lineBytes(width, 1));
    bytes = add(add(bytes, picture()), scaledBytes(state, 1));
    const bool set = m_watch->fits(bytes);
    m_softMasks.append(set);
    if (set)
        SplashOutputDev::setSoftMaskFromImageMask(state, ref, str, width, height, invert, inlineImg, baseMatrix);
}

void MlSplashOutputDev::unsetSoftMaskFromImageMask(GfxState *state, double *baseMatrix)
{
    // Only a mask that was set opened the group this closes.
    const bool set = m_softMasks.isEmpty() || m_softMasks.takeLast();
    if (set)
        SplashOutputDev::unsetSoftMaskFromImageMask(state, baseMatrix);
}

void MlSplashOutputDev::drawImage(GfxState *state, Object *ref, Stream *str, int width, int height,
                                  GfxImageColorMap *colorMap, bool interpolate, const int *maskColors,
                                  bool inlineImg)
{
    qint64 bytes = add(decoders(str, inlineImg, false), lineBytes(width, colorMap->getNumPixelComps()));
    bytes = add(bytes, scaledBytes(state, ColourPixelBytes));
    if (m_watch->fits(bytes))
        SplashOutputDev::drawImage(state, ref, str, width, height, colorMap, interpolate, maskColors, inlineImg);
}

void MlSplashOutputDev::drawMaskedImage(GfxState *state, Object *ref, Stream *str, int width, int height,
                                        GfxImageColorMap *colorMap, bool interpolate, Stream *maskStr,
                                        int maskWidth, int maskHeight, bool maskInvert, bool maskInterpolate)
{
    qint64 bytes = add(decoders(str, false, false), decoders(maskStr, false, true));
    bytes = add(bytes, add(lineBytes(width, colorMap->getNumPixelComps()), lineBytes(maskWidth, 1)));
    // The mask drawn at the image's size (a bit and a byte a pixel), or,
    // when it is larger, drawn as a soft mask onto a page-sized mask.
    if (maskWidth > width || maskHeight > height)
        bytes = add(bytes, add(picture(), scaledBytes(state, 1)));
    else
        bytes = add(bytes, mul(mul(width, height), 2));
    bytes = add(bytes, scaledBytes(state, ColourPixelBytes));
    if (m_watch->fits(bytes))
        SplashOutputDev::drawMaskedImage(state, ref, str, width, height, colorMap, interpolate, maskStr, maskWidth,
                                         maskHeight, maskInvert, maskInterpolate);
}

void MlSplashOutputDev::drawSoftMaskedImage(GfxState *state, Object *ref, Stream *str, int width, int height,
                                            GfxImageColorMap *colorMap, bool interpolate, Stream *maskStr,
                                            int maskWidth, int maskHeight, GfxImageColorMap *maskColorMap,
                                            bool maskInterpolate)
{
    qint64 bytes = add(decoders(str, false, false), decoders(maskStr, false, true));
    bytes = add(bytes, add(lineBytes(width, colorMap->getNumPixelComps()), lineBytes(maskWidth, 1)));
    // A mask with a matte colour is read whole first.
    if (maskColorMap->getMatteColor())
        bytes = add(bytes, mul(maskWidth, maskHeight));
    bytes = add(add(bytes, picture()), scaledBytes(state, 1));
    bytes = add(bytes, scaledBytes(state, ColourPixelBytes));
    if (m_watch->fits(bytes))
        SplashOutputDev::drawSoftMaskedImage(state, ref, str, width, height, colorMap, interpolate, maskStr,
                                             maskWidth, maskHeight, maskColorMap, maskInterpolate);
}
