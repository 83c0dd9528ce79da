// The size a picture decodes to, and the size its decoder holds on the way,
// read from the picture's own structure where its header says less than the
// decoder takes. Any thread.
#include "wexaimage.h"
#include "wexaimage_p.h"

#include <QtCore/QIODevice>
#include <QtCore/QtMath>
#include <QtGui/QImageReader>

#include <cctype>
#include <climits>

namespace {

// A JPEG's markers are walked this far at most to find its first scan; one
// whose first scan is not found by then counts as decoded whole.
const int kMaxJpegMarkers = 4096;
// What is looked at of a sequential device (nothing can be sought there).
const int kSequentialPeek = 256 << 10;
// An XBM's header is looked for this far into it.
const int kXbmHead = 4096;

quint32 littleEndian(const char *at, int bytes)
{
    quint32 value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | uchar(at[i]);
    return value;
}

quint32 bigEndian(const char *at, int bytes)
{
    quint32 value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | uchar(at[i]);
    return value;
}

int clampedInt(quint32 value)
{
    return int(qMin<quint32>(value, INT_MAX));
}

// ---- icons ---------------------------------------------------------------------

// The start of an ICO (type 1) or CUR (type 2) directory with entries.
bool looksLikeIconDirectory(const QByteArray &head)
{
    if (head.size() < 6 || littleEndian(head.constData(), 2) != 0)
        return false;
    const quint32 type = littleEndian(head.constData() + 2, 2);
    return (type == 1 || type == 2) && littleEndian(head.constData() + 4, 2) > 0;
}

// The picture of the ICO or CUR directory at device's position, as Qt
// decodes it: its first entry (a reader decodes the entry it is at, the
// first unless told to jump; a movie plays none), whose data when a PNG is
// decoded whole at the size of the PNG's own header, whatever the directory
// says (256 x 256 at most), and otherwise at the directory's size, Qt
// refusing one beyond 256 x 256. Qt finds the entry's PNG at its offset
// from the device's start. Invalid without a directory.
QSize iconDecodedSize(QIODevice *device)
{
    if (device->isSequential())
        return QSize();
    const qint64 start = device->pos();
    const QByteArray directory = device->peek(6 + 16);
    if (directory.size() < 6 + 16 || !looksLikeIconDirectory(directory))
        return QSize();
    const char *entry = directory.constData() + 6;
    QSize size(uchar(entry[0]) ? uchar(entry[0]) : 256, uchar(entry[1]) ? uchar(entry[1]) : 256);
    // An offset past the end holds no picture (and a seek there warns).
    const qint64 offset = littleEndian(entry + 12, 4);
    if (offset + 24 <= device->size() && device->seek(offset)) {
        const QByteArray png = device->read(24);
        // libpng reads the header chunk first or nothing.
        if (png.size() == 24 && png.startsWith("\x89PNG\r\n\x1a\n") && png.mid(12, 4) == "IHDR")
            size = QSize(clampedInt(bigEndian(png.constData() + 16, 4)), clampedInt(bigEndian(png.constData() + 20, 4)));
        device->seek(start);
    }
    return size;
}

// ---- BMP -------------------------------------------------------------------------

// The size a BMP's headers declare (a negative height: stored top-down),
// which Qt's reader leaves out past 16384 x 16384 though it is what the
// file claims. Invalid when head is no BMP's start.
QSize bmpDeclaredSize(const QByteArray &head)
{
    if (head.size() < 26 || !head.startsWith("BM"))
        return QSize();
    const quint32 infoSize = littleEndian(head.constData() + 14, 4);
    qint64 width;
    qint64 height;
    if (infoSize == 12) { // OS/2's core header: 16-bit sides
        width = littleEndian(head.constData() + 18, 2);
        height = littleEndian(head.constData() + 20, 2);
    } else if (infoSize >= 16) {
        width = qint32(littleEndian(head.constData() + 18, 4));
        height = qint32(littleEndian(head.constData() + 22, 4));
    } else {
        return QSize();
    }
    if (width <= 0 || height == 0)
        return QSize();
    return QSize(int(qMin<qint64>(width, INT_MAX)), int(qMin<qint64>(qAbs(height), INT_MAX)));
}

// ---- XBM -------------------------------------------------------------------------

// The number that ends a line "#define NAME N" (as Qt's reader takes it), -1
// for any other line.
int xbmDefine(const QByteArray &line)
{
    if (!line.startsWith("#define"))
        return -1;
    const QList<QByteArray> words = line.simplified().split(' ');
    if (words.size() < 3 || words.at(0) != "#define")
        return -1;
    // NAME is of letters, digits, '.' and '_'; the number starts right
    // after the blanks that follow it.
    for (const char c : words.at(1)) {
        if (!(isalnum(uchar(c)) || c == '.' || c == '_'))
            return -1;
    }
    const QByteArray &digits = words.at(2);
    int end = 0;
    while (end < digits.size() && isdigit(uchar(digits.at(end))))
        ++end;
    bool ok = false;
    const int value = end > 0 ? digits.left(qMin(end, 10)).toInt(&ok) : 0;
    return ok ? value : (end > 0 ? INT_MAX : -1);
}

// ---- JPEG ------------------------------------------------------------------------

// The bytes of a device from its position on, read where they lie without
// moving it for good.
class DeviceBytes
{
public:
    explicit DeviceBytes(QIODevice *device)
        : m_device(device)
        , m_start(device->pos())
    {
        if (device->isSequential())
            m_peeked = device->peek(kSequentialPeek);
    }
    ~DeviceBytes()
    {
        if (m_moved)
            m_device->seek(m_start);
    }
    QByteArray at(qint64 offset, int count)
    {
        if (m_device->isSequential())
            return offset < m_peeked.size() ? m_peeked.mid(int(offset), count) : QByteArray();
        if (m_start + offset + count > m_device->size())
            return QByteArray();
        m_moved = true;
        return m_device->seek(m_start + offset) ? m_device->read(count) : QByteArray();
    }

private:
    QIODevice *m_device;
    qint64 m_start;
    QByteArray m_peeked;
    bool m_moved = false;
};

// Whether libjpeg decodes the JPEG at device's position scanline by
// scanline, reduced as it goes when asked to: one sequential scan of all
// its components. A progressive JPEG, or one whose components come in
// separate scans, is held whole as coefficients first, whatever the size
// asked of it (as is any JPEG whose first scan is not found).
bool jpegDecodesAsItReads(QIODevice *device)
{
    DeviceBytes bytes(device);
    if (bytes.at(0, 2) != QByteArray("\xff\xd8", 2))
        return false;
    qint64 at = 2;
    int frame = 0; // the frame marker, and its components
    int components = 0;
    for (int markers = 0; markers < kMaxJpegMarkers; ++markers) {
        const QByteArray marker = bytes.at(at, 4);
        if (marker.size() < 2 || uchar(marker[0]) != 0xff)
            return false;
        const uchar code = uchar(marker[1]);
        if (code == 0xff) { // a fill byte
            at += 1;
            continue;
        }
        if (code == 0x01 || (code >= 0xd0 && code <= 0xd7)) { // no length
            at += 2;
            continue;
        }
        if (marker.size() < 4 || code == 0xd8 || code == 0xd9)
            return false;
        const quint32 length = bigEndian(marker.constData() + 2, 2);
        if (length < 2)
            return false;
        const bool isFrame = code >= 0xc0 && code <= 0xcf && code != 0xc4 && code != 0xc8 && code != 0xcc;
        if (isFrame) {
            const QByteArray header = bytes.at(at + 4, 6);
            if (header.size() < 6)
                return false;
            frame = code;
            components = uchar(header[5]);
        } else if (code == 0xda) {
            const QByteArray scan = bytes.at(at + 4, 1);
            // Baseline, extended sequential and sequential arithmetic coding,
            // each with every component in its first scan.
            const bool sequential = frame == 0xc0 || frame == 0xc1 || frame == 0xc9;
            return sequential && scan.size() == 1 && uchar(scan[0]) >= components;
        }
        at += 2 + length;
    }
    return false;
}

// ---- PNG --------------------------------------------------------------------------

// Whether Qt decodes the PNG that head starts reduced row by row: 8-bit
// colour rows (RGB, grey with alpha, RGBA), not interlaced. Any other PNG
// Qt decodes whole, then scales.
bool pngDecodesAsItReads(const QByteArray &head)
{
    if (head.size() < 29 || !head.startsWith("\x89PNG\r\n\x1a\n") || head.mid(12, 4) != "IHDR")
        return false;
    const int depth = uchar(head[24]);
    const int colour = uchar(head[25]);
    const int interlace = uchar(head[28]);
    return depth == 8 && (colour == 2 || colour == 4 || colour == 6) && interlace == 0;
}

} // namespace

QSize wexaXbmDeclaredSize(QIODevice *device)
{
    if (!device || !device->isOpen())
        return QSize();
    // Qt's reader skips lines up to the first one that starts with '#',
    // which gives the width, and the next the height.
    const QByteArray head = device->peek(kXbmHead);
    const int first = head.startsWith('#') ? 0 : head.indexOf("\n#") + 1;
    if (first < 0 || (first == 0 && !head.startsWith('#')))
        return QSize();
    const int second = head.indexOf('\n', first) + 1;
    if (second <= 0)
        return QSize();
    // The last line may end the bytes.
    int end = head.indexOf('\n', second);
    if (end < 0)
        end = head.size();
    const int width = xbmDefine(head.mid(first, second - first).trimmed());
    const int height = xbmDefine(head.mid(second, end - second).trimmed());
    return width > 0 && height > 0 ? QSize(width, height) : QSize();
}

QSize wexa_image_decoded_size(QImageReader *reader)
{
    if (!reader)
        return QSize();
    // Qt's reader finds out whether bytes are an XBM by decoding them whole:
    // bytes that declare one past the bound are judged by that before any
    // format is looked for (whatever format they turn out to be).
    const QSize xbm = wexaXbmDeclaredSize(reader->device());
    if (wexaPastBound(xbm))
        return xbm;
    // The format it decodes with; finding it opens a reader's named file.
    const QByteArray format = reader->format().toLower();
    QIODevice *device = reader->device();
    if (!device || !device->isOpen())
        return reader->size();
    const QByteArray head = device->peek(26);
    if (format == "ico" || format == "cur" || looksLikeIconDirectory(head)) {
        const QSize size = iconDecodedSize(device);
        if (size.isValid())
            return size;
    }
    if (format == "bmp") {
        const QSize size = bmpDeclaredSize(head);
        if (size.isValid())
            return size;
    }
    QSize size = reader->size();
    // A BMP stored top-down declares a negative height.
    if (size.width() > 0 && size.height() < 0)
        size.setHeight(size.height() == INT_MIN ? INT_MAX : -size.height());
    // Qt decodes a GIF into a picture of its logical screen, which the GIF's
    // size leaves out when it finds it out of proportion with the first
    // frame; a screen side of 0 takes the frame's, as the size has it.
    if ((format == "gif" || head.startsWith("GIF8")) && head.size() >= 10) {
        const int width = int(littleEndian(head.constData() + 6, 2));
        const int height = int(littleEndian(head.constData() + 8, 2));
        if (size.isValid())
            size = QSize(qMax(width, size.width()), qMax(height, size.height()));
        else if (width > 0 && height > 0)
            size = QSize(width, height);
    }
    return size;
}

WEXAImageReduction::WEXAImageReduction(QImageReader *reader)
{
    // Asked for its options, Qt's reader decodes an XBM whole.
    if (!reader || wexaPastBound(wexaXbmDeclaredSize(reader->device()))
        || !reader->supportsOption(QImageIOHandler::ScaledSize))
        return;
    const QByteArray format = reader->format().toLower();
    QIODevice *device = reader->device();
    if (format == "svg" || format == "svgz")
        m_kind = Drawn;
    else if (!device || !device->isOpen())
        m_kind = Whole;
    else if (format == "png" && pngDecodesAsItReads(device->peek(29)))
        m_kind = Rows;
    else if ((format == "jpeg" || format == "jpg") && jpegDecodesAsItReads(device))
        m_kind = Eighths;
}

QSize WEXAImageReduction::heldSize(const QSize &decoded, const QSize &scaled) const
{
    if (!decoded.isValid() || !scaled.isValid() || scaled == decoded)
        return decoded;
    const bool smaller = scaled.width() <= decoded.width() && scaled.height() <= decoded.height();
    switch (m_kind) {
    case Drawn:
        return scaled;
    case Rows:
        return smaller ? scaled : decoded;
    case Eighths: {
        // libjpeg decodes at N/8 of each side, Qt taking the least N that
        // keeps it as large as asked, then scales that.
        const double factor = qMin(double(decoded.width()) / scaled.width(), double(decoded.height()) / scaled.height());
        const int eighths = qBound(1, qCeil(8 / factor), 8);
        return QSize(int((qint64(decoded.width()) * eighths + 7) / 8), int((qint64(decoded.height()) * eighths + 7) / 8));
    }
    case Whole:
        break;
    }
    return decoded;
}
