#include "content/image/rnvectoriconsmanager.h"
#include "core/kit/voguikit.h"

#include <wexabridge.h>
#include <wexaimage.h>
#include <wexalog.h>
#include <wexautils.h>

#include <QtCore/QBuffer>
#include <QtCore/QtMath>
#include <QtGui/QFontInfo>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QImageWriter>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtSvg/QSvgRenderer>

#include <cerrno>
#include <unistd.h>

namespace {

// Read once, at the first glyph request, for the life of the process.
double deviceRatio()
{
    static const double ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    return ratio;
}

QDir iconDir() { return ZUDDataDir(QStringLiteral("icons")); }

// A name the script gives becomes part of a file name in the icon folder: it
// may not name another folder.
bool isPlainName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
           && !name.contains(QLatin1String("..")) && !name.contains(QChar(0));
}

// Writes the picture whole or not at all, its data on the disk before it
// takes its name: a file cut short (a full disk, the file size limit, a
// crash) would otherwise be served from the cache for ever. Encoded in
// memory first and written through WEXASaveFile, which says why a write
// fails where Qt's file engine takes a part written as success. False with
// *reason.
bool savePng(const QImage &picture, const QString &path, QString *reason)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "PNG");
    if (!writer.write(picture)) {
        *reason = writer.errorString();
        return false;
    }
    WEXASaveFile file;
    if (!file.open(path, WEXASaveFile::FollowOwnLinks, reason) || !file.write(png, reason))
        return false;
    // The writer waits for the disk only before it replaces a file; a new
    // one is waited for here (a stream has nothing to wait for: EINVAL).
    if (::fdatasync(file.file()->handle()) != 0 && errno != EINVAL && errno != EROFS) {
        *reason = qt_error_string(errno);
        return false;
    }
    return file.commit(reason);
}

} // namespace

RNVectorIconsManager::RNVectorIconsManager()
    : WEXAModule("RNVectorIconsManager")
{
}

RNVectorIconsManager::~RNVectorIconsManager() = default;

void RNVectorIconsManager::setBridge(WEXABridge *bridge)
{
    m_bridge = bridge;
    WEXAModule::setBridge(bridge);
}

QVariant RNVectorIconsManager::getConstants()
{
    return QVariantMap{{QStringLiteral("IconPath"), iconDir().absolutePath()}};
}

int RNVectorIconsManager::glyphPixelSize(int pointSize, double ratio)
{
    return int(std::ceil(pointSize * ratio));
}

QString RNVectorIconsManager::glyphKey(const QString &family, const QString &glyph, int pixelSize, const QColor &color)
{
    return QStringLiteral("%1_%2_%3_%4")
        .arg(family, glyph)
        .arg(pixelSize)
        .arg(QString::asprintf("#%08X", color.rgba()));
}

QString RNVectorIconsManager::createGlyphImagePathForFont(const QString &family, const QString &glyph, int size,
                                                          const QColor &color)
{
    if (size < 1 || size > MaxFontSize) {
        wexa_warning(VoTag::VecIconMgr, "invalid font size: %d", size);
        return QString();
    }
    const double ratio = deviceRatio();
    const QFont font(family, size);
    const QString resolved = QFontInfo(font).family();
    if (resolved != family)
        wexa_warning(VoTag::VecIconMgr, "font family does not match: %s: %s", qPrintable(family), qPrintable(resolved));

    const QString key = glyphKey(resolved, glyph, glyphPixelSize(size, ratio), color);
    const QString path = iconDir().absoluteFilePath(QString::fromLatin1(hbDataMd5(key.toUtf8())) + QLatin1String(".png"));
    if (QFile::exists(path))
        return path;

    const QSize sz = QFontMetrics(font).size(Qt::TextSingleLine, glyph);
    QPixmap pixmap(qRound(sz.width() * ratio), qRound(sz.height() * ratio));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    if (!pixmap.isNull()) {
        QPainter painter(&pixmap);
        painter.setPen(color);
        painter.setFont(font);
        painter.drawText(QRect(0, 0, sz.width(), sz.height()), Qt::AlignCenter | Qt::TextSingleLine, glyph);
    }
    QString reason = QStringLiteral("empty picture");
    if (pixmap.isNull() || !savePng(pixmap.toImage(), path, &reason)) {
        wexa_warning(VoTag::VecIconMgr, "save glyph image error: %s: %s", qPrintable(path), qPrintable(reason));
        return QString();
    }
    return path;
}

QString RNVectorIconsManager::createImagePathForSvg(const QString &name, const QByteArray &data)
{
    if (!isPlainName(name)) {
        wexa_warning(VoTag::VecIconMgr, "invalid icon name: %s", qPrintable(name));
        return QString();
    }
    const QString fileName = name + QLatin1Char('_') + QString::fromLatin1(hbDataMd5(data)) + QLatin1String(".png");
    const QString path = iconDir().absoluteFilePath(fileName);
    if (QFile::exists(path))
        return path;
    // QtSvg decodes the pictures a document embeds whole as it reads it.
    QString why;
    if (!wexa_svg_within_bound(data, QString(), &why)) {
        wexa_warning(VoTag::VecIconMgr, "load svg image error: %s: %s", qPrintable(path), qPrintable(why));
        return QString();
    }
    QSvgRenderer renderer;
    if (!renderer.load(data)) {
        wexa_warning(VoTag::VecIconMgr, "load svg image error: %s", qPrintable(path));
        return QString();
    }
    const QSize size = renderer.viewBox().size();
    QImage image;
    // A view box larger than any icon (8192 x 8192 pixels) fails like an
    // empty one instead of asking for gigabytes.
    if (size.width() >= 1 && size.height() >= 1 && qint64(size.width()) * size.height() <= MaxSvgPixels) {
        image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        if (!image.isNull()) {
            image.fill(Qt::transparent);
            QPainter painter(&image);
            renderer.render(&painter, QRectF());
        }
    }
    QString reason = QStringLiteral("empty picture");
    if (image.isNull() || !savePng(image, path, &reason)) {
        wexa_warning(VoTag::VecIconMgr, "save svg image error: %s: %s", qPrintable(path), qPrintable(reason));
        return QString();
    }
    return path;
}

void RNVectorIconsManager::settle(const QString &path, const QVariant &resolver, const QVariant &rejecter)
{
    if (!m_bridge)
        return;
    if (path.isEmpty())
        m_bridge->enqueueCallback(rejecter, QVariantList{QStringLiteral("create image error")});
    else
        m_bridge->enqueueCallback(resolver, QVariantList{path});
}

void RNVectorIconsManager::getImageForFont(const QVariant &fontName, const QVariant &glyph, const QVariant &fontSize,
                                           const QVariant &color, const QVariant &resolver, const QVariant &rejecter)
{
    settle(createGlyphImagePathForFont(fontName.toString(), glyph.toString(), fontSize.toInt(),
                                       wexa_variant_to_color(color)),
           resolver, rejecter);
}

QVariant RNVectorIconsManager::getImageForFontSync(const QVariant &fontName, const QVariant &glyph,
                                                   const QVariant &fontSize, const QVariant &color)
{
    return createGlyphImagePathForFont(fontName.toString(), glyph.toString(), fontSize.toInt(),
                                       wexa_variant_to_color(color));
}

void RNVectorIconsManager::getImageForSvg(const QVariant &name, const QVariant &data, const QVariant &resolver,
                                          const QVariant &rejecter)
{
    settle(createImagePathForSvg(name.toString(), data.toByteArray()), resolver, rejecter);
}

QVariant RNVectorIconsManager::getImageForSvgSync(const QVariant &name, const QVariant &data)
{
    return createImagePathForSvg(name.toString(), data.toByteArray());
}
