#ifndef MLIMAGEREADER_H
#define MLIMAGEREADER_H

#include "mldocglobal.h"

#include <QtCore/QString>
#include <QtGui/QImage>

class QIODevice;
class QImageReader;

// Reads pictures through QImageReader without ever decoding a huge picture at
// its full size: the size the picture decodes to chooses the size to decode
// at (the header's, or where an ICO, CUR, GIF or BMP header can declare less,
// the one its structure shows: wexa_image_decoded_size).
// A format that can decode at a reduced size (JPEG, PNG, SVG) is asked to; a
// picture is refused when what its decoder holds on the way is beyond
// maxFullDecodePixels() (WEXAImageReduction: a progressive JPEG or an
// interlaced PNG is held whole, whatever size is asked of it), and an SVG
// document when the pictures it embeds are (wexa_svg_within_bound).
// Safe on any thread.
class MLDOC_EXPORT MlImageReader
{
public:
    // The picture of path with at most maxPixels pixels (0: no reduction,
    // the picture still within maxFullDecodePixels()),
    // its aspect ratio kept; a null image and the reason in error on failure
    // ("not a regular file" for a FIFO, a folder or a device, never waited on:
    // wexa_open_regular).
    static QImage read(const QString &path, qint64 maxPixels, QString *error = nullptr);
    // The same from an open device (bytes already in memory, say).
    static QImage read(QIODevice *device, qint64 maxPixels, QString *error = nullptr);
    // The size that a picture of size is reduced to for maxPixels: unchanged
    // when it has at most maxPixels pixels, else scaled by
    // sqrt(maxPixels / area), each side truncated, the aspect ratio kept.
    static QSize reducedSize(const QSize &size, qint64 maxPixels);

    // Largest picture decoded at full size when the format cannot decode at a
    // reduced size: the runtime's decoding bound, wexa_max_decoded_pixels()
    // (40 megapixels: 160 MiB as 32-bit pixels).
    static qint64 maxFullDecodePixels();
    // Largest header size accepted at all, for formats that decode reduced.
    static qint64 maxHeaderPixels() { return qint64(1) << 30; }

private:
    static QImage readBounded(QImageReader &reader, qint64 maxPixels, QString *error);
};

#endif // MLIMAGEREADER_H
