// What a writer may meet at the name it writes, made by a test's root parent
// for its child that runs as a user without root's rights (runAsUser): in a
// shared folder (mode 1777, as /tmp is, owned by a third user) another user's
// file or link, the user's own file or link, the folder owner's link, a
// second name of a file of the user's; or a folder of the user's that takes
// no new entries. Every link and second name names the "victim", a file of
// the user's own in a private folder: a writer may change it only through
// the user's own link or the folder owner's.

#ifndef VOTESTPLANTED_H
#define VOTESTPLANTED_H

#include "votestuser.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMetaType>
#include <QtCore/QString>

#include <sys/stat.h>
#include <unistd.h>

namespace VoTest {

constexpr uid_t OtherUid = 4242;       // "another user"
constexpr uid_t FolderOwnerUid = 4243; // owns the shared folder

enum class Planted { Nothing, OwnFile, OthersFile, OthersLink, OwnLink, FolderOwnersLink, SecondName, LockedFolder };

class PlantedScene
{
public:
    static QByteArray oldData() { return QByteArrayLiteral("the old content\n"); }
    static QByteArray victimData() { return QByteArrayLiteral("the user's other file\n"); }
    // The mode of the user's own file at the name, kept by a replacement.
    static constexpr uint OwnFileMode = 0640;

    // Makes the scene in base, a folder of root's. The writer writes
    // shared/<targetName> (locked/<targetName> for LockedFolder); the
    // planted entry is shared/<plantedName> (the target when empty).
    bool make(const QString &base, Planted planted, const QString &targetName = QStringLiteral("target"),
              const QString &plantedName = QString())
    {
        m_base = base;
        const QString shared = path("shared");
        const QString home = path("home");
        m_folder = planted == Planted::LockedFolder ? path("locked") : shared;
        m_target = m_folder + QLatin1Char('/') + targetName;
        m_planted = plantedName.isEmpty() ? m_target : shared + QLatin1Char('/') + plantedName;
        m_victim = home + QStringLiteral("/victim");
        const uid_t user = childUid();
        if (!chmodTo(base, 0755) || !QDir().mkpath(shared) || !own(shared, FolderOwnerUid, 01777) || !QDir().mkpath(home)
            || !own(home, user, 0700) || !write(m_victim, victimData()) || !own(m_victim, user, 0600))
            return false;
        const QByteArray at = QFile::encodeName(m_planted);
        const QByteArray victim = QFile::encodeName(m_victim);
        switch (planted) {
        case Planted::Nothing:
            return true;
        case Planted::OwnFile:
            return write(m_planted, oldData()) && own(m_planted, user, OwnFileMode);
        case Planted::OthersFile:
            // All may write it; its owner is what tells.
            return write(m_planted, oldData()) && own(m_planted, OtherUid, 0666);
        case Planted::OthersLink:
            return ::symlink(victim.constData(), at.constData()) == 0 && linkOwner(at, OtherUid);
        case Planted::OwnLink:
            return ::symlink(victim.constData(), at.constData()) == 0 && linkOwner(at, user);
        case Planted::FolderOwnersLink:
            return ::symlink(victim.constData(), at.constData()) == 0 && linkOwner(at, FolderOwnerUid);
        case Planted::SecondName:
            return ::link(victim.constData(), at.constData()) == 0;
        case Planted::LockedFolder:
            return QDir().mkpath(m_folder) && write(m_target, oldData()) && own(m_target, user, 0644)
                   && own(m_folder, user, 0555);
        }
        return false;
    }

    QString target() const { return m_target; }
    QString planted() const { return m_planted; }
    QString victim() const { return m_victim; }
    QString folder() const { return m_folder; }

    // A file's bytes, a link followed; "<missing>" when there is none.
    static QByteArray content(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArrayLiteral("<missing>");
    }
    static struct stat status(const QString &file)
    {
        struct stat info = {};
        ::lstat(QFile::encodeName(file).constData(), &info);
        return info;
    }
    static bool isLink(const QString &file) { return S_ISLNK(status(file).st_mode); }
    static uint mode(const QString &file) { return status(file).st_mode & 07777; }
    // The entries of the target's folder, hidden ones too.
    QStringList entries() const
    {
        return QDir(m_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                        QDir::Name);
    }

private:
    QString path(const char *name) const { return m_base + QLatin1Char('/') + QLatin1String(name); }
    static bool write(const QString &file, const QByteArray &data)
    {
        QFile f(file);
        return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
    }
    static bool chmodTo(const QString &file, mode_t mode)
    {
        return ::chmod(QFile::encodeName(file).constData(), mode) == 0;
    }
    static bool own(const QString &file, uid_t owner, mode_t mode) { return giveTo(file, owner, mode); }
    static bool linkOwner(const QByteArray &link, uid_t owner)
    {
        return ::lchown(link.constData(), owner, owner) == 0;
    }

    QString m_base, m_folder, m_target, m_planted, m_victim;
};

// The names of the threads of this process besides the calling one and
// QtTest's watchdog (an unnamed QThread that only waits between test
// functions): a fork (runAsUser) must not leave a lock held by a thread
// that the child lacks.
inline QStringList otherThreads()
{
    bool watchdog = false;
    QStringList names;
    const QString self = QString::number(::gettid());
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        if (task == self)
            continue;
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        const QString name = comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll().trimmed()) : task;
        if (name == QLatin1String("QThread") && !watchdog)
            watchdog = true;
        else
            names << name;
    }
    return names;
}

} // namespace VoTest

Q_DECLARE_METATYPE(VoTest::Planted)

// For a test's initTestCase(): the scenes are planted by the super-user (a
// test run as another user skips), and a fork must find no other thread.
#define VOTEST_PLANTING_READY()                                                                          \
    do {                                                                                                 \
        if (::geteuid() != 0)                                                                            \
            QSKIP("another user's files and links are made by the super-user");                         \
        QVERIFY2(VoTest::otherThreads().isEmpty(), qPrintable(VoTest::otherThreads().join(QLatin1Char(' ')))); \
    } while (false)

#endif // VOTESTPLANTED_H
