#include "services/rnsettings.h"

#include "common/rnmodulecommon.h"

#include <QtCore/QDebug>
#include <QtCore/QFileInfo>
#include <QtCore/QLockFile>
#include <QtCore/QSettings>

#include <climits>
#include <sys/stat.h>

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

} // namespace

RNSettings::RNSettings()
    : WEXAModule("RNSettings")
{
}

RNSettings::~RNSettings() = default;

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
        QSettings settings(fileName.toString(), QSettings::Format(format.toInt()));
        GroupScope scope(settings, group.toString());
        for (auto it = values.begin(); it != values.end(); ++it)
            it.value() = settings.value(it.key(), it.value());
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
    QSettings settings(file, QSettings::Format(format.toInt()));
    {
        GroupScope scope(settings, group.toString());
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            settings.setValue(it.key(), it.value());
    }
    settings.sync();
    const QSettings::Status status = settings.status();
    if (status != QSettings::NoError) {
        qWarning() << "settings sync error:" << file << int(status);
        rnAnswer(bridge(), callback, QVariantList{false});
        return;
    }
    rnAnswer(bridge(), callback, QVariantList{true});
}
