#include "wexaimage.h"
#include "wexabridge.h"
#include "wexalog.h"
#include "wexanetworking.h"

#include "wexautils.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QXmlStreamReader>
#include <QtGui/QImageReader>
#include <QtGui/QMovie>

#include <zlib.h>

// ---- requests and sources ----------------------------------------------------

QUrl WEXAURLRequest::urlFromString(const QString &text)
{
    if (text.startsWith(QLatin1String(":/")))
        return QUrl(QLatin1String("qrc") + text);
    if (text.startsWith(QLatin1Char('/')))
        return QUrl::fromLocalFile(text);
    return QUrl(text);
}

WEXAURLRequest WEXAURLRequest::fromVariant(const QVariant &value)
{
    WEXAURLRequest r;
    if (value.type() == QVariant::Url) {
        r.m_url = value.toUrl();
    } else if (value.type() == QVariant::String) {
        r.m_url = urlFromString(value.toString());
    } else {
        const QVariantMap map = value.toMap();
        QString text = map.value(QStringLiteral("uri")).toString();
        if (text.isEmpty())
            text = map.value(QStringLiteral("url")).toString();
        r.m_url = urlFromString(text);
        if (map.contains(QStringLiteral("method")))
            r.m_method = map.value(QStringLiteral("method")).toString().toUpper().toLatin1();
        r.m_headers = map.value(QStringLiteral("headers")).toMap();
        r.m_body = map.value(QStringLiteral("body")).toString().toUtf8();
    }
    return r;
}

WEXAImageSource WEXAImageSource::fromVariant(const QVariant &value)
{
    WEXAImageSource s;
    s.m_request = WEXAURLRequest::fromVariant(value);
    if (value.type() == QVariant::Map) {
        const QVariantMap map = value.toMap();
        s.m_size = QSize(map.value(QStringLiteral("width")).toInt(), map.value(QStringLiteral("height")).toInt());
        if (map.contains(QStringLiteral("scale")))
            s.m_scale = map.value(QStringLiteral("scale")).toDouble();
    }
    return s;
}

// ---- WEXAImage ---------------------------------------------------------------

WEXAImage::WEXAImage(WEXABridge *, const QImage &image, const QString &url)
    : WEXASharedObject("WEXAImage")
    , m_image(image)
    , m_url(url)
{
}

WEXAImage::WEXAImage(WEXABridge *, const QPixmap &pixmap, const QString &url)
    : WEXASharedObject("WEXAImage")
    , m_image(pixmap.toImage())
    , m_pixmap(pixmap)
    , m_url(url)
{
}

// ---- the decoding bound ------------------------------------------------------

namespace {

const qint64 kMaxDecodedPixels = 40 * 1000 * 1000;
// SVG documents embedded in SVG documents are followed this deep.
const int kMaxSvgNesting = 8;
// QtSvg unpacks a gzip-packed document whole, however large it unpacks.
const int kMaxSvgUnpacked = 64 << 20;

// What the pictures of one document being checked have taken so far.
struct PictureBudget
{
    qint64 pixels = 0;
    int depth = 0;
    QString reason;
};

bool checkDocument(const QByteArray &document, const QString &folder, PictureBudget *budget);

bool isSvgFormat(const QByteArray &format)
{
    return format == "svg" || format == "svgz";
}

// The gzip members of packed, one after the other, as QtSvg unpacks them;
// false when they unpack to more than kMaxSvgUnpacked bytes or are damaged.
bool unpackSvg(const QByteArray &packed, QByteArray *text)
{
    z_stream zs = {};
    // windowBits 15 + 16: a gzip wrapper.
    if (inflateInit2(&zs, 15 + 16) != Z_OK)
        return false;
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.constData()));
    zs.avail_in = uInt(packed.size());
    QByteArray out(qMin(qMax(packed.size() * 4, 4096), kMaxSvgUnpacked), Qt::Uninitialized);
    int used = 0;
    bool ok = true;
    while (ok) {
        if (used == out.size()) {
            if (out.size() >= kMaxSvgUnpacked) {
                ok = false;
                break;
            }
            out.resize(qMin(out.size() * 2, kMaxSvgUnpacked));
        }
        zs.next_out = reinterpret_cast<Bytef *>(out.data() + used);
        zs.avail_out = uInt(out.size() - used);
        const int rc = inflate(&zs, Z_NO_FLUSH);
        used = out.size() - int(zs.avail_out);
        if (rc == Z_STREAM_END) {
            if (zs.avail_in == 0)
                break;
            ok = inflateReset(&zs) == Z_OK; // the next member
        } else if (rc != Z_OK && !(rc == Z_BUF_ERROR && zs.avail_out == 0)) {
            ok = false;
        }
    }
    inflateEnd(&zs);
    out.resize(used);
    *text = out;
    return ok;
}

bool refuse(PictureBudget *budget, const QString &reason)
{
    budget->reason = reason;
    return false;
}

// The SVG document that reader is about to read, if it reads one; fileName
// is the name of the file QtSvg reads it through (none for a file opened
// from its descriptor, or for bytes).
bool checkReaderDocument(QImageReader &reader, const QString &fileName, PictureBudget *budget)
{
    QIODevice *device = reader.device();
    // The format a reader is given is only a hint: it reads what the bytes
    // are.
    if (!device || !(isSvgFormat(reader.format()) || isSvgFormat(QImageReader::imageFormat(device))))
        return true;
    const qint64 at = device->pos();
    const QByteArray bytes = device->readAll();
    device->seek(at);
    // QtSvg reads a plain document of a named file through the file, and
    // then resolves relative names from the file's folder.
    QString folder;
    if (!fileName.isEmpty() && !bytes.startsWith("\x1f\x8b"))
        folder = QFileInfo(fileName).absolutePath();
    return checkDocument(bytes, folder, budget);
}

// A picture QtSvg would decode whole: the SVG document it may be first, then
// its declared size.
bool checkPicture(QImageReader &reader, const QString &fileName, PictureBudget *budget)
{
    if (!checkReaderDocument(reader, fileName, budget))
        return false;
    const QSize size = reader.size();
    if (!size.isValid())
        return true;
    budget->pixels += qint64(size.width()) * size.height();
    if (budget->pixels > kMaxDecodedPixels)
        return refuse(budget, QStringLiteral("embedded picture too large: %1x%2").arg(size.width()).arg(size.height()));
    return true;
}

// A named picture, decoded by QtSvg as QImage(name) decodes a file.
bool checkFile(const QString &path, PictureBudget *budget)
{
    QFile file;
    if (path.startsWith(QLatin1Char(':'))) {
        file.setFileName(path);
        if (!file.open(QIODevice::ReadOnly))
            return true;
    } else {
        if (!QFileInfo::exists(path))
            return true;
        QString why;
        if (!wexa_open_regular_file(&file, path, QIODevice::ReadOnly, &why)) {
            // A FIFO would hold QtSvg's open for good; an unreadable file it
            // cannot read either.
            if (why == QLatin1String("not a regular file"))
                return refuse(budget, QStringLiteral("embedded picture not a regular file: %1").arg(path));
            return true;
        }
    }
    QImageReader reader(&file, QFileInfo(path).suffix().toLower().toLatin1());
    return checkPicture(reader, path, budget);
}

// One xlink:href value, read as QtSvg reads an <image>'s.
bool checkReference(const QString &value, const QString &folder, PictureBudget *budget)
{
    const QString name = value.trimmed();
    if (name.isEmpty())
        return true;
    if (name.startsWith(QLatin1String("data"))) {
        int at = name.lastIndexOf(QLatin1String("base64,"));
        if (at < 0)
            return true;
        QByteArray bytes = QByteArray::fromBase64(name.midRef(at + 7).toLatin1());
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        return checkPicture(reader, QString(), budget);
    }
    if (!checkFile(name, budget))
        return false;
    if (!folder.isEmpty() && QFileInfo(name).isRelative() && QUrl(name).isRelative()) {
        const QString inFolder = QDir(folder).absoluteFilePath(name);
        if (QFileInfo(inFolder).absoluteFilePath() != QFileInfo(name).absoluteFilePath())
            return checkFile(inFolder, budget);
    }
    return true;
}

bool checkDocument(const QByteArray &document, const QString &folder, PictureBudget *budget)
{
    if (budget->depth >= kMaxSvgNesting)
        return refuse(budget, QStringLiteral("svg documents nested too deep"));
    QByteArray text = document;
    if (document.startsWith("\x1f\x8b") && !unpackSvg(document, &text))
        return refuse(budget, QStringLiteral("svg document unpacks to more than %1 MiB or is damaged")
                                  .arg(kMaxSvgUnpacked >> 20));
    ++budget->depth;
    // The reader QtSvg reads with, without namespaces: the same tokens, the
    // same entities, the same end at an error.
    QXmlStreamReader xml(text);
    xml.setNamespaceProcessing(false);
    bool ok = true;
    while (ok && !xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        for (const QXmlStreamAttribute &attribute : attributes) {
            if (attribute.qualifiedName() == QLatin1String("xlink:href")
                && !checkReference(attribute.value().toString(), folder, budget)) {
                ok = false;
                break;
            }
        }
    }
    --budget->depth;
    return ok;
}

} // namespace

qint64 wexa_max_decoded_pixels()
{
    return kMaxDecodedPixels;
}

bool wexa_svg_within_bound(const QByteArray &document, const QString &folder, QString *reason)
{
    PictureBudget budget;
    if (checkDocument(document, folder, &budget))
        return true;
    if (reason)
        *reason = budget.reason;
    return false;
}

bool wexa_image_embedded_within_bound(QImageReader *reader, QString *reason)
{
    PictureBudget budget;
    const auto *file = reader ? qobject_cast<QFile *>(reader->device()) : nullptr;
    if (!reader || checkReaderDocument(*reader, file ? file->fileName() : QString(), &budget))
        return true;
    if (reason)
        *reason = budget.reason;
    return false;
}

// The picture of data unless it is beyond the decoding bound (*error then
// says why).
static QImage decodeBounded(const QByteArray &data, const QString &url, QString *error)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!wexa_image_embedded_within_bound(&reader, error)) {
        wexa_warning("wexaimage", "%s: %s", qPrintable(*error), qPrintable(url));
        return QImage();
    }
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > kMaxDecodedPixels) {
        *error = QStringLiteral("picture too large: %1x%2").arg(size.width()).arg(size.height());
        wexa_warning("wexaimage", "%s: %s", qPrintable(*error), qPrintable(url));
        return QImage();
    }
    return reader.read();
}

WEXAImage::WEXAImage(WEXABridge *, const QByteArray &data, const QString &url)
    : WEXASharedObject("WEXAImage")
    , m_data(data)
    , m_url(url)
{
    m_image = decodeBounded(data, url, &m_error);
}

WEXAImage::~WEXAImage()
{
    delete m_movie;
    delete m_movieBuffer;
}

QPixmap WEXAImage::pixmap() const
{
    if (m_pixmap.isNull() && !m_image.isNull())
        m_pixmap = QPixmap::fromImage(m_image);
    return m_pixmap;
}

QMovie *WEXAImage::movie()
{
    // Bytes beyond the decoding bound are not decoded frame by frame either.
    if (!m_movie && !m_data.isEmpty() && m_error.isEmpty()) {
        m_movieBuffer = new QBuffer;
        m_movieBuffer->setData(m_data);
        m_movieBuffer->open(QIODevice::ReadOnly);
        m_movie = new QMovie(m_movieBuffer);
        if (!m_movie->isValid()) {
            delete m_movie;
            m_movie = nullptr;
        }
    }
    return m_movie;
}

void WEXAImage::startMovie()
{
    if (QMovie *m = movie())
        m->start();
}

void WEXAImage::stopMovie()
{
    if (m_movie)
        m_movie->stop();
}

// ---- ImageLoaderHandler --------------------------------------------------------

ImageLoaderHandler::ImageLoaderHandler(bool single, QObject *parent)
    : QObject(parent)
    , WEXASharedObject("ImageLoaderHandler")
    , m_single(single)
{
}

ImageLoaderHandler::~ImageLoaderHandler()
{
    if (m_image)
        m_image->release();
}

WEXAImage *ImageLoaderHandler::queryImage()
{
    if (m_image)
        m_image->addRef();
    return m_image;
}

void ImageLoaderHandler::setResult(WEXAImage *image)
{
    if (m_image)
        m_image->release();
    m_image = image;
}

// ---- ImageLoader -------------------------------------------------------------------

class ImageLoaderPrivate
{
public:
    struct Load
    {
        ImageLoaderHandler *handler;
        QString url;
        bool cancelled = false;
    };
    WEXABridge *bridge = nullptr;
    QHash<QString, WEXAImage *> cache; // one reference each
    QList<Load *> loads;
    int nextKey = 1;

    void complete(Load *load, WEXAImage *image, int error, const QString &text)
    {
        loads.removeAll(load);
        ImageLoaderHandler *handler = load->handler;
        if (!load->cancelled) {
            if (handler->isSingle()) {
                if (image)
                    image->addRef();
                handler->setResult(image);
            }
            Q_EMIT handler->imageLoaderCompletion(error, text, load->url);
            handler->release();
        }
        delete load;
    }
};

ImageLoader::ImageLoader(WEXABridge *bridge)
    : QObject(nullptr)
    , d_ptr(new ImageLoaderPrivate)
{
    d_ptr->bridge = bridge;
}

ImageLoader::~ImageLoader()
{
    Q_D(ImageLoader);
    for (ImageLoaderPrivate::Load *load : qAsConst(d->loads)) {
        if (!load->cancelled)
            load->handler->release();
        load->cancelled = true;
    }
    qDeleteAll(d->loads);
    d->loads.clear();
    clearCache();
}

static bool looksLikeText(const QByteArray &data, const QString &url)
{
    return url.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive) || data.left(1024).contains("<svg");
}

void ImageLoader::loadImageWithURLRequest(const WEXAURLRequest &request, ImageLoaderHandler *handler)
{
    Q_D(ImageLoader);
    if (!handler)
        return;
    handler->addRef(); // the loader holds the handler during the load
    auto *load = new ImageLoaderPrivate::Load{handler, request.URL().toString()};
    d->loads.append(load);
    if (WEXAImage *cached = d->cache.value(load->url)) {
        cached->addRef();
        QTimer::singleShot(0, this, [d, load, cached] {
            d->complete(load, cached, 0, QString());
            cached->release();
        });
        return;
    }
    Networking *net = d->bridge ? d->bridge->networking() : nullptr;
    if (!net || request.isEmpty()) {
        QTimer::singleShot(0, this, [d, load] { d->complete(load, nullptr, -1, QStringLiteral("invalid image source")); });
        return;
    }
    auto *task = new NetworkTaskHandler;
    QPointer<ImageLoaderHandler> guard(handler);
    connect(task, &NetworkTaskHandler::dataLoaderProgress, this, [load, guard](qint64 r, qint64 t) {
        if (guard && !load->cancelled)
            Q_EMIT guard->imageLoaderProgress(r, t);
    });
    connect(task, &NetworkTaskHandler::dataLoaderCompletion, this, [this, d, load, task](int error, const QString &text) {
        WEXAImage *image = nullptr;
        QString message = text;
        if (!error) {
            image = new WEXAImage(d->bridge, task->data(), load->url);
            if (!image->errorString().isEmpty()) {
                message = QStringLiteral("%1: %2").arg(image->errorString(), load->url);
                image->release();
                image = nullptr;
                error = -1;
            } else if (image->image().isNull() && !looksLikeText(task->data(), load->url)) {
                image->release();
                image = nullptr;
                error = -1;
                message = QStringLiteral("cannot decode image: %1").arg(load->url);
            } else if (!load->cancelled) {
                addImageToCache(load->url, image);
            }
        }
        d->complete(load, image, error, message);
        if (image)
            image->release();
        task->release();
    });
    net->loadDataWithURLRequest(request, task);
}

void ImageLoader::cancelRequest(ImageLoaderHandler *handler)
{
    Q_D(ImageLoader);
    for (ImageLoaderPrivate::Load *load : qAsConst(d->loads)) {
        if (load->handler == handler && !load->cancelled) {
            load->cancelled = true;
            handler->release();
        }
    }
}

WEXAImage *ImageLoader::queryImageForUrl(const QString &url)
{
    Q_D(ImageLoader);
    WEXAImage *image = d->cache.value(url);
    if (image)
        image->addRef();
    return image;
}

void ImageLoader::addImageToCache(const QString &url, WEXAImage *image)
{
    Q_D(ImageLoader);
    if (!image)
        return;
    image->addRef();
    if (WEXAImage *old = d->cache.value(url))
        old->release();
    d->cache.insert(url, image);
}

QString ImageLoader::addImageToCache(WEXAImage *image)
{
    Q_D(ImageLoader);
    const QString key = QStringLiteral("wexacache://image/%1").arg(d->nextKey++);
    addImageToCache(key, image);
    return key;
}

void ImageLoader::removeImageCache(const QString &key)
{
    Q_D(ImageLoader);
    if (WEXAImage *old = d->cache.take(key))
        old->release();
}

void ImageLoader::clearCache()
{
    Q_D(ImageLoader);
    const QHash<QString, WEXAImage *> cache = std::move(d->cache);
    d->cache.clear();
    for (WEXAImage *image : cache)
        image->release();
}

int ImageLoader::pendingLoads() const { return d_func()->loads.size(); }
