#ifndef VOTESTIMAGES_H
#define VOTESTIMAGES_H

// Picture bytes for tests: encoded images, and PNGs that lie about their size.

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtGui/QImage>

// The image as a file of the given format ("PNG", "JPEG", "BMP"...).
inline QByteArray voEncodeImage(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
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
    auto crc32 = [](const QByteArray &data) {
        quint32 crc = 0xffffffffu;
        for (const char c : data) {
            crc ^= quint8(c);
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    };
    put(16, width);
    put(20, height);
    put(29, crc32(bytes.mid(12, 17))); // the IHDR chunk's checksum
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

#endif // VOTESTIMAGES_H
