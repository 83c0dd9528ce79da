// Frames of a Lottie document drawn two ways: by our element tree and raster
// renderer, and by rlottie (the reference), with a comparison of the two
// pictures. Used by the renderer tests and the benchmark; one thread.
#ifndef LOTTIEORACLE_H
#define LOTTIEORACLE_H

#include "content/lottie/bmbase.h"
#include "content/lottie/bmtree.h"
#include "content/lottie/lottierasterrenderer.h"

#include <rlottie.h>

#include <QtCore/QJsonDocument>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <memory>

namespace LottieOracle {

// The blueprint of a document, or null when it does not read.
inline std::unique_ptr<BMBase> blueprint(const QByteArray &json, const QUrl &source = QUrl())
{
    QJsonObject document;
    QString error;
    if (!BMTree::readJson(json, &document, &error))
        return nullptr;
    std::unique_ptr<BMBase> root(new BMBase);
    BMTree::build(root.get(), document, source);
    return root;
}

// A copy of the blueprint evaluated at frame, as the frame thread builds it.
inline std::unique_ptr<BMBase> evaluate(const BMBase &blueprint, int frame)
{
    std::unique_ptr<BMBase> tree(new BMBase(blueprint));
    for (BMBase *element : tree->children()) {
        if (element->active(frame))
            element->updateProperties(frame);
    }
    return tree;
}

// Draws an evaluated tree onto image, stretched from the canvas size.
inline void paint(const BMBase &tree, int frame, QSizeF canvas, QImage *image)
{
    QPainter painter(image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (canvas.width() > 0 && canvas.height() > 0)
        painter.scale(image->width() / canvas.width(), image->height() / canvas.height());
    LottieRasterRenderer renderer(&painter);
    for (const BMBase *element : tree.children()) {
        if (element->active(frame))
            element->render(renderer);
    }
}

inline QSizeF canvasOf(const QByteArray &json)
{
    const QJsonObject o = QJsonDocument::fromJson(json).object();
    return QSizeF(o.value(QLatin1String("w")).toDouble(), o.value(QLatin1String("h")).toDouble());
}

inline QImage ours(const QByteArray &json, int frame, int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const std::unique_ptr<BMBase> root = blueprint(json);
    if (root)
        paint(*evaluate(*root, frame), frame, canvasOf(json), &image);
    return image;
}

// JSON text with "ty" and "t" first in every object: rlottie reads an item's
// kind and a keyframe's time before their other members (QJsonDocument writes members sorted by name).
inline QByteArray typeFirst(const QJsonValue &value)
{
    if (value.isArray()) {
        QByteArray out("[");
        const QJsonArray array = value.toArray();
        for (int i = 0; i < array.size(); ++i)
            out += (i ? "," : "") + typeFirst(array.at(i));
        return out + ']';
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        QStringList keys = object.keys();
        // A keyframe's time comes first too.
        for (const QString &first : {QStringLiteral("t"), QStringLiteral("ty")}) {
            if (keys.removeOne(first))
                keys.prepend(first);
        }
        QByteArray out("{");
        for (int i = 0; i < keys.size(); ++i) {
            const QByteArray key = QJsonDocument(QJsonArray{keys.at(i)}).toJson(QJsonDocument::Compact);
            out += (i ? "," : "") + key.mid(1, key.size() - 2) + ':' + typeFirst(object.value(keys.at(i)));
        }
        return out + '}';
    }
    const QByteArray scalar = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return scalar.mid(1, scalar.size() - 2);
}

inline QImage reference(const QByteArray &json, int frame, int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    static int serial = 0;
    auto animation = rlottie::Animation::loadFromData(
        typeFirst(QJsonDocument::fromJson(json).object()).toStdString(), "oracle" + std::to_string(++serial), "", false);
    if (!animation)
        return image;
    rlottie::Surface surface(reinterpret_cast<uint32_t *>(image.bits()), side, side, image.bytesPerLine());
    animation->renderSync(frame, surface, false);
    return image;
}

// The share of pixels (0 to 1) whose alpha or colour channels differ by more
// than tolerance between a and b.
inline qreal mismatch(const QImage &a, const QImage &b, int tolerance = 48)
{
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb *pa = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const QRgb *pb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const QRgb u = pa[x], v = pb[x];
            if (qAbs(qAlpha(u) - qAlpha(v)) > tolerance || qAbs(qRed(u) - qRed(v)) > tolerance
                || qAbs(qGreen(u) - qGreen(v)) > tolerance || qAbs(qBlue(u) - qBlue(v)) > tolerance)
                ++differing;
        }
    }
    return qreal(differing) / (a.width() * a.height());
}

// The share of pixels with any coverage.
inline qreal coverage(const QImage &image)
{
    int covered = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *p = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            covered += qAlpha(p[x]) > 16;
    }
    return qreal(covered) / (image.width() * image.height());
}

} // namespace LottieOracle

#endif // LOTTIEORACLE_H
