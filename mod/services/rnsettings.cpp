#include "services/rnsettings.h"

#include "common/rnmodulecommon.h"
#include "services/rnsettingsini.h"

#include <QtCore/QDebug>
#include <QtCore/QFileInfo>
#include <QtCore/QLockFile>
#include <QtCore/QSet>
#include <QtCore/QSettings>
#include <QtCore/QVector>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How long a write waits for the settings file's lock. QSettings waits
// without bound; a lock that a running writer holds is released in far less.
constexpr int LockWaitMs = 1000;

// QSettings guards its writes with a QLockFile on "<file>.lock".
QString lockName(const QString &file) { return QFileInfo(file).absoluteFilePath() + QStringLiteral(".lock"); }

// Whether the file system can hold the file and its lock under that name:
// no NUL (the name would end there), no component and no path longer than
// the system takes, no name ending in a slash (a folder's, which QSettings
// would make for the file it then fails to write). The empty name is left
// to QSettings, which refuses it.
bool isStorableName(const QString &file)
{
    if (file.isEmpty())
        return true;
    if (file.contains(QChar(0)) || file.endsWith(QLatin1Char('/')))
        return false;
    // The stale-lock check adds ".rmlock" to the lock's name.
    const QByteArray name = QFile::encodeName(lockName(file) + QStringLiteral(".rmlock"));
    if (name.size() >= PATH_MAX)
        return false;
    const QList<QByteArray> parts = name.split('/');
    for (const QByteArray &part : parts) {
        if (part.size() > NAME_MAX)
            return false;
    }
    return true;
}

// Whether another holds the file's lock for longer than LockWaitMs: a
// folder or a stranger file at the lock's name, or a hung writer. QSettings
// would wait for it without bound on the GUI thread. A free lock is taken
// and dropped again; QSettings::sync then takes it at once. A stale lock of
// a dead process is removed by QLockFile; a lock that cannot be made at all
// (no folder yet, no right to write) is left to QSettings, which makes the
// folder or reports the error without waiting.
bool lockIsHeld(const QString &file)
{
    QLockFile lock(lockName(file));
    if (lock.tryLock(LockWaitMs)) {
        lock.unlock();
        return false;
    }
    return lock.error() == QLockFile::LockFailedError;
}

// Whether QSettings may be handed the file: a regular file (a link
// followed) or nothing yet. QSettings reads it, and a write's lock file, by
// name on the GUI thread's caller and would wait for good on a FIFO nobody
// writes, or read a device without end. A name the system cannot look at
// (no right to its folder) is left to QSettings, which reports it. A
// folder at the lock's name is a held lock (see lockIsHeld).
bool isFileOrAbsent(const QString &file, bool orFolder = false)
{
    struct stat st;
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return true;
    return S_ISREG(st.st_mode) || (orFolder && S_ISDIR(st.st_mode));
}

// The format of the script's number: 0 (native, INI on Linux) and 1 (INI)
// are read and written by our INI format (rnsettingsini.h), which fails a
// write that does not reach the file whole. The number of that format
// itself stays one QSettings does not know, as it was before it was
// registered; every other number is QSettings' own.
QSettings::Format formatOf(const QVariant &number)
{
    const int n = number.toInt();
#ifdef Q_OS_LINUX
    if (n == QSettings::NativeFormat || n == QSettings::IniFormat)
        return RNSettingsIni::format();
    if (n == RNSettingsIni::format())
        return QSettings::Format(QSettings::CustomFormat1 - 1);
#endif
    return QSettings::Format(n);
}

// The system's word on the step of QSettings::sync that failed before the
// write (making the file's folder, opening the file, taking its lock) or
// after it (the rename into place): errno as that call left it, error.
// QDir::mkpath answers EEXIST for a part of the folder that is a file; the
// system's word for a path through a file is ENOTDIR.
QString syncFailure(const QString &file, int error)
{
    if (error == EEXIST) {
        const QByteArray folder = QFile::encodeName(QFileInfo(file).absolutePath() + QStringLiteral("/."));
        if (::access(folder.constData(), F_OK) != 0)
            error = errno;
    }
    return error ? qt_error_string(error) : QString();
}

// Enters group (when one is given) for the lifetime of the scope.
class GroupScope
{
public:
    GroupScope(QSettings &settings, const QString &group)
        : m_settings(settings), m_entered(!group.isEmpty())
    {
        if (m_entered)
            m_settings.beginGroup(group);
    }
    ~GroupScope()
    {
        if (m_entered)
            m_settings.endGroup();
    }

private:
    Q_DISABLE_COPY(GroupScope)
    QSettings &m_settings;
    bool m_entered;
};

// A key as QSettings takes it: no slash at its ends, none doubled.
QString normalizedKey(const QString &key)
{
    if (!key.startsWith(QLatin1Char('/')) && !key.endsWith(QLatin1Char('/')) && !key.contains(QLatin1String("//")))
        return key;
    return key.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

// What a key that is not there reads as, for a write's note of each key.
struct Absent
{
};

// What a key of a write showed before it: whether it was there, its value.
struct Prior
{
    QString key;
    bool had;
    QVariant value;
};

// A failed sync leaves the keys it did not store in QSettings' copy of the
// file, which the process keeps by the file's name: a later read would
// answer them, and the next sync of the file (a later read's too) would
// try to store them. Puts back what each key showed before the write (a
// key that was not there is removed, and the keys under it are put back),
// and syncs that with the format's writes refused: the file is not
// touched again.
void takeBack(QSettings &settings, const QVector<Prior> &prior)
{
    QSet<QString> written;
    for (const Prior &p : prior)
        written.insert(p.key);
    QVector<Prior> restore;
    for (const Prior &p : prior) {
        if (p.had) {
            restore.append(p);
            continue;
        }
        settings.beginGroup(p.key);
        const QStringList below = settings.allKeys();
        for (const QString &child : below) {
            const QString key = p.key + QLatin1Char('/') + child;
            if (!written.contains(key))
                restore.append({key, true, settings.value(child)});
        }
        settings.endGroup();
    }
    for (const Prior &p : prior) {
        if (!p.had)
            settings.remove(p.key);
    }
    for (const Prior &p : qAsConst(restore))
        settings.setValue(p.key, p.value);
    RNSettingsIni::WritesRefused refused;
    settings.sync();
}

// How many files keep a QSettings object of the module's (see keep()).
constexpr std::size_t KeptFiles = 4;

} // namespace

Q_DECLARE_METATYPE(Absent)

RNSettings::RNSettings()
    : WEXAModule("RNSettings")
{
}

RNSettings::~RNSettings() = default;

// QSettings shares what it read of a file among its objects of that file,
// and keeps it once the last one is gone only for a small file (its cache
// takes one of about 360 keys): every object of a larger one read and
// parsed the whole file again, where Qt's own INI reader parses only the
// sections asked for (a file of 20 000 keys: about 14 ms a call). A
// QSettings object kept for each of the files used last holds their
// copy: a call reads such a file again only once its size or time changed,
// as for a small file. Called while the call's own object lives, so that
// the kept one shares its copy, and only once that object synced without
// an error: it holds no key that a failed write took back, which the kept
// object would try to store as it is made.
void RNSettings::keep(const QSettings &settings)
{
    const QString name = settings.fileName();
    if (name.isEmpty())
        return;
    const auto kept = std::find_if(m_kept.begin(), m_kept.end(),
                                   [&name](const std::unique_ptr<QSettings> &s) { return s->fileName() == name; });
    if (kept != m_kept.end()) {
        std::rotate(kept, kept + 1, m_kept.end());
        return;
    }
    m_kept.emplace_back(new QSettings(name, settings.format()));
    if (m_kept.size() > KeptFiles)
        m_kept.erase(m_kept.begin());
}

QVariant RNSettings::getConstants()
{
    return QVariant(QVariantMap());
}

void RNSettings::read(const QVariant &fileName, const QVariant &format, const QVariant &group,
                      const QVariant &vars, const QVariant &callback)
{
    QVariantMap values = vars.toMap();
    if (!isStorableName(fileName.toString())) {
        qWarning() << "settings file name refused:" << fileName.toString();
        rnAnswer(bridge(), callback, QVariantList{values});
        return;
    }
    if (!isFileOrAbsent(fileName.toString())) {
        qWarning() << "settings file refused: not a regular file:" << fileName.toString();
        rnAnswer(bridge(), callback, QVariantList{values});
        return;
    }
    {
        QSettings settings(fileName.toString(), formatOf(format));
        GroupScope scope(settings, group.toString());
        for (auto it = values.begin(); it != values.end(); ++it)
            it.value() = settings.value(it.key(), it.value());
        if (settings.status() == QSettings::NoError)
            keep(settings);
    }
    rnAnswer(bridge(), callback, QVariantList{values});
}

void RNSettings::write(const QVariant &fileName, const QVariant &format, const QVariant &group,
                       const QVariant &vars, const QVariant &callback)
{
    const QString file = fileName.toString();
    if (!isStorableName(file)) {
        qWarning() << "settings file name refused:" << file;
        rnAnswer(bridge(), callback, QVariantList{false});
        return;
    }
    if (!file.isEmpty() && (!isFileOrAbsent(file) || !isFileOrAbsent(lockName(file), true))) {
        qWarning() << "settings file refused: not a regular file:" << file;
        rnAnswer(bridge(), callback, QVariantList{false});
        return;
    }
    if (!file.isEmpty() && lockIsHeld(file)) {
        qWarning() << "settings file locked:" << file;
        rnAnswer(bridge(), callback, QVariantList{false});
        return;
    }
    const QVariantMap values = vars.toMap();
    const QSettings::Format settingsFormat = formatOf(format);
    QSettings settings(file, settingsFormat);
    GroupScope scope(settings, group.toString());
    QVector<Prior> prior;
    prior.reserve(values.size());
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QString key = normalizedKey(it.key());
        if (!key.isEmpty()) {
            // One lookup: the default a key that is not there reads as.
            const QVariant value = settings.value(key, QVariant::fromValue(Absent()));
            const bool had = value.userType() != qMetaTypeId<Absent>();
            prior.append({key, had, had ? value : QVariant()});
        }
    }
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        settings.setValue(it.key(), it.value());
    // The format's write keeps its own reason; a step of QSettings' own
    // leaves it in errno (no call after sync may touch errno).
    RNSettingsIni::takeWriteError();
    errno = 0;
    settings.sync();
    const int error = errno;
    const QString writeError = RNSettingsIni::takeWriteError();
    int status = settings.status();
    // A malformed file is still written (as Qt's INI format does: the
    // lines it can read are kept), but the answer says it was malformed.
    const QString absolute = settings.fileName(); // absolute, as the format notes it
    const bool malformed = !file.isEmpty() && RNSettingsIni::isMalformed(absolute);
    if (status == QSettings::NoError && malformed) {
        if (!values.isEmpty())
            RNSettingsIni::forgetMalformed(absolute);
        status = QSettings::FormatError;
    }
    if (settings.status() != QSettings::NoError)
        takeBack(settings, prior);
    else
        keep(settings);
    if (status != QSettings::NoError) {
        // A format QSettings has no functions for fails with no call.
        const bool known = settingsFormat <= QSettings::IniFormat || settingsFormat == RNSettingsIni::format();
        const QString reason = status != QSettings::AccessError || !known ? QString()
                               : !writeError.isEmpty()                    ? writeError
                                                                          : syncFailure(file, error);
        QDebug warning = qWarning();
        warning << "settings sync error:" << file;
        if (reason.isEmpty())
            warning << status;
        else
            warning.nospace() << status << ": " << qUtf8Printable(reason);
        rnAnswer(bridge(), callback, QVariantList{false});
        return;
    }
    rnAnswer(bridge(), callback, QVariantList{true});
}
