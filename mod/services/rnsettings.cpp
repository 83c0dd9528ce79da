#include "services/rnsettings.h"

#include "common/rnmodulecommon.h"
#include "services/rnsettingsanswer.h"
#include "services/rnsettingsfile.h"
#include "services/rnsettingsini.h"

#include <QtCore/QDebug>
#include <QtCore/QFileInfo>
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

// Whether the file's lock is free for QSettings::sync, which waits for it
// without bound: false with the warning when one writer has held it for a
// second (freeLock()), or its writer is gone and it cannot be removed.
// Looked at right before the sync: the less time between, the less often
// another writer takes the lock first (QSettings then waits for it in
// steps of 100 ms and more).
bool lockIsFree(const QString &file)
{
    int error = 0;
    switch (freeLock(file, &error)) {
    case Lock::Free:
        return true;
    case Lock::Held:
        qWarning() << "settings file locked:" << file;
        return false;
    case Lock::Refused:
        break;
    }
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
        QSettings settings(file, RNSettingsIni::format());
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
    if (!isIniFormat(format)) {
        syncWarning(file, QSettings::AccessError, QString());
        rnAnswer(bridge(), callback, QVariantList{false});
        return;
    }
    if (!file.isEmpty() && !mayWrite(file)) {
        rnAnswer(bridge(), callback, QVariantList{false});
        return;
    }
    const QVariantMap values = vars.toMap();
    QSettings settings(file, RNSettingsIni::format());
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
    if (!file.isEmpty() && !lockIsFree(file)) {
        rnAnswer(bridge(), callback, QVariantList{false});
        return;
    }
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
    if (settings.status() != QSettings::NoError)
        takeBack(settings, prior);
    else
        keep(settings);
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
