#include "mlimagereader.h"
#include "mlrenderpool_p.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QtMath>
#include <QtGui/QImageReader>

#include <wexaimage.h>
#include <wexautils.h>

qint64 MlImageReader::maxFullDecodePixels()
{
    return wexa_max_decoded_pixels();
}

QSize MlImageReader::reducedSize(const QSize &size, qint64 maxPixels)
{
    const qint64 area = qint64(size.width()) * size.height();
    if (maxPixels <= 0 || size.isEmpty() || area <= maxPixels)
        return size;
    const double f = std::sqrt(double(maxPixels) / double(area));
    const QSize target(qMax(1, int(size.width() * f)), qMax(1, int(size.height() * f)));
    return size.scaled(target, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QImage MlImageReader::read(const QString &path, qint64 maxPixels, QString *error)
{
    // QImageReader would open a FIFO given as a picture and wait for a writer.
    QFile file;
    if (!wexa_open_regular_file(&file, path, QIODevice::ReadOnly, error))
        return QImage();
    // The suffix names the format first, as it does for a reader of the path.
    QImageReader reader(&file, QFileInfo(path).suffix().toLower().toLatin1());
    return readBounded(reader, maxPixels, error);
}

QImage MlImageReader::read(QIODevice *device, qint64 maxPixels, QString *error)
{
    QImageReader reader(device);
    return readBounded(reader, maxPixels, error);
}

QImage MlImageReader::readBounded(QImageReader &reader, qint64 maxPixels, QString *error)
{
    // A decode takes seconds for a large picture and cannot be stopped.
    MlRenderPool::DirectCall call;
    // QtSvg decodes the pictures an SVG document embeds whole as it reads the
    // document, whatever size the document is drawn at.
    QString why;
    if (!wexa_image_embedded_within_bound(&reader, &why)) {
        if (error)
            *error = why;
        return QImage();
    }
    // How its decoder reduces it, read before the reader takes its header.
    const WEXAImageReduction reduction(&reader);
    // The size it decodes to: an icon's or a GIF's header can declare less.
    const QSize size = wexa_image_decoded_size(&reader);
    const qint64 area = size.isValid() ? qint64(size.width()) * size.height() : 0;
    const QString tooLarge = QStringLiteral("picture too large: %1x%2").arg(size.width()).arg(size.height());
    if (area > maxHeaderPixels()) {
        if (error)
            *error = tooLarge;
        return QImage();
    }
    const bool reduce = maxPixels > 0 && area > maxPixels && reader.supportsOption(QImageIOHandler::ScaledSize);
    const QSize target = reduce ? reducedSize(size, maxPixels) : size;
    // What the decoder holds on the way, whatever size is asked of it: a
    // progressive JPEG's coefficients, an interlaced PNG's rows, any picture
    // its format cannot reduce as it decodes, at full size.
    const QSize held = reduction.heldSize(size, target);
    if (held.isValid() && qint64(held.width()) * held.height() > maxFullDecodePixels()) {
        if (error)
            *error = tooLarge;
        return QImage();
    }
    if (reduce)
        reader.setScaledSize(target);
    QImage image = reader.read();
    if (image.isNull()) {
        if (error)
            *error = reader.errorString();
        return QImage();
    }
    if (maxPixels > 0 && qint64(image.width()) * image.height() > maxPixels)
        image = image.scaled(reducedSize(image.size(), maxPixels), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}
