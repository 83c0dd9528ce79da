#include "services/rnsettings.h"

#include "common/rnmodulecommon.h"
#include "services/rnsettingsanswer.h"
#include "services/rnsettingsfile.h"
#include "services/rnsettingsini.h"

#include <QtCore/QDebug>
#include <QtCore/QFileInfo>
#include <QtCore/QLockFile>
#include <QtCore/QSet>
#include <QtCore/QSettings>
#include <QtCore/QVector>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace {

using namespace RNSettingsFile;

// Whether the script's format number names the INI format: the number 0
// (native, INI on Linux) or 1 (INI), both read and written by our INI
// format (rnsettingsini.h), which fails a write that does not reach the
// file whole. Any other value names no format, a text or a boolean too:
// QSettings would take a number below 0 for its INI format and one above 1
// for a format it cannot read, whose reads still answer what another
// format read of the same file.
bool isIniFormat(const QVariant &number)
{
    if (!RNSettingsAnswer::isNumber(number.userType()))
        return false;
    const double n = number.toDouble();
    return n == QSettings::NativeFormat || n == QSettings::IniFormat;
}

// The warning of a write that failed with status (QSettings::Status) and,
// for an access error, the system's reason.
void syncWarning(const QString &file, int status, const QString &reason)
{
    QDebug warning = qWarning();
    warning << "settings sync error:" << file;
    if (reason.isEmpty())
        warning << status;
    else
        warning.nospace() << status << ": " << qUtf8Printable(reason);
}

// Whether a write may hand the file to QSettings: false with the warning
// when the name or a folder on the way would make QSettings::sync wait
// without bound, write where another user's link leads, or leave what it
// made behind. Nothing is made or changed for a refusal.
bool mayWrite(const QString &file)
{
    if (!isFileOrAbsent(file) || !isFileOrAbsent(lockName(file), true)) {
        qWarning() << "settings file refused: not a regular file:" << file;
        return false;
    }
    QString target;
    int error = followLinks(QFileInfo(file).absoluteFilePath(), &target);
    if (!error)
        error = refusesRemovals(file, target);
    if (!error)
        return true;
    syncWarning(file, QSettings::AccessError, qt_error_string(error));
    return false;
}

// Takes the file's lock (lock, a QLockFile of lockName(file)) for the
// time QSettings reads the file, which it does without it as a QSettings
// object is made (see takeLock()); with no lock given, waits until it is
// free (freeLock()). False, with the warning when warn, when one writer
// has held it for a second, or writers kept it in turns for ten, or its
// writer is gone and it cannot be removed; true, the lock held (or free)
// or none to be made there (QSettings reports that as it syncs),
// otherwise.
bool lockForReading(const QString &file, QLockFile *lock, bool warn)
{
    int error = 0;
    switch (lock ? takeLock(lock, file, &error) : freeLock(file, &error)) {
    case Lock::Free:
        return true;
    case Lock::Held:
        if (warn)
            qWarning() << "settings file locked:" << file;
        return false;
    case Lock::Refused:
        break;
    }
    if (warn)
        syncWarning(file, QSettings::AccessError, qt_error_string(error));
    return false;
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
// the kept one shares its copy, and as that object was made (under the
// file's lock where it read the file), before a key of the call is set:
// the kept object never has a key to store as it is made (one a failed
// write took back, say), and reads the file, if it must, as the call's own
// object did.
void RNSettings::keep(const QSettings &settings)
{
    const QString name = settings.fileName();
    if (name.isEmpty())
        return;
    const auto kept = std::find_if(m_kept.begin(), m_kept.end(),
                                   [&name](const Kept &k) { return k.settings->fileName() == name; });
    if (kept != m_kept.end()) {
        std::rotate(kept, kept + 1, m_kept.end());
        return;
    }
    m_kept.push_back({std::unique_ptr<QSettings>(new QSettings(name, settings.format())), Stamp()});
    if (m_kept.size() > KeptFiles)
        m_kept.erase(m_kept.begin());
}

RNSettings::Kept *RNSettings::kept(const QString &absoluteName)
{
    for (Kept &k : m_kept) {
        if (k.settings->fileName() == absoluteName)
            return &k;
    }
    return nullptr;
}

// Whether a call must hold the file's lock while a QSettings object of it
// is made: unless QSettings will not read the file, which it does only
// when the file's stamp is not the one it noted, as known from the last
// call (one that held the lock, or wrote the file), and unless its last
// write failed (see m_unsynced).
bool RNSettings::mustLock(const QString &absoluteName)
{
    if (m_unsynced.contains(absoluteName))
        return false;
    const Kept *k = kept(absoluteName);
    return !k || k->stamp.size <= 0 || !(stampOf(absoluteName) == k->stamp);
}

QVariant RNSettings::getConstants()
{
    return QVariant(QVariantMap());
}

void RNSettings::read(const QVariant &fileName, const QVariant &format, const QVariant &group,
                      const QVariant &vars, const QVariant &callback)
{
    QVariantMap values = vars.toMap();
    const QString file = fileName.toString();
    if (!isStorableName(file)) {
        qWarning() << "settings file name refused:" << file;
        rnAnswer(bridge(), callback, QVariantList{values});
        return;
    }
    if (!isFileOrAbsent(file)) {
        qWarning() << "settings file refused: not a regular file:" << file;
        rnAnswer(bridge(), callback, QVariantList{values});
        return;
    }
    if (isIniFormat(format)) {
        // Read with the lock, where it can be had: a read goes on without
        // it, answering what it reads. A QSettings object made of a file
        // whose last write failed stores what that write took back, and
        // takes the lock itself.
        QLockFile lock(lockName(file));
        const QString absolute = QFileInfo(file).absoluteFilePath();
        const bool locking = !file.isEmpty() && mustLock(absolute);
        if (locking)
            lockForReading(file, &lock, false);
        QSettings settings(file, RNSettingsIni::format());
        if (settings.status() == QSettings::NoError) {
            m_unsynced.remove(settings.fileName());
            keep(settings);
        }
        if (Kept *k = locking ? kept(settings.fileName()) : nullptr)
            k->stamp = lock.isLocked() ? stampOf(absolute) : Stamp();
        lock.unlock();
        GroupScope scope(settings, group.toString());
        const QVariant absent = QVariant::fromValue(Absent());
        for (auto it = values.begin(); it != values.end(); ++it) {
            // A value of the file that is not read answers the default.
            QVariant stored = settings.value(it.key(), absent);
            if (stored.userType() != qMetaTypeId<Absent>() && !RNSettingsIni::isKeptText(stored)) {
                RNSettingsAnswer::toScriptForm(&stored);
                it.value() = std::move(stored);
            }
        }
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
    if (!isIniFormat(format)) {
        syncWarning(file, QSettings::AccessError, QString());
        rnAnswer(bridge(), callback, QVariantList{false});
        return;
    }
    if (!file.isEmpty() && !mayWrite(file)) {
        rnAnswer(bridge(), callback, QVariantList{false});
        return;
    }
    // The lock from before QSettings reads the file to the sync, which takes
    // it again; a moment in between, while the keys are set. (Waited for,
    // not taken, where a QSettings object made of the file takes it itself,
    // see read().)
    QLockFile lock(lockName(file));
    const QString absoluteName = QFileInfo(file).absoluteFilePath();
    const bool locking = !file.isEmpty() && mustLock(absoluteName);
    if (!file.isEmpty() && !lockForReading(file, locking ? &lock : nullptr, true)) {
        rnAnswer(bridge(), callback, QVariantList{false});
        return;
    }
    const QVariantMap values = vars.toMap();
    QSettings settings(file, RNSettingsIni::format());
    if (settings.status() == QSettings::NoError) {
        m_unsynced.remove(settings.fileName());
        keep(settings);
    }
    GroupScope scope(settings, group.toString());
    QVector<Prior> prior;
    prior.reserve(values.size());
    // What each key stores: a value a read of the file answered and the
    // script gives back is stored as the file held it, in its own form.
    QVector<QVariant> stored;
    stored.reserve(values.size());
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QString key = normalizedKey(it.key());
        QVariant value = it.value();
        if (!key.isEmpty()) {
            // One lookup: the default a key that is not there reads as.
            const QVariant old = settings.value(key, QVariant::fromValue(Absent()));
            const bool had = old.userType() != qMetaTypeId<Absent>();
            prior.append({key, had, had ? old : QVariant()});
            if (had && !RNSettingsIni::isKeptText(old) && RNSettingsAnswer::givesBack(value, old))
                value = old;
        }
        stored.append(value);
    }
    lock.unlock();
    int i = 0;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        settings.setValue(it.key(), stored.at(i++));
    // The format's write keeps its own reason; a step of QSettings' own
    // leaves it in errno (no call after sync may touch errno).
    RNSettingsIni::takeWriteError();
    errno = 0;
    settings.sync();
    const int error = errno;
    releaseSaveFolder();
    const QString writeError = RNSettingsIni::takeWriteError();
    int status = settings.status();
    // A malformed file is not written (the format's write refuses it): its
    // other program may still read what this one cannot (UTF-16, say).
    const QString absolute = settings.fileName(); // absolute, as the format notes it
    if (!file.isEmpty() && RNSettingsIni::isMalformed(absolute))
        status = QSettings::FormatError;
    // What QSettings noted of the file as it put it in place, while that
    // file is still there: the next call needs no lock while it stays.
    const Stamp stamp = writtenStamp(absolute);
    if (Kept *k = kept(absolute))
        k->stamp = settings.status() == QSettings::NoError ? stamp : Stamp();
    if (settings.status() != QSettings::NoError) {
        takeBack(settings, prior);
        m_unsynced.insert(absolute);
    }
    if (status != QSettings::NoError) {
        const QString reason = status != QSettings::AccessError ? QString()
                               : !writeError.isEmpty()          ? writeError
                                                                : syncFailure(file, error);
        syncWarning(file, status, reason);
        rnAnswer(bridge(), callback, QVariantList{false});
        return;
    }
    rnAnswer(bridge(), callback, QVariantList{true});
}
