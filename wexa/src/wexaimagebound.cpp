// The decoding bound, and the pictures QtSvg decodes as it reads an SVG
// document. Any thread.
#include "wexaimage.h"
#include "wexaimage_p.h"
#include "wexanetworking.h"
#include "wexautils.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>
#include <QtCore/QXmlStreamReader>
#include <QtGui/QImageReader>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {

const qint64 kMaxDecodedPixels = 40 * 1000 * 1000;
// SVG documents in SVG documents are read this deep, the outer one counted.
const int kMaxSvgNesting = 8;
// QtSvg unpacks a gzip-packed document whole, however large it unpacks.
const int kMaxSvgUnpacked = 64 << 20;

qint64 pixelsOf(const QSize &size)
{
    return size.isValid() ? qint64(size.width()) * size.height() : 0;
}

// ---- the pictures an SVG document makes QtSvg decode -------------------------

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
    // Qt finds out whether bytes are an XBM by decoding them whole: bytes
    // that declare one past the bound are not asked about, the size they
    // declare refuses them (see wexa_image_decoded_size).
    if (device && wexaPastBound(wexaXbmDeclaredSize(device)))
        return true;
    // A format given by a name's suffix that names none leaves the reader
    // to find one by the bytes, while format() still answers the suffix.
    if (!device || !(isSvgFormat(reader.format()) || isSvgFormat(QImageReader::imageFormat(device))))
        return true;
    // QtSvg reads the whole document, however large: no more of it is taken
    // than of a picture over http.
    const qint64 at = device->pos();
    const qint64 bound = Networking::MaxLoadBytes;
    if (!device->isSequential() && device->size() - at > bound)
        return refuse(budget, QStringLiteral("svg document too large: more than %1 bytes").arg(bound));
    // What a file holds now, however it grows meanwhile.
    const QByteArray bytes = device->isSequential() ? device->readAll() : device->read(device->size() - at);
    device->seek(at);
    if (bytes.size() > bound)
        return refuse(budget, QStringLiteral("svg document too large: more than %1 bytes").arg(bound));
    // QtSvg reads a plain document of a named file through the file, and
    // then resolves relative names from the file's folder.
    QString folder;
    if (!fileName.isEmpty() && !bytes.startsWith("\x1f\x8b"))
        folder = QFileInfo(fileName).absolutePath();
    return checkDocument(bytes, folder, budget);
}

// A picture QtSvg would decode whole: the SVG document it may be first, then
// the size it decodes to.
bool checkPicture(QImageReader &reader, const QString &fileName, PictureBudget *budget)
{
    if (!checkReaderDocument(reader, fileName, budget))
        return false;
    const QSize size = wexa_image_decoded_size(&reader);
    budget->pixels += pixelsOf(size);
    if (budget->pixels > kMaxDecodedPixels)
        return refuse(budget, QStringLiteral("embedded picture too large: %1x%2").arg(size.width()).arg(size.height()));
    return true;
}

// What QFile::open(ReadOnly) makes of path, found without opening it: the
// open of a FIFO waits for a writer, and a device may do anything on open.
enum class Opening { Fails, RegularFile, OtherFile };

Opening howItOpens(const QString &path)
{
    if (path.startsWith(QLatin1Char(':'))) {
        QFile resource(path);
        return resource.open(QIODevice::ReadOnly) ? Opening::RegularFile : Opening::Fails;
    }
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (::stat(name.constData(), &st) != 0 || ::faccessat(AT_FDCWD, name.constData(), R_OK, AT_EACCESS) != 0)
        return Opening::Fails;
    // Qt refuses to open a folder, and open(2) a socket.
    if (S_ISDIR(st.st_mode) || S_ISSOCK(st.st_mode))
        return Opening::Fails;
    return S_ISREG(st.st_mode) ? Opening::RegularFile : Opening::OtherFile;
}

// The file QImage(name) reads (QtSvg's way to a named picture), *how it
// opens, empty when none does: name itself when it opens, else (missing,
// a folder, unreadable) the first that opens of name with each picture
// suffix QImageReader knows appended, in its order, as QImageReader looks
// for a name given without its suffix.
QString fileQtOpens(const QString &name, Opening *how)
{
    *how = howItOpens(name);
    if (*how != Opening::Fails)
        return name;
    const QList<QByteArray> suffixes = QImageReader::supportedImageFormats();
    for (const QByteArray &suffix : suffixes) {
        const QString candidate = name + QLatin1Char('.') + QLatin1String(suffix);
        *how = howItOpens(candidate);
        if (*how != Opening::Fails)
            return candidate;
    }
    return QString();
}

// A named picture, decoded by QtSvg as QImage(name) decodes a file.
bool checkFile(const QString &name, PictureBudget *budget)
{
    Opening how;
    const QString path = fileQtOpens(name, &how);
    if (how == Opening::Fails)
        return true;
    // A FIFO would hold QtSvg's open for good, a device its reading.
    if (how == Opening::OtherFile)
        return refuse(budget, QStringLiteral("embedded picture not a regular file: %1").arg(path));
    QFile file;
    if (path.startsWith(QLatin1Char(':'))) {
        file.setFileName(path);
        if (!file.open(QIODevice::ReadOnly))
            return true;
    } else {
        QString why;
        if (!wexa_open_regular_file(&file, path, QIODevice::ReadOnly, &why)) {
            // Swapped for something else since it was looked at.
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
    // Any other value is a file's path, a file: URL included (a relative
    // path, as QtSvg takes it).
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
