#include "wexaimage.h"
#include "wexaimage_p.h"
#include "wexabridge.h"
#include "wexahttp.h"
#include "wexahttprequest_p.h"
#include "wexalog.h"
#include "wexanetworking.h"

#include "wexautils.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>
#include <QtGui/QImageReader>
#include <QtGui/QMovie>
#include <QtNetwork/QNetworkReply>

#include <algorithm>
#include <atomic>
#include <memory>

// ---- requests and sources ----------------------------------------------------

QUrl WEXAURLRequest::urlFromString(const QString &text)
{
    if (text.startsWith(QLatin1String(":/")))
        return QUrl(QLatin1String("qrc") + text);
    if (text.startsWith(QLatin1Char('/')))
        return QUrl::fromLocalFile(text);
    // One holding a control character is refused (see the client).
    return WEXAHttpClient::urlFromText(text);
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
    const QSize size = wexa_image_decoded_size(&reader);
    if (size.isValid() && qint64(size.width()) * size.height() > wexa_max_decoded_pixels()) {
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

namespace {

// Reads at most this many picture files at once, off the GUI thread.
const int kReadingThreads = 2;
// A local file is read in pieces of this size, its load given up between
// them.
const qint64 kReadPiece = qint64(1) << 20;

// What a worker hands back: a file's bytes, or why there are none.
struct FileRead
{
    QByteArray data;
    int error = 0;
    QString message;
};

// Why a file is refused, with a warning naming its URL.
void refuse(FileRead *out, const QString &reason, const QString &url)
{
    out->error = -1;
    out->message = QStringLiteral("%1: %2").arg(reason, url);
    wexa_warning("wexaimage", "%s: %s", qPrintable(reason), qPrintable(url));
}

// The bytes of the picture file at path, judged before they are read: no
// more of it is taken than of a body over http, and a raster picture whose
// header declares more than the decoding bound is refused from its header
// (an SVG document is judged whole as it is decoded). Gives up between
// pieces of the read when stop is set.
void readFile(const QString &path, const QString &url, const std::atomic<bool> &stop, FileRead *out)
{
    QFile file;
    QString reason;
    // A resource, ":/...", is Qt's own.
    if (path.startsWith(QLatin1Char(':')) ? !file.open(QIODevice::ReadOnly)
                                          : !wexa_open_regular_file(&file, path, QIODevice::ReadOnly, &reason)) {
        out->error = QNetworkReply::ContentNotFoundError;
        out->message = reason.isEmpty() ? file.errorString() : reason;
        return;
    }
    const qint64 bound = Networking::MaxLoadBytes;
    const QString tooLarge = QStringLiteral("file too large: more than %1 bytes").arg(bound);
    if (file.size() > bound)
        return refuse(out, tooLarge, url);
    {
        // Asked for a format, Qt decodes an XBM whole to find it one.
        QSize size = wexaXbmDeclaredSize(&file);
        QImageReader reader(&file);
        if (!wexaPastBound(size)) {
            const QByteArray format = reader.format();
            size = format == "svg" || format == "svgz" ? QSize() : wexa_image_decoded_size(&reader);
        }
        if (wexaPastBound(size))
            return refuse(out, QStringLiteral("picture too large: %1x%2").arg(size.width()).arg(size.height()), url);
    }
    if (!file.seek(0)) {
        out->error = QNetworkReply::UnknownContentError;
        out->message = file.errorString();
        return;
    }
    QByteArray data;
    data.reserve(int(file.size()));
    while (!stop.load(std::memory_order_relaxed)) {
        const QByteArray piece = file.read(kReadPiece);
        if (piece.isEmpty()) {
            if (file.error() != QFileDevice::NoError) {
                out->error = QNetworkReply::UnknownContentError;
                out->message = file.errorString();
                return;
            }
            break;
        }
        // It may have grown since it was weighed.
        if (data.size() + piece.size() > bound)
            return refuse(out, tooLarge, url);
        data += piece;
    }
    out->data = data;
}

} // namespace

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
    // Reads picture files; made with the first, ended with the loader.
    QScopedPointer<QThreadPool> workers;
    std::atomic<bool> ending{false};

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
    // A worker still reading stops at its next piece. What they hand back
    // goes with this object's events.
    d->ending = true;
    if (d->workers) {
        d->workers->clear();
        d->workers->waitForDone();
    }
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

// The local file a load's URL names, empty for any other URL.
static QString localPathOf(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (url.isLocalFile())
        return url.toLocalFile();
    if (scheme == QLatin1String("qrc"))
        return QLatin1Char(':') + url.path();
    return scheme.isEmpty() ? url.path() : QString();
}

void ImageLoader::read(void *loadData, const QString &path)
{
    Q_D(ImageLoader);
    auto *load = static_cast<ImageLoaderPrivate::Load *>(loadData);
    if (!d->workers) {
        d->workers.reset(new QThreadPool);
        d->workers->setMaxThreadCount(kReadingThreads);
    }
    const QString url = load->url;
    const std::atomic<bool> *stop = &d->ending;
    // The loader waits for its workers before it goes, and what they hand
    // back goes with its events: neither outlives it.
    ImageLoader *self = this;
    d->workers->start([self, load, path, url, stop] {
        auto out = std::make_shared<FileRead>();
        readFile(path, url, *stop, out.get());
        QMetaObject::invokeMethod(self, [self, load, out] { self->decode(load, out->error, out->message, out->data); },
                                  Qt::QueuedConnection);
    });
}

void ImageLoader::decode(void *loadData, int error, const QString &text, const QByteArray &data)
{
    Q_D(ImageLoader);
    auto *load = static_cast<ImageLoaderPrivate::Load *>(loadData);
    WEXAImage *image = nullptr;
    QString message = text;
    // A cancelled load reaches no one: its picture is not decoded.
    if (!error && !load->cancelled) {
        image = new WEXAImage(d->bridge, data, load->url);
        if (!image->errorString().isEmpty()) {
            message = QStringLiteral("%1: %2").arg(image->errorString(), load->url);
            image->release();
            image = nullptr;
            error = -1;
        } else if (image->image().isNull() && !looksLikeText(data, load->url)) {
            image->release();
            image = nullptr;
            error = -1;
            message = QStringLiteral("cannot decode image: %1").arg(load->url);
        } else {
            addImageToCache(load->url, image);
        }
    }
    d->complete(load, image, error, message);
    if (image)
        image->release();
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
    // A URL Qt reads only by dropping what it holds (a control character)
    // names nothing: not read as a file, nor fetched.
    const QString problem = WexaHttpRequest::urlProblem(request.URL());
    if (!problem.isEmpty()) {
        QTimer::singleShot(0, this, [d, load, problem] {
            d->complete(load, nullptr, QNetworkReply::ProtocolUnknownError, problem);
        });
        return;
    }
    // A file of the machine is read off this thread.
    const QString path = localPathOf(request.URL());
    if (!path.isEmpty()) {
        read(load, path);
        return;
    }
    auto *task = new NetworkTaskHandler;
    QPointer<ImageLoaderHandler> guard(handler);
    connect(task, &NetworkTaskHandler::dataLoaderProgress, this, [load, guard](qint64 r, qint64 t) {
        if (guard && !load->cancelled)
            Q_EMIT guard->imageLoaderProgress(r, t);
    });
    connect(task, &NetworkTaskHandler::dataLoaderCompletion, this, [this, load, task](int error, const QString &text) {
        decode(load, error, text, task->data());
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

int ImageLoader::pendingLoads() const
{
    // A cancelled load calls back no one; a file's may still be read.
    const QList<ImageLoaderPrivate::Load *> &loads = d_func()->loads;
    return int(std::count_if(loads.cbegin(), loads.cend(), [](const ImageLoaderPrivate::Load *load) {
        return !load->cancelled;
    }));
}
