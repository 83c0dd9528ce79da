#ifndef WEXAIMAGE_H
#define WEXAIMAGE_H

#include "wexaglobal.h"
#include "wexaobject.h"
#include <QtCore/QObject>
#include <QtCore/QUrl>
#include <QtCore/QVariant>
#include <QtGui/QImage>
#include <QtGui/QPixmap>

class QImageReader;
class QMovie;
class WEXABridge;
class ImageLoaderPrivate;

class WEXA_EXPORT WEXAURLRequest
{
public:
    WEXAURLRequest() = default;
    explicit WEXAURLRequest(const QUrl &url) : m_url(url) {}
    // A URL text, or a map with "uri" (or "url"), "method", "headers", "body".
    static WEXAURLRequest fromVariant(const QVariant &value);
    // Resolves "file", "qrc", ":/x", plain paths and network URLs.
    static QUrl urlFromString(const QString &text);

    QUrl URL() const { return m_url; }
    bool isEmpty() const { return m_url.isEmpty(); }
    QByteArray method() const { return m_method; }
    QVariantMap headers() const { return m_headers; }
    QByteArray body() const { return m_body; }
    bool operator==(const WEXAURLRequest &o) const { return m_url == o.m_url && m_method == o.m_method; }

private:
    QUrl m_url;
    QByteArray m_method = "GET";
    QVariantMap m_headers;
    QByteArray m_body;
};

class WEXA_EXPORT WEXAImageSource
{
public:
    WEXAImageSource() = default;
    // A URL text, or a map {uri, width, height, scale}.
    static WEXAImageSource fromVariant(const QVariant &value);
    const WEXAURLRequest &request() const { return m_request; }
    QSize size() const { return m_size; }
    double scale() const { return m_scale; }
    bool isEmpty() const { return m_request.isEmpty(); }
    bool operator==(const WEXAImageSource &o) const { return m_request == o.m_request && m_size == o.m_size; }

private:
    WEXAURLRequest m_request;
    QSize m_size;
    double m_scale = 1.0;
};

// Pictures come from files, the network and peers, and a header may declare
// any size: decoding allocates what it declares before a pixel is read. No
// picture of more pixels than this (160 MB as 32-bit pixels) is decoded whole,
// nor, together, the pictures an SVG document embeds or names: QtSvg decodes
// each of them whole as it reads the document, wherever it is drawn.
WEXA_EXPORT qint64 wexa_max_decoded_pixels();
// Whether QtSvg may read the SVG document (text, or gzip-packed): the pictures
// of its xlink:href attributes, embedded (data: URLs) or named (paths, a
// file: URL being a relative one; a relative name from folder, the folder of
// the document's file, and from the working folder: QtSvg takes one or the
// other by how it reads the document), nested documents and theirs included,
// hold at most wexa_max_decoded_pixels() pixels together, each counted at the
// size it decodes to (wexa_image_decoded_size); documents nest at most 8
// deep, the outer one counted, a packed one unpacks to at most 64 MiB, and a
// named file that is no regular file (a FIFO would hold QtSvg for good) is
// refused. A named file is the one QtSvg opens: the name itself, or when
// that does not open (missing, a folder, unreadable), the first that opens
// of the name with each picture suffix QImageReader knows appended, in its
// order ("big" is read as "big.png"). False with the reason otherwise. Any
// thread.
WEXA_EXPORT bool wexa_svg_within_bound(const QByteArray &document, const QString &folder, QString *reason = nullptr);
// The same for what reader is about to decode, called before its size() or
// read() (QtSvg reads the whole document for either): true at once for a
// picture that is no SVG document, whose size the caller checks with
// wexa_image_decoded_size. The reader's device keeps its position.
WEXA_EXPORT bool wexa_image_embedded_within_bound(QImageReader *reader, QString *reason = nullptr);
// The size reader decodes its picture to, which is what it allocates: the
// size the picture's header declares (QImageReader::size(); a BMP stored
// top-down declares a negative height, counted as positive), except where a
// format's header can declare less than Qt decodes: an ICO or CUR decodes a
// PNG entry (the first: a reader decodes the entry it is at) at the PNG's own
// size, whatever its directory says, and a GIF the logical screen its size
// may leave out; and a BMP counts the size its headers declare, which Qt's
// reader leaves out past 16384 x 16384. Invalid when unknown. Call it after
// wexa_image_embedded_within_bound and before the reader's size() or read();
// a reader given a file name then has it open. Any thread.
WEXA_EXPORT QSize wexa_image_decoded_size(QImageReader *reader);
// How the decoder of a picture reduces it when asked for a smaller size
// (QImageReader::setScaledSize), read from the picture's structure: made
// before the reader's size() or read(), its device at the picture's start
// (the device keeps its position). Any thread.
class WEXA_EXPORT WEXAImageReduction
{
public:
    explicit WEXAImageReduction(QImageReader *reader);
    // The size of what the decoder holds to decode a picture of size decoded
    // (wexa_image_decoded_size) at scaled, to be weighed against the bound:
    // scaled itself for an SVG document (its embedded pictures are weighed
    // by wexa_image_embedded_within_bound) and for a PNG of 8-bit colour rows
    // not interlaced (reduced row by row), the size libjpeg decodes at (an
    // eighth of each side at least) for a JPEG of one sequential scan. Any
    // other picture is held whole whatever the size asked of it: a
    // progressive JPEG, or one whose components come in separate scans
    // (libjpeg keeps all their coefficients), an interlaced, grey, palette or
    // 16-bit PNG (Qt decodes it whole, then scales it), and the formats Qt
    // cannot scale as it reads.
    QSize heldSize(const QSize &decoded, const QSize &scaled) const;

private:
    enum Kind { Whole, Rows, Eighths, Drawn };
    Kind m_kind = Whole;
};

// A loaded image: decoded picture, raw bytes and, for animations, a movie.
class WEXA_EXPORT WEXAImage : public WEXASharedObject
{
public:
    WEXAImage(WEXABridge *bridge, const QImage &image, const QString &url);
    WEXAImage(WEXABridge *bridge, const QPixmap &pixmap, const QString &url);
    WEXAImage(WEXABridge *bridge, const QByteArray &data, const QString &url);
    ~WEXAImage() override;

    QImage image() const { return m_image; }
    QPixmap pixmap() const;
    QByteArray data() const { return m_data; }
    QString url() const { return m_url; }
    // Why the bytes were not decoded (a picture beyond the decoding bound:
    // "picture too large: WxH"...); empty otherwise. Such bytes make no
    // movie either.
    QString errorString() const { return m_error; }
    QMovie *movie();
    void startMovie();
    void stopMovie();

private:
    QImage m_image;
    mutable QPixmap m_pixmap;
    QByteArray m_data;
    QString m_url;
    QString m_error;
    QMovie *m_movie = nullptr;
    class QBuffer *m_movieBuffer = nullptr;
};

// Receives image loads. single: serves one image at a time (queryImage());
// otherwise results are taken by URL from the loader's cache.
class WEXA_EXPORT ImageLoaderHandler : public QObject, public WEXASharedObject
{
    Q_OBJECT
public:
    explicit ImageLoaderHandler(bool single, QObject *parent = nullptr);
    ~ImageLoaderHandler() override;

    bool isSingle() const { return m_single; }
    // The last loaded image with one reference for the caller, or null.
    WEXAImage *queryImage();

Q_SIGNALS:
    void imageLoaderProgress(qint64 received, qint64 total);
    void imageLoaderCompletion(int error, const QString &errorString, const QString &url);

private:
    friend class ImageLoader;
    friend class ImageLoaderPrivate;
    void setResult(WEXAImage *image);
    bool m_single;
    WEXAImage *m_image = nullptr;
};

// Loads images (file, qrc, data and http(s) URLs) into a URL-keyed cache.
// A local file is read on a worker thread (two at a time), judged before
// its bytes are read: at most Networking::MaxLoadBytes of it ("file too
// large: more than N bytes"), a raster picture's header within the decoding
// bound. Pictures are decoded on the GUI thread as they complete. GUI thread
// only; completions arrive queued on the GUI thread.
class WEXA_EXPORT ImageLoader : public QObject
{
    Q_OBJECT
public:
    explicit ImageLoader(WEXABridge *bridge);
    ~ImageLoader() override;

    void loadImageWithURLRequest(const WEXAURLRequest &request, ImageLoaderHandler *handler);
    void cancelRequest(ImageLoaderHandler *handler);
    WEXAImage *queryImageForUrl(const QString &url);
    // Puts an image into the cache under url (the cache takes a reference).
    void addImageToCache(const QString &url, WEXAImage *image);
    // Puts an image into the cache under a fresh key usable as an image URL.
    QString addImageToCache(WEXAImage *image);
    void removeImageCache(const QString &key);
    void clearCache();
    // The loads not yet completed nor cancelled.
    int pendingLoads() const;

private:
    Q_DECLARE_PRIVATE(ImageLoader)
    // Reads the local file at path on a worker, then decodes it here.
    void read(void *load, const QString &path);
    // Completes load with the picture of data, or with error and text.
    void decode(void *load, int error, const QString &text, const QByteArray &data);
    QScopedPointer<ImageLoaderPrivate> d_ptr;
};

#endif // WEXAIMAGE_H
