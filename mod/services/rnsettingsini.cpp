#include "services/rnsettingsini.h"

#include "services/rnsettingsfile.h"

#include <QtCore/QDataStream>
#include <QtCore/QDebug>
#include <QtCore/QFileDevice>
#include <QtCore/QMutex>
#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QSet>
#include <QtCore/QSize>

#include <cerrno>
#include <unistd.h>

// The format's writer and its functions for QSettings; the reader is in
// rnsettingsiniread.cpp.

namespace {

const char HexDigits[] = "0123456789ABCDEF";

// A key or a group's name as the file spells it: '/' as '\', letters,
// digits and "_-." as they are, every other character as %XX or %UXXXX.
void appendKey(QByteArray *out, const QString &key)
{
    for (const QChar c : key) {
        const ushort u = c.unicode();
        if (u == '/') {
            out->append('\\');
        } else if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_'
                   || u == '-' || u == '.') {
            out->append(char(u));
        } else if (u <= 0xff) {
            out->append('%');
            out->append(HexDigits[u >> 4]);
            out->append(HexDigits[u & 0xf]);
        } else {
            out->append("%U");
            for (int shift = 12; shift >= 0; shift -= 4)
                out->append(HexDigits[(u >> shift) & 0xf]);
        }
    }
}

// A text as a value: C's escapes for control characters, "\x" and the
// code in lower-case hex for any other below 0x20 and every one from 0x7f
// on (a UTF-16 unit each), and a hex digit right after such a number
// escaped too, so that it is not read as part of it. Quoted when it holds
// ';', ',' or '=' or its text begins or ends with a space.
void appendText(QByteArray *out, const QString &text)
{
    const int start = out->size();
    bool quote = false;
    bool afterNumber = false;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u == ';' || u == ',' || u == '=')
            quote = true;
        const bool hexDigit = (u >= '0' && u <= '9') || ((u | 0x20) >= 'a' && (u | 0x20) <= 'f');
        if (afterNumber && hexDigit) {
            out->append("\\x").append(QByteArray::number(u, 16));
            continue;
        }
        afterNumber = false;
        switch (u) {
        case 0: out->append("\\0"); afterNumber = true; break;
        case '\a': out->append("\\a"); break;
        case '\b': out->append("\\b"); break;
        case '\f': out->append("\\f"); break;
        case '\n': out->append("\\n"); break;
        case '\r': out->append("\\r"); break;
        case '\t': out->append("\\t"); break;
        case '\v': out->append("\\v"); break;
        case '"':
        case '\\':
            out->append('\\').append(char(u));
            break;
        default:
            if (u < 0x20 || u >= 0x7f) {
                out->append("\\x").append(QByteArray::number(u, 16));
                afterNumber = true;
            } else {
                out->append(char(u));
            }
        }
    }
    if (quote || (out->size() > start && (out->at(start) == ' ' || out->endsWith(' ')))) {
        out->insert(start, '"');
        out->append('"');
    }
}

QString streamed(const char *tag, const QVariant &value, QDataStream::Version version)
{
    QByteArray bytes;
    {
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream.setVersion(version);
        stream << value;
    }
    return QLatin1String(tag) + QLatin1String(bytes.constData(), bytes.size()) + QLatin1Char(')');
}

// A value as one text: the text of a string, number or boolean ('@' doubled
// at its start, "@String(...)" around one holding a NUL), "@Rect(x y w h)",
// "@Size(w h)", "@Point(x y)", "@ByteArray(bytes as Latin-1)",
// "@Invalid()", and anything else as QDataStream gives it.
QString valueText(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::UnknownType:
        return QStringLiteral("@Invalid()");
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return QLatin1String("@ByteArray(") + QLatin1String(bytes.constData(), bytes.size()) + QLatin1Char(')');
    }
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Double:
    case QMetaType::QKeySequence: {
        QString text = value.toString();
        if (text.contains(QChar(0)))
            return QLatin1String("@String(") + text + QLatin1Char(')');
        if (text.startsWith(QLatin1Char('@')))
            text.prepend(QLatin1Char('@'));
        return text;
    }
    case QMetaType::QRect: {
        // Its size as QRect gives it, wrapped as a 32-bit number where the
        // edges of a rectangle a file gave lie farther apart.
        const QRect r = value.toRect();
        const int width = int(qint64(r.right()) - r.left() + 1);
        const int height = int(qint64(r.bottom()) - r.top() + 1);
        return QString::asprintf("@Rect(%d %d %d %d)", r.x(), r.y(), width, height);
    }
    case QMetaType::QSize: {
        const QSize s = value.toSize();
        return QString::asprintf("@Size(%d %d)", s.width(), s.height());
    }
    case QMetaType::QPoint: {
        const QPoint p = value.toPoint();
        return QString::asprintf("@Point(%d %d)", p.x(), p.y());
    }
    case QMetaType::QDateTime:
        return streamed("@DateTime(", value, QDataStream::Qt_5_6);
    default:
        return streamed("@Variant(", value, QDataStream::Qt_4_0);
    }
}

// A key's value as the file spells it after the '=': a list of two items
// or more (or none) as its items' texts, anything else as one text; a
// value of the file kept as the file held it, byte for byte.
void appendValue(QByteArray *out, const QVariant &value)
{
    const int type = value.userType();
    if (type == qMetaTypeId<RNSettingsIni::KeptText>()) {
        out->append(value.value<RNSettingsIni::KeptText>().bytes);
    } else if (type == qMetaTypeId<RNSettingsIni::KeptValue>()) {
        out->append(value.value<RNSettingsIni::KeptValue>().bytes);
    } else if (type == QMetaType::QStringList || (type == QMetaType::QVariantList && value.toList().size() != 1)) {
        const QVariantList items = value.toList();
        if (items.isEmpty())
            out->append("@Invalid()");
        for (int i = 0; i < items.size(); ++i) {
            if (i)
                out->append(", ");
            appendText(out, valueText(items.at(i)));
        }
    } else {
        appendText(out, valueText(value));
    }
}

// Per thread: QSettings calls the format's functions on the thread that
// syncs (for RNSettings, the script thread).
thread_local QString writeError;
thread_local bool writesRefused = false;

// The files whose last read found a malformed line, by absolute name; any
// thread.
struct MalformedFiles
{
    QMutex mutex;
    QSet<QString> names;
};
Q_GLOBAL_STATIC(MalformedFiles, malformedFiles)

void noteMalformed(const QString &absoluteName, bool malformed)
{
    MalformedFiles *files = malformedFiles();
    QMutexLocker locker(&files->mutex);
    if (malformed)
        files->names.insert(absoluteName);
    else
        files->names.remove(absoluteName);
}

// The format's read function: every key it can read, and always true:
// QSettings drops every key of a read that answers false, where its INI
// reader keeps every line it can read. A malformed file is noted instead,
// and each value not read is named in a warning.
bool readFile(QIODevice &device, QSettings::SettingsMap &map)
{
    QStringList notRead;
    const bool malformed = !RNSettingsIni::decode(device.readAll(), &map, &notRead);
    const auto *file = qobject_cast<QFileDevice *>(&device);
    const QString name = file ? file->fileName() : QString();
    for (const QString &what : qAsConst(notRead))
        qWarning().nospace() << "settings value not read: " << name << ": " << qUtf8Printable(what);
    if (file)
        noteMalformed(name, malformed);
    return true;
}

// Writes all of data, or fails with the system's reason. A file's bytes go
// to its descriptor, each count checked, not through QFileDevice: it keeps
// up to 16 KiB in its buffer until QSaveFile::commit, which does not look
// at that flush's failure (Qt 5.15), and takes a write() that the system
// cut short as done.
bool writeAll(QIODevice &device, const QByteArray &data, QString *reason)
{
    const auto *file = qobject_cast<QFileDevice *>(&device);
    const int fd = file ? file->handle() : -1;
    const char *at = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        const qint64 n = fd >= 0 ? qint64(::write(fd, at, size_t(qMin<qint64>(left, 1 << 30))))
                                 : device.write(at, left);
        if (n <= 0) {
            if (fd >= 0 && n < 0 && errno == EINTR)
                continue;
            *reason = fd >= 0 ? qt_error_string(n < 0 ? errno : EIO) : device.errorString();
            return false;
        }
        at += n;
        left -= n;
    }
    return true;
}

// The format's write function, into QSettings' QSaveFile: true only when
// the whole text is in the file. On false QSettings discards the QSaveFile
// (the old file stays as it was); the reason waits for takeWriteError().
bool writeFile(QIODevice &device, const QSettings::SettingsMap &map)
{
    if (writesRefused)
        return false;
    // A file read as malformed is left as it is: its keys could not all be
    // read, and a write would drop them (RNSettings answers status 2).
    const auto *file = qobject_cast<QFileDevice *>(&device);
    if (file && RNSettingsIni::isMalformed(file->fileName()))
        return false;
    // QSaveFile followed the name's links by itself: only where the rule
    // of the writers lets them lead (another user's link swapped in after
    // RNSettings looked is caught here, before a byte is written).
    if (const int refused = RNSettingsFile::checkSaveTarget(device)) {
        writeError = qt_error_string(refused);
        return false;
    }
    // The file replaced passes its owner, group, ACL and mode on (QSaveFile
    // gives the new one its permission bits alone).
    if (const int refused = RNSettingsFile::keepAttributes(device)) {
        writeError = qt_error_string(refused);
        return false;
    }
    QString reason;
    if (writeAll(device, RNSettingsIni::encode(map), &reason)) {
        RNSettingsFile::noteWritten(device);
        return true;
    }
    writeError = reason;
    return false;
}

} // namespace

namespace RNSettingsIni {

QSettings::Format format()
{
    static const QSettings::Format registered = [] {
        const QSettings::Format f =
            QSettings::registerFormat(QStringLiteral("ini"), &readFile, &writeFile, Qt::CaseSensitive);
        return f == QSettings::InvalidFormat ? QSettings::IniFormat : f;
    }();
    return registered;
}

QByteArray encode(const QSettings::SettingsMap &map)
{
    // Group, then key within it: "a/b/c" is key "b/c" of group "a".
    QMap<QString, QSettings::SettingsMap> groups;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const int slash = it.key().indexOf(QLatin1Char('/'));
        groups[slash < 0 ? QString() : it.key().left(slash)].insert(it.key().mid(slash + 1), it.value());
    }
    QByteArray out;
    for (auto group = groups.cbegin(); group != groups.cend(); ++group) {
        QByteArray header;
        appendKey(&header, group.key());
        if (header.isEmpty())
            header = "[General]";
        else if (header.compare("general", Qt::CaseInsensitive) == 0)
            header = "[%General]";
        else
            header = '[' + header + ']';
        if (group != groups.cbegin())
            out.append('\n');
        out.append(header).append('\n');
        for (auto it = group->cbegin(); it != group->cend(); ++it) {
            appendKey(&out, it.key());
            out.append('=');
            appendValue(&out, it.value());
            out.append('\n');
        }
    }
    return out;
}

QByteArray encodeValue(const QVariant &value)
{
    QByteArray out;
    appendValue(&out, value);
    return out;
}

QString takeWriteError()
{
    QString reason;
    reason.swap(writeError);
    return reason;
}

WritesRefused::WritesRefused()
    : m_was(writesRefused)
{
    writesRefused = true;
}

WritesRefused::~WritesRefused()
{
    writesRefused = m_was;
}

bool isMalformed(const QString &absoluteName)
{
    MalformedFiles *files = malformedFiles();
    QMutexLocker locker(&files->mutex);
    return files->names.contains(absoluteName);
}

} // namespace RNSettingsIni

