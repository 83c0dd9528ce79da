#ifndef VOTESTIMAGES_H
#define VOTESTIMAGES_H

// Picture bytes for tests: encoded images, and pictures that lie about their
// size; and a FIFO named as a picture, watched.

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtGui/QImage>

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
