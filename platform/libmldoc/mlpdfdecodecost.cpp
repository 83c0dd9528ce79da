// libmldocpdf: what poppler's image decoders will take, from the headers of
// the codings that size their buffers themselves.
#include "mlpdfdecodecost_p.h"

#include <JBIG2Stream.h>
#include <Object.h>
#include <Stream.h>

#include <QtCore/QHash>

#include <climits>

namespace MlPdfDecodeCost {

qint64 add(qint64 a, qint64 b)
{
    return a >= Huge - b ? Huge : a + b;
}

qint64 mul(qint64 a, qint64 b)
{
    if (a <= 0 || b <= 0)
        return 0;
    return a > Huge / b ? Huge : a * b;
}

namespace {

// Big-endian reads from a decoder's raw input, from its start.
class RawReader
{
public:
    explicit RawReader(Stream *stream) : stream(stream) { stream->reset(); }

    bool byte(quint32 *value)
    {
        const int c = stream->getChar();
        if (c == EOF)
            return false;
        *value = quint32(c);
        ++pos;
        return true;
    }
    bool word(quint32 *value, int bytes)
    {
        quint32 result = 0;
        for (int i = 0; i < bytes; ++i) {
            quint32 c;
            if (!byte(&c))
                return false;
            result = result << 8 | c;
        }
        *value = result;
        return true;
    }
    bool u16(quint32 *value) { return word(value, 2); }
    bool u32(quint32 *value) { return word(value, 4); }
    bool skip(quint64 count)
    {
        while (count > 0) {
            const unsigned int step = unsigned(qMin<quint64>(count, 1u << 20));
            const unsigned int done = stream->discardChars(step);
            pos += done;
            count -= done;
            if (done < step)
                return false;
        }
        return true;
    }

    Stream *const stream;
    qint64 pos = 0;
};

// A JBIG2 bitmap of w x h pixels, as poppler allocates it: one bit a pixel,
// rows of whole bytes; none when its sizes, as ints, are refused.
qint64 jbig2Bitmap(quint32 w, quint32 h)
{
    const qint64 width = qint32(w), height = qint32(h);
    if (width <= 0 || height <= 0 || width > INT_MAX - 7)
        return 0;
    const qint64 line = (width + 7) >> 3;
    if (height >= (INT_MAX - 1) / line)
        return 0;
    return line * height;
}

// What a JBIG2 stream's segments (its globals first) declare: the page, the
// regions and dictionaries kept to its end, and the largest region drawn
// straight onto the page. A symbol's own size lies in its coded data.
struct Jbig2Count
{
    qint64 page = 0;
    qint64 kept = 0;
    qint64 largestImmediate = 0;
    quint32 pageWidth = 0;
    quint32 pageHeight = 0;
    bool striped = false;
    // Symbols each dictionary exports, by segment number.
    QHash<quint32, quint32> exported;

    qint64 total() const { return add(add(page, kept), largestImmediate); }
};

bool isRegion(quint32 type)
{
    return (type >= 4 && type <= 7 && type != 5) || (type >= 20 && type <= 23 && type != 21)
        || (type >= 36 && type <= 43 && type != 37 && type != 41);
}

bool isIntermediate(quint32 type)
{
    return type == 4 || type == 20 || type == 36 || type == 40;
}

void countJbig2(Stream *raw, Jbig2Count *count, qint64 limit)
{
    RawReader in(raw);
    quint32 number, flags, refFlags;
    while (count->total() <= limit && in.u32(&number) && in.byte(&flags) && in.byte(&refFlags)) {
        const quint32 type = flags & 0x3f;
        quint32 referred = refFlags >> 5;
        if (referred == 7) {
            quint32 more;
            if (!in.word(&more, 3))
                return;
            referred = ((refFlags << 24) | more) & 0x1fffffff;
            if (!in.skip((referred + 9) >> 3))
                return;
        }
        const int refSize = number <= 256 ? 1 : number <= 65536 ? 2 : 4;
        QVector<quint32> refs;
        for (quint32 i = 0; i < referred; ++i) {
            quint32 ref;
            if (!in.word(&ref, refSize))
                return;
            if (refs.size() < 64)
                refs.append(ref);
        }
        quint32 page, length;
        if (!in.word(&page, (flags & 0x40) ? 4 : 1) || !in.u32(&length))
            return;
        const qint64 dataStart = in.pos;
        if (type == 48) {
            quint32 w, h, unused, pageFlags, striping;
            if (!in.u32(&w) || !in.u32(&h) || !in.u32(&unused) || !in.u32(&unused) || !in.byte(&pageFlags)
                || !in.u16(&striping))
                return;
            count->pageWidth = w;
            count->striped = h == 0xffffffff;
            count->pageHeight = count->striped ? (striping & 0x7fff) : h;
            count->page = jbig2Bitmap(w, count->pageHeight);
        } else if (isRegion(type)) {
            quint32 w, h, x, y, regionFlags;
            if (!in.u32(&w) || !in.u32(&h) || !in.u32(&x) || !in.u32(&y) || !in.byte(&regionFlags))
                return;
            qint64 bytes = jbig2Bitmap(w, h);
            // MMR coding's two lines of changes.
            if (type >= 36 && type <= 39)
                bytes = add(bytes, mul(qint64(w) + 2, 8));
            if (type >= 20 && type <= 23) {
                quint32 htFlags, gridW, gridH;
                if (in.byte(&htFlags) && in.u32(&gridW) && in.u32(&gridH)) {
                    // The grey-scale values, and the bit planes they are
                    // decoded from.
                    bytes = add(bytes, add(mul(mul(gridW, gridH), 4), mul(jbig2Bitmap(gridW, gridH), 2)));
                }
            }
            if (isIntermediate(type))
                count->kept = add(count->kept, bytes);
            else
                count->largestImmediate = qMax(count->largestImmediate, bytes);
            // A striped page grows to hold what is drawn onto it.
            const quint64 bottom = quint64(y) + h;
            if (count->striped && !isIntermediate(type) && bottom > count->pageHeight && bottom < 0x7fffffff) {
                count->pageHeight = quint32(bottom);
                count->page = jbig2Bitmap(count->pageWidth, count->pageHeight);
            }
            // A generic region of unknown length runs to its end marker:
            // nothing after it is read here.
            if (type == 38 && length == 0xffffffff)
                return;
        } else if (type == 0) {
            quint32 dictFlags, exported, added;
            if (!in.u16(&dictFlags))
                return;
            const bool huffman = dictFlags & 1;
            const bool refAgg = dictFlags & 2;
            const int templ = (dictFlags >> 10) & 3;
            const int atBytes = (huffman ? 0 : templ == 0 ? 8 : 2) + (refAgg && !(dictFlags & 0x1000) ? 4 : 0);
            if (!in.skip(atBytes) || !in.u32(&exported) || !in.u32(&added))
                return;
            qint64 input = 0;
            for (quint32 ref : refs)
                input += count->exported.value(ref);
            // Its table of symbols (input and new), their widths and the
            // dictionary it exports.
            qint64 bytes = add(mul(add(input, added), 8), mul(added, 4));
            bytes = add(bytes, mul(exported, 8));
            count->kept = add(count->kept, bytes);
            count->exported.insert(number, exported);
        } else if (type == 16) {
            quint32 patternFlags, w, h, grayMax;
            if (!in.byte(&patternFlags) || !in.byte(&w) || !in.byte(&h) || !in.u32(&grayMax))
                return;
            const qint64 patterns = qint64(grayMax) + 1;
            // The collective bitmap, then each pattern cut from it.
            qint64 bytes = jbig2Bitmap(quint32(qMin<qint64>(mul(patterns, w), 0xffffffff)), h);
            bytes = add(bytes, mul(patterns, add(jbig2Bitmap(w, h), 64)));
            count->kept = add(count->kept, bytes);
        } else if (type == 51) {
            return;
        }
        const qint64 read = in.pos - dataStart;
        if (read > qint64(length) || !in.skip(quint64(length) - quint64(read)))
            return;
    }
}

qint64 jbig2Bytes(JBIG2Stream *stream, qint64 limit)
{
    Jbig2Count count;
    Object *globals = stream->getGlobalsStream();
    if (globals && globals->isStream())
        countJbig2(globals->getStream(), &count, limit);
    if (Stream *raw = stream->getNextStream())
        countJbig2(raw, &count, limit);
    return count.total();
}

// openjpeg's samples (an int each) of every component, and one tile's again
// while it decodes when there are several, from the codestream's SIZ
// marker; in a JP2 file, from its codestream box.
qint64 jpxSamples(RawReader &in)
{
    quint32 marker;
    if (!in.u16(&marker) || marker != 0xff4f || !in.u16(&marker) || marker != 0xff51)
        return 0;
    quint32 length, caps, x, y, x0, y0, tileW, tileH, tileX0, tileY0, components;
    if (!in.u16(&length) || !in.u16(&caps) || !in.u32(&x) || !in.u32(&y) || !in.u32(&x0) || !in.u32(&y0)
        || !in.u32(&tileW) || !in.u32(&tileH) || !in.u32(&tileX0) || !in.u32(&tileY0) || !in.u16(&components))
        return 0;
    if (x <= x0 || y <= y0)
        return 0;
    const qint64 width = qint64(x) - x0, height = qint64(y) - y0;
    const qint64 tileWidth = qMin<qint64>(qMax<quint32>(tileW, 1), width);
    const qint64 tileHeight = qMin<qint64>(qMax<quint32>(tileH, 1), height);
    qint64 bytes = 0;
    for (quint32 c = 0; c < components; ++c) {
        quint32 depth, dx, dy;
        if (!in.byte(&depth) || !in.byte(&dx) || !in.byte(&dy))
            break;
        dx = qMax<quint32>(dx, 1);
        dy = qMax<quint32>(dy, 1);
        const qint64 samples = mul((width + dx - 1) / dx, (height + dy - 1) / dy);
        // One tile is decoded straight into the image.
        const qint64 tile = tileWidth < width || tileHeight < height
            ? mul((tileWidth + dx - 1) / dx, (tileHeight + dy - 1) / dy)
            : 0;
        bytes = add(bytes, mul(add(samples, tile), 4));
    }
    return bytes;
}

qint64 jpxBytes(Stream *raw, qint64 limit)
{
    qint64 samples = 0;
    {
        RawReader in(raw);
        quint32 first;
        if (!in.u32(&first))
            return 0;
        if (first == 0x0000000c) {
            // JP2 boxes: length, type; the codestream's box holds the SIZ.
            quint32 type, size;
            if (!in.u32(&type) || !in.skip(4))
                return 0;
            while (in.u32(&size) && in.u32(&type)) {
                if (type == 0x6a703263) { // "jp2c"
                    samples = jpxSamples(in);
                    break;
                }
                quint64 body;
                if (size == 1) {
                    quint32 high, low;
                    if (!in.u32(&high) || !in.u32(&low))
                        break;
                    body = (quint64(high) << 32 | low) - 16;
                } else if (size >= 8) {
                    body = size - 8;
                } else {
                    break;
                }
                if (!in.skip(body))
                    break;
            }
        } else {
            RawReader again(raw);
            samples = jpxSamples(again);
        }
    }
    // poppler reads the coded data whole before openjpeg decodes it.
    qint64 coded = 0;
    if (samples > 0) {
        RawReader in(raw);
        while (coded <= limit) {
            const quint64 step = 1 << 20;
            const qint64 before = in.pos;
            in.skip(step);
            coded += in.pos - before;
            if (in.pos - before < qint64(step))
                break;
        }
    }
    return add(samples, coded);
}

bool isStartOfFrame(quint32 marker)
{
    return marker >= 0xffc0 && marker <= 0xffcf && marker != 0xffc4 && marker != 0xffc8 && marker != 0xffcc;
}

// libjpeg keeps the whole image's coefficients (64 of 2 bytes a block of
// each component, in whole MCUs) when the image has several scans: a
// progressive one, or one whose first scan holds some of its components.
qint64 dctBytes(Stream *raw)
{
    RawReader in(raw);
    quint32 c = 0, previous = 0;
    // poppler looks for the start of the image past any leading bytes.
    while (!(previous == 0xff && c == 0xd8)) {
        previous = c;
        if (!in.byte(&c))
            return 0;
    }
    bool progressive = false;
    quint32 width = 0, height = 0, components = 0;
    quint32 sampling[4] = {};
    quint32 marker;
    while (in.u16(&marker)) {
        while (marker == 0xffff) {
            quint32 next;
            if (!in.byte(&next))
                return 0;
            marker = 0xff00 | next;
        }
        if ((marker & 0xff00) != 0xff00 || marker == 0xffd9)
            return 0;
        if (marker == 0xff01 || (marker >= 0xffd0 && marker <= 0xffd7))
            continue;
        quint32 length;
        if (!in.u16(&length) || length < 2)
            return 0;
        if (isStartOfFrame(marker)) {
            quint32 precision;
            if (!in.byte(&precision) || !in.u16(&height) || !in.u16(&width) || !in.byte(&components))
                return 0;
            progressive = (marker & 0x3) == 0x2;
            for (quint32 i = 0; i < components; ++i) {
                quint32 id, factors, table;
                if (!in.byte(&id) || !in.byte(&factors) || !in.byte(&table))
                    return 0;
                if (i < 4)
                    sampling[i] = factors;
            }
            if (!in.skip(length - 8 - 3 * components))
                return 0;
            continue;
        }
        if (marker == 0xffda) {
            quint32 inScan;
            if (!in.byte(&inScan) || width == 0 || height == 0 || components == 0)
                return 0;
            if (!progressive && inScan >= components)
                return mul(mul(width, qMin<quint32>(components, 4)), 128);
            quint32 hMax = 1, vMax = 1;
            for (quint32 i = 0; i < qMin<quint32>(components, 4); ++i) {
                hMax = qMax(hMax, qMax<quint32>(sampling[i] >> 4, 1));
                vMax = qMax(vMax, qMax<quint32>(sampling[i] & 15, 1));
            }
            const qint64 mcuColumns = (qint64(width) + 8 * hMax - 1) / (8 * hMax);
            const qint64 mcuRows = (qint64(height) + 8 * vMax - 1) / (8 * vMax);
            qint64 bytes = 0;
            for (quint32 i = 0; i < components; ++i) {
                const quint32 h = i < 4 ? qMax<quint32>(sampling[i] >> 4, 1) : 1;
                const quint32 v = i < 4 ? qMax<quint32>(sampling[i] & 15, 1) : 1;
                bytes = add(bytes, mul(mul(mcuColumns * h, mcuRows * v), 128));
            }
            return bytes;
        }
        if (!in.skip(length - 2))
            return 0;
    }
    return 0;
}

} // namespace

qint64 decoderBytes(Stream *str, bool withJpx, qint64 limit)
{
    qint64 bytes = 0;
    for (Stream *s = str; s && bytes <= limit; s = s->getNextStream()) {
        switch (s->getKind()) {
        case strJBIG2:
            bytes = add(bytes, jbig2Bytes(static_cast<JBIG2Stream *>(s), limit));
            break;
        case strJPX:
            if (withJpx && s->getNextStream())
                bytes = add(bytes, jpxBytes(s->getNextStream(), limit));
            break;
        case strDCT:
            if (s->getNextStream())
                bytes = add(bytes, dctBytes(s->getNextStream()));
            break;
        default:
            break;
        }
    }
    return bytes;
}

} // namespace MlPdfDecodeCost
