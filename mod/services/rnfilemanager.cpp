#include "services/rnfilemanager.h"
#include "services/rnfilemanager_p.h"
#include "common/rnmodulecommon.h"

#include <wexalog.h>
#include <wexautils.h>

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

enum InfoFlag {
    InfoAbsPath = 1,
    InfoFileName = 2,
    InfoBaseName = 4,
    InfoSuffix = 8,
    InfoMd5 = 16,
    InfoExists = 32,
    InfoSize = 64,
    InfoReadWrite = 128,
    InfoCreateTime = 256,
    InfoModifyTime = 512,
    InfoAll = 65535
};

const char OpenFileError[] = "open file error";
const char WriteFileError[] = "write file error";
const char ReadFileError[] = "read file error";
const char ContentError[] = "invalid content error";

QString timeText(const QDateTime &time)
{
    return time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QString();
}

QByteArray utf8(const QString &text) { return text.toUtf8(); }

// ": REASON" after a warning's paths, nothing without a reason.
QString withSeparator(const QString &reason)
{
    return reason.isEmpty() ? reason : QStringLiteral(": ") + reason;
}

// The script's answer stays the plain text; the log tells which file and why.
QString openFailed(const QString &path, const QString &reason)
{
    wexa_warning(RNTag::FileMgr, "%s: %s: %s", OpenFileError, utf8(path).constData(), utf8(reason).constData());
    return QLatin1String(OpenFileError);
}

} // namespace

QByteArray RNFileManagerPrivate::numberText(double value)
{
    // The script's own text of the number (String(value)): the shortest
    // digits that read back as the same double, placed as the language
    // places them. QVariant would write "nan", "inf" and "1e+20".
    if (std::isnan(value))
        return QByteArrayLiteral("NaN");
    if (value == 0)
        return QByteArrayLiteral("0"); // -0 too
    QByteArray text;
    if (value < 0) {
        text += '-';
        value = -value;
    }
    if (std::isinf(value))
        return text + "Infinity";
    // The shortest digits in the form d.ddde±x, at most 23 characters
    // ("1.7976931348623157e+308"); ended here for atoi.
    char scientific[32];
    const std::to_chars_result r = std::to_chars(scientific, scientific + sizeof scientific - 1, value,
                                                 std::chars_format::scientific);
    *r.ptr = '\0';
    const char *e = std::find(scientific, r.ptr, 'e');
    QByteArray digits(scientific, int(e - scientific));
    digits.replace(".", "");
    const int k = digits.size();
    const int n = std::atoi(e + 1) + 1; // value = 0.digits * 10^n
    if (k <= n && n <= 21) {
        text += digits;
        text += QByteArray(n - k, '0');
    } else if (0 < n && n <= 21) {
        text += digits.left(n) + '.' + digits.mid(n);
    } else if (-6 < n && n <= 0) {
        text += "0." + QByteArray(-n, '0') + digits;
    } else {
        text += digits.left(1);
        if (k > 1)
            text += '.' + digits.mid(1);
        text += n - 1 < 0 ? "e-" : "e+";
        text += QByteArray::number(qAbs(n - 1));
    }
    return text;
}

bool RNFileManagerPrivate::contentBytes(const QVariant &content, QByteArray *bytes)
{
    switch (content.userType()) {
    // QVariant turns a null pointer into an empty byte array; like the
    // invalid value that a script's null becomes, it has no bytes of its own.
    case QMetaType::Nullptr:
        return false;
    // A script's number comes as an int, a qlonglong or a double; each is
    // written as the script would write it. A whole number below 2^53 has
    // all its digits there.
    case QMetaType::Double:
        *bytes = numberText(content.toDouble());
        return true;
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        const double value = content.toDouble();
        if (std::abs(value) > 9007199254740992.0) {
            *bytes = numberText(value);
            return true;
        }
        break;
    }
    default:
        break;
    }
    QVariant converted = content;
    if (!converted.convert(QMetaType::QByteArray))
        return false;
    *bytes = converted.toByteArray();
    return true;
}

QString RNFileManagerPrivate::writeWhole(const QString &path, const QVariant &content)
{
    // A value without bytes of its own (a map, a list, null) would leave an
    // empty file behind a success: it is refused before the file is touched.
    QByteArray bytes;
    if (!contentBytes(content, &bytes)) {
        wexa_warning(RNTag::FileMgr, "%s: %s: a value of type %s", ContentError, utf8(path).constData(),
                     content.isValid() ? content.typeName() : "none");
        return QLatin1String(ContentError);
    }
    // The new content goes to a new file beside the old one that replaces
    // it only when it is complete: a failed write keeps the old content.
    // Another user's file, or a link of theirs, at the path is never
    // written (the script may write into /tmp).
    WEXASaveFile file;
    QString reason;
    if (!file.open(path, WEXASaveFile::FollowOwnLinks | WEXASaveFile::SyncToDisk, &reason))
        return openFailed(path, reason);
    if (file.write(bytes, &reason) && file.commit(&reason))
        return QString();
    wexa_warning(RNTag::FileMgr, "%s: %s: %s", WriteFileError, utf8(path).constData(), utf8(reason).constData());
    return QLatin1String(WriteFileError);
}

QString RNFileManagerPrivate::readWhole(const QString &path, QByteArray *content)
{
    // Only a regular file is read: a FIFO nobody writes would hold the
    // script thread for good, and /dev/zero never ends. One buffer holds at
    // most WexaMaxWholeFile bytes: a larger file fails with "file too
    // large: ..." rather than read as empty.
    QString reason;
    const int answer = wexa_read_regular(path, content, &reason);
    if (answer == WexaReadOk)
        return QString();
    if (answer == WexaReadNotOpened)
        return openFailed(path, reason);
    wexa_warning(RNTag::FileMgr, "%s: %s: %s", ReadFileError, utf8(path).constData(), utf8(reason).constData());
    return answer == WexaReadTooLarge ? reason : QLatin1String(ReadFileError);
}

QString RNFileManagerPrivate::fileMd5(const QString &path)
{
    QString reason;
    const QByteArray digest = hbFileMd5(path, &reason);
    // A missing file has no digest without a word; one that is there but
    // gives none (not a regular file, unreadable) is named in the log.
    if (digest.isNull() && QFileInfo::exists(path))
        wexa_warning(RNTag::FileMgr, "md5 error: %s: %s", utf8(path).constData(), utf8(reason).constData());
    return QString::fromLatin1(digest);
}

RNFileManager::RNFileManager()
    : WEXAModule("RNFileManager")
    , d_ptr(new RNFileManagerPrivate(this))
{
}

RNFileManager::~RNFileManager()
{
    // The tasks reach back into the module while they wind up: release them
    // while it is whole.
    Q_D(RNFileManager);
    d->releaseExtractions();
    d->releaseTransfers();
}

void RNFileManager::setBridge(WEXABridge *bridge) { WEXAModule::setBridge(bridge); }

QVariant RNFileManager::getConstants()
{
    QVariantMap constants;
    constants.insert(QStringLiteral("FILE_INFO_ABS_PATH"), int(InfoAbsPath));
    constants.insert(QStringLiteral("FILE_INFO_FILE_NAME"), int(InfoFileName));
    constants.insert(QStringLiteral("FILE_INFO_BASE_NAME"), int(InfoBaseName));
    constants.insert(QStringLiteral("FILE_INFO_SUFFIX"), int(InfoSuffix));
    constants.insert(QStringLiteral("FILE_INFO_MD5"), int(InfoMd5));
    constants.insert(QStringLiteral("FILE_INFO_EXISTS"), int(InfoExists));
    constants.insert(QStringLiteral("FILE_INFO_SIZE"), int(InfoSize));
    constants.insert(QStringLiteral("FILE_INFO_READ_WRITE"), int(InfoReadWrite));
    constants.insert(QStringLiteral("FILE_INFO_CREATE_TIME"), int(InfoCreateTime));
    constants.insert(QStringLiteral("FILE_INFO_MODIFY_TIME"), int(InfoModifyTime));
    constants.insert(QStringLiteral("FILE_INFO_ALL"), int(InfoAll));
    const struct
    {
        const char *key;
        QStandardPaths::StandardLocation location;
    } locations[] = {
        {"DesktopLocation", QStandardPaths::DesktopLocation},
        {"DocumentsLocation", QStandardPaths::DocumentsLocation},
        {"TempLocation", QStandardPaths::TempLocation},
        // DataLocation is the older name of AppLocalDataLocation.
        {"DataLocation", QStandardPaths::AppLocalDataLocation},
        {"CacheLocation", QStandardPaths::CacheLocation},
        {"DownloadLocation", QStandardPaths::DownloadLocation},
        {"AppDataLocation", QStandardPaths::AppDataLocation},
    };
    for (const auto &l : locations)
        constants.insert(QLatin1String(l.key), QStandardPaths::writableLocation(l.location));
    return constants;
}

QString RNFileManager::mimeTypeOfPath(const QString &path, QIODevice *content) const
{
    Q_D(const RNFileManager);
    const QMimeType type = content ? d->mimeDatabase.mimeTypeForFileNameAndData(path, content)
                                   : d->mimeDatabase.mimeTypeForFile(path);
    return type.isValid() ? type.name() : QStringLiteral("application/octet-stream");
}

void RNFileManager::md5(const QVariant &path, const QVariant &callback)
{
    rnAnswer(bridge(), callback, {RNFileManagerPrivate::fileMd5(path.toString())});
}

void RNFileManager::info(const QVariant &path, const QVariant &flags, const QVariant &callback)
{
    const QString file = path.toString();
    const QFileInfo fi(file);
    const int f = flags.toInt();
    QVariantMap map;
    if (f & InfoAbsPath)
        map.insert(QStringLiteral("abs_path"), fi.absolutePath());
    if (f & InfoFileName)
        map.insert(QStringLiteral("file_name"), fi.fileName());
    if (f & InfoBaseName)
        map.insert(QStringLiteral("base_name"), fi.baseName());
    if (f & InfoSuffix)
        map.insert(QStringLiteral("suffix"), fi.suffix());
    if (f & InfoMd5)
        map.insert(QStringLiteral("md5"), RNFileManagerPrivate::fileMd5(file));
    if (f & InfoExists)
        map.insert(QStringLiteral("exists"), fi.exists());
    if (f & InfoSize)
        map.insert(QStringLiteral("size"), qint64(fi.size()));
    if (f & InfoReadWrite) {
        map.insert(QStringLiteral("readable"), fi.isReadable());
        map.insert(QStringLiteral("writable"), fi.isWritable());
    }
    if (f & InfoCreateTime)
        map.insert(QStringLiteral("create_time"), timeText(fi.birthTime()));
    if (f & InfoModifyTime)
        map.insert(QStringLiteral("modify_time"), timeText(fi.lastModified()));
    rnAnswer(bridge(), callback, {map});
}

void RNFileManager::mkdir(const QVariant &path)
{
    const QString dir = path.toString();
    if (!QFileInfo(dir).isDir() && !QDir().mkdir(dir))
        wexa_warning(RNTag::FileMgr, "mkdir error: %s", utf8(dir).constData());
}

void RNFileManager::mkpath(const QVariant &path)
{
    const QString dir = path.toString();
    if (!QFileInfo(dir).isDir() && !QDir().mkpath(dir))
        wexa_warning(RNTag::FileMgr, "mkpath error: %s", utf8(dir).constData());
}

void RNFileManager::rmdir(const QVariant &path)
{
    const QString dir = path.toString();
    if (!QDir().rmdir(dir))
        wexa_warning(RNTag::FileMgr, "rmdir error: %s", utf8(dir).constData());
}

void RNFileManager::list(const QVariant &path, const QVariant &callback)
{
    // Qt's default listing: files and folders without hidden entries, by
    // name ignoring case.
    const QFileInfoList infos =
        QDir(path.toString()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    QVariantList entries;
    entries.reserve(infos.size());
    for (const QFileInfo &fi : infos) {
        QVariantMap entry;
        entry.insert(QStringLiteral("name"), fi.fileName());
        entry.insert(QStringLiteral("size"), qint64(fi.size()));
        entry.insert(QStringLiteral("type"), fi.isFile() ? QStringLiteral("file") : QStringLiteral("dir"));
        entry.insert(QStringLiteral("atime"), timeText(fi.lastRead()));
        entry.insert(QStringLiteral("ctime"), timeText(fi.birthTime()));
        entry.insert(QStringLiteral("mtime"), timeText(fi.lastModified()));
        entries.append(entry);
    }
    rnAnswer(bridge(), callback, {QVariant(entries)});
}

void RNFileManager::exists(const QVariant &path, const QVariant &callback)
{
    rnAnswer(bridge(), callback, {QFile::exists(path.toString())});
}

QVariant RNFileManager::existsSync(const QVariant &path) { return QFile::exists(path.toString()); }

void RNFileManager::copy(const QVariant &from, const QVariant &to, const QVariant &recursive,
                         const QVariant &overWrite)
{
    const QString source = from.toString();
    const QString target = to.toString();
    // QFile::copy makes its temporary file in the target's folder: for an
    // empty target that is the file system root.
    if (source.isEmpty() || target.isEmpty()) {
        wexa_warning(RNTag::FileMgr, "copy error: %s: %s", utf8(source).constData(), utf8(target).constData());
        return;
    }
    // A failure names the reason of the first item that failed, after
    // both paths.
    QString reason;
    if (recursive.toBool()) {
        if (!ZUDCopyRecursively(source, target, overWrite.toBool(), &reason))
            wexa_warning(RNTag::FileMgr, "copy recursively error: %s: %s%s", utf8(source).constData(),
                         utf8(target).constData(), utf8(withSeparator(reason)).constData());
        return;
    }
    // The content of the regular file behind from; anything else is refused
    // before the GUI thread could wait on it.
    if (!ZUDCopyFile(source, target, overWrite.toBool(), &reason))
        wexa_warning(RNTag::FileMgr, "copy error: %s: %s%s", utf8(source).constData(), utf8(target).constData(),
                     utf8(withSeparator(reason)).constData());
}

void RNFileManager::rename(const QVariant &from, const QVariant &to)
{
    const QString source = from.toString();
    const QString target = to.toString();
    // Never over anything at `to` (a link that leads nowhere too), never
    // through a link, the file's mode and owners kept across file systems.
    QString reason;
    if (!wexa_rename(source, target, &reason))
        wexa_warning(RNTag::FileMgr, "rename error: %s: %s: %s", utf8(source).constData(), utf8(target).constData(),
                     utf8(reason).constData());
}

void RNFileManager::remove(const QVariant &path, const QVariant &recursive)
{
    const QString file = path.toString();
    if (recursive.toBool()) {
        if (!ZUDDeleteRecursively(file))
            wexa_warning(RNTag::FileMgr, "remove recursively error: %s", utf8(file).constData());
    } else if (!QFile::remove(file)) {
        wexa_warning(RNTag::FileMgr, "remove error: %s", utf8(file).constData());
    }
}

void RNFileManager::writeFile(const QVariant &filepath, const QVariant &content, const QVariant &resolver,
                              const QVariant &rejecter)
{
    const QString error = RNFileManagerPrivate::writeWhole(filepath.toString(), content);
    if (error.isEmpty())
        rnAnswer(bridge(), resolver, QVariantList());
    else
        rnReject(bridge(), rejecter, error);
}

QVariant RNFileManager::writeFileSync(const QVariant &filepath, const QVariant &content)
{
    const QString error = RNFileManagerPrivate::writeWhole(filepath.toString(), content);
    QVariantMap answer;
    if (!error.isEmpty())
        answer.insert(QStringLiteral("error"), error);
    return answer;
}

void RNFileManager::readFile(const QVariant &filepath, const QVariant &resolver, const QVariant &rejecter)
{
    QByteArray content;
    const QString error = RNFileManagerPrivate::readWhole(filepath.toString(), &content);
    if (error.isEmpty())
        rnAnswer(bridge(), resolver, {content});
    else
        rnReject(bridge(), rejecter, error);
}

QVariant RNFileManager::readFileSync(const QVariant &filepath)
{
    QByteArray content;
    const QString error = RNFileManagerPrivate::readWhole(filepath.toString(), &content);
    QVariantMap answer;
    if (error.isEmpty())
        answer.insert(QStringLiteral("data"), content);
    else
        answer.insert(QStringLiteral("error"), error);
    return answer;
}
