#ifndef VOTESTIMAGES_H
#define VOTESTIMAGES_H

// Picture bytes for tests: encoded images, and pictures that lie about their
// size; and a FIFO named as a picture, watched. (VoPeakWatch, with which
// the pictures' tests weigh what decoding takes, comes with it.)

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtGui/QImage>
#include <QtGui/QImageWriter>

#include "votestresources.h"

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// The image as a file of the given format ("PNG", "JPEG", "BMP"...).
inline QByteArray voEncodeImage(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The CRC-32 of data, as PNG chunks carry it.
inline quint32 voCrc32(const QByteArray &data)
{
    quint32 crc = 0xffffffffu;
    for (const char c : data) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The value's bytes, most significant first (big) or last.
inline QByteArray voBytesOf(quint32 value, int count, bool big)
{
    QByteArray bytes(count, '\0');
    for (int i = 0; i < count; ++i)
        bytes[big ? count - 1 - i : i] = char(value >> (8 * i));
    return bytes;
}

// A real PNG whose header then claims width x height, with a valid checksum
// so a reader believes it: a decoder that trusted it would allocate the
// whole picture.
inline QByteArray voPngClaiming(const QByteArray &png, quint32 width, quint32 height)
{
    QByteArray bytes = png;
    auto put = [&bytes](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char(v >> (24 - 8 * i));
    };
    put(16, width);
    put(20, height);
    put(29, voCrc32(bytes.mid(12, 17))); // the IHDR chunk's checksum
    return bytes;
}

// A real 2 x 2 PNG whose header then claims width x height.
inline QByteArray voSmallPngClaiming(quint32 width, quint32 height)
{
    QImage image(2, 2, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    return voPngClaiming(voEncodeImage(image, "PNG"), width, height);
}

// An SVG document of side x side that shows picture (any format's bytes, of
// that MIME type) in an <image> as a data: URL: QtSvg decodes the picture
// as it reads the document.
inline QByteArray voSvgEmbedding(const QByteArray &picture, int side = 20, const char *mime = "image/png")
{
    const QByteArray n = QByteArray::number(side);
    return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='" + n +
           "' height='" + n + "'><image width='" + n + "' height='" + n + "' xlink:href='data:" + mime +
           ";base64," + picture.toBase64() + "'/></svg>";
}

// The share of pixels of a and b whose red, green or blue differ by more
// than tolerance: 0 for equal pictures, 1 when the sizes differ or a is null.
inline double voDifferingShare(const QImage &a, const QImage &b, int tolerance)
{
    if (a.size() != b.size() || a.isNull())
        return 1;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    qint64 differ = 0;
    for (int row = 0; row < x.height(); ++row) {
        const QRgb *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const QRgb *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            if (qAbs(qRed(p[col]) - qRed(q[col])) > tolerance || qAbs(qGreen(p[col]) - qGreen(q[col])) > tolerance
                || qAbs(qBlue(p[col]) - qBlue(q[col])) > tolerance)
                ++differ;
        }
    }
    return double(differ) / (double(x.width()) * x.height());
}

// A real PNG of a blank picture of width x height, 1 bit grey (decoded, a
// picture of width x height bits): its rows of zeros compress to a few KB
// however large it is (about 32 KB for 16000 x 16000).
inline QByteArray voBlankPng(quint32 width, quint32 height)
{
    const auto chunk = [](const QByteArray &type, const QByteArray &data) {
        return voBytesOf(quint32(data.size()), 4, true) + type + data + voBytesOf(voCrc32(type + data), 4, true);
    };
    // Each row: filter 0, then the row's bits.
    const QByteArray rows(int(height * (1 + (width + 7) / 8)), '\0');
    const QByteArray header = voBytesOf(width, 4, true) + voBytesOf(height, 4, true) + QByteArray("\x01\0\0\0\0", 5);
    // qCompress: the data's size in 4 bytes, then its zlib stream.
    return QByteArray("\x89PNG\r\n\x1a\n") + chunk("IHDR", header) + chunk("IDAT", qCompress(rows, 9).mid(4))
           + chunk("IEND", QByteArray());
}

// An ICO (or a CUR) of one entry whose data is picture, a PNG: its directory
// says 256 x 256 (0 x 0), the most an icon's directory can say.
inline QByteArray voIconOf(const QByteArray &picture, bool cursor = false)
{
    const QByteArray directory = voBytesOf(0, 2, false) + voBytesOf(cursor ? 2 : 1, 2, false) + voBytesOf(1, 2, false);
    const QByteArray entry = QByteArray(4, '\0') + voBytesOf(1, 2, false) + voBytesOf(32, 2, false)
                             + voBytesOf(quint32(picture.size()), 4, false) + voBytesOf(6 + 16, 4, false);
    return directory + entry + picture;
}

// A GIF of a logical screen of width x height whose one frame is 1 x 1 at
// its top left corner.
inline QByteArray voGifOfScreen(quint16 width, quint16 height)
{
    return "GIF89a" + voBytesOf(width, 2, false) + voBytesOf(height, 2, false) + QByteArray("\0\0\0", 3) + ","
           + QByteArray(4, '\0') + voBytesOf(1, 2, false) + voBytesOf(1, 2, false)
           // No colour table; the frame's codes: clear, colour 0, end.
           + QByteArray("\0\x02\x02\x44\x01\0;", 7);
}

// A 1 bit BMP's headers claiming width x height (a negative height: stored
// top-down), without its rows.
inline QByteArray voBmpClaiming(qint32 width, qint32 height)
{
    const QByteArray info = voBytesOf(40, 4, false) + voBytesOf(quint32(width), 4, false)
                            + voBytesOf(quint32(height), 4, false) + voBytesOf(1, 2, false) + voBytesOf(1, 2, false)
                            + QByteArray(16, '\0') + voBytesOf(2, 4, false) + QByteArray(4, '\0');
    const QByteArray palette("\0\0\0\0\xff\xff\xff\0", 8);
    const quint32 offset = 14 + 40 + 8;
    return "BM" + voBytesOf(offset, 4, false) + QByteArray(4, '\0') + voBytesOf(offset, 4, false) + info + palette;
}

// A zlib stream of count zero bytes, made without them: one block of fixed
// codes, a literal zero, then copies of 258 bytes from one byte back (13
// bits each: a few MB describe a GB).
inline QByteArray voDeflateZeros(qint64 count)
{
    QByteArray out("\x78\x01", 2);
    quint32 bits = 0;
    int held = 0;
    const auto put = [&](quint32 value, int length) { // LSB first
        bits |= value << held;
        held += length;
        while (held >= 8) {
            out += char(bits & 0xff);
            bits >>= 8;
            held -= 8;
        }
    };
    // Huffman codes go most significant bit first.
    const auto code = [&](quint32 value, int length) {
        quint32 reversed = 0;
        for (int i = 0; i < length; ++i)
            reversed |= ((value >> i) & 1u) << (length - 1 - i);
        put(reversed, length);
    };
    put(1, 1); // the last block
    put(1, 2); // of fixed codes
    qint64 left = count;
    if (left > 0) {
        code(0x30, 8); // the literal 0
        --left;
    }
    for (; left >= 258; left -= 258) {
        code(0xc5, 8); // length 258
        code(0, 5); // distance 1
    }
    for (; left > 0; --left)
        code(0x30, 8);
    code(0, 7); // end of block
    if (held > 0)
        put(0, 8 - held);
    // Adler-32 of zeros: 1, and the count.
    return out + voBytesOf(quint32(count % 65521) << 16 | 1u, 4, true);
}

// A real PNG of a blank (all zero) picture: 8-bit RGB (colour 2), grey
// (0), grey with alpha (4) or RGBA (6), interlaced or not, a few bytes for
// each 258 of its rows.
inline QByteArray voZeroPng(quint32 width, quint32 height, int colour, bool interlaced)
{
    const int channels = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
    const auto rowsBytes = [channels](qint64 w, qint64 h) { return w > 0 && h > 0 ? h * (1 + w * channels) : 0; };
    qint64 count = 0;
    if (!interlaced) {
        count = rowsBytes(width, height);
    } else {
        // Adam7's passes: first column and row, and their steps.
        static const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                         {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        for (const auto &p : passes)
            count += rowsBytes((qint64(width) - p[0] + p[2] - 1) / p[2], (qint64(height) - p[1] + p[3] - 1) / p[3]);
    }
    const auto chunk = [](const QByteArray &type, const QByteArray &data) {
        return voBytesOf(quint32(data.size()), 4, true) + type + data + voBytesOf(voCrc32(type + data), 4, true);
    };
    QByteArray header = voBytesOf(width, 4, true) + voBytesOf(height, 4, true);
    header += char(8);
    header += char(colour);
    header += QByteArray(2, '\0');
    header += char(interlaced ? 1 : 0);
    return QByteArray("\x89PNG\r\n\x1a\n") + chunk("IHDR", header) + chunk("IDAT", voDeflateZeros(count))
           + chunk("IEND", QByteArray());
}

// How a JPEG made for a test codes its picture.
enum class VoJpegScans { Sequential, Progressive, ComponentsApart };

// A real JPEG of a 16 x 16 picture (colour, its chroma halved) whose frame
// then claims width x height: progressive, or sequential with every
// component in its first scan, or (ComponentsApart) with only the first
// component in it. libjpeg keeps the coefficients of the whole claimed
// picture for the last two, whatever size it is asked to decode at.
inline QByteArray voJpegClaiming(quint16 width, quint16 height, VoJpegScans scans)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(scans == VoJpegScans::Progressive);
    if (!writer.write(image))
        return QByteArray();
    int at = 2;
    while (at + 4 <= bytes.size()) {
        const uchar marker = uchar(bytes[at + 1]);
        const int length = (uchar(bytes[at + 2]) << 8) | uchar(bytes[at + 3]);
        if (marker == 0xc0 || marker == 0xc2) {
            bytes.replace(at + 5, 4, voBytesOf(height, 2, true) + voBytesOf(width, 2, true));
        } else if (marker == 0xda) {
            if (scans == VoJpegScans::ComponentsApart)
                bytes.replace(at, 2 + length, QByteArray("\xff\xda\x00\x08\x01\x01\x00\x00\x3f\x00", 10));
            break;
        }
        at += 2 + length;
    }
    return bytes;
}

// A FIFO at path, for a test of a reader that must never open it: while the
// watch lives, a thread keeps opening its writing end without waiting, which
// opens only while a reader waits in its own open, and closes it at once.
// That reader then reads an empty file instead of waiting for good (so a
// test of code that opens it ends), and opened() counts it.
class VoFifoWatch
{
public:
    explicit VoFifoWatch(const QString &path)
        : m_path(QFile::encodeName(path))
    {
        m_made = ::mkfifo(m_path.constData(), 0600) == 0;
        m_thread = std::thread([this] {
            while (!m_stop.load()) {
                const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    ++m_opened;
                    ::close(fd);
                }
                ::usleep(10000);
            }
        });
    }
    ~VoFifoWatch()
    {
        m_stop = true;
        m_thread.join();
        ::unlink(m_path.constData());
    }
    bool isMade() const { return m_made; }
    int opened() const { return m_opened.load(); }

private:
    QByteArray m_path;
    bool m_made = false;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_opened{0};
    std::thread m_thread;
};

#endif // VOTESTIMAGES_H
