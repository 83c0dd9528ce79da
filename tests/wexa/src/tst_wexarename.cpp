// A rename (wexa_rename, the file manager's rename) never replaces what is
// at its target, a link that leads nowhere included, and never writes
// through one; across file systems it copies the file with its mode, group,
// ACL and times (and its set-ID bits, where its owner and group are kept)
// and then removes the old name. Run as root and as a user without root's
// rights (runAsUser()), in a sticky folder where another user plants links;
// the second file system is a small tmpfs (root mounts one, in a mount
// namespace of the test's own).

#include <wexautils.h>

#include "votestacl.h"
#include "votestplanted.h"
#include "votestsmalldisk.h"

#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace VoTest;

namespace {

const QByteArray Data("the user's private content\n");
const gid_t WwwData = 33;

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QByteArray renameAs(bool asUser, const QString &from, const QString &to)
{
    const auto work = [&] {
        QString reason;
        return wexa_rename(from, to, &reason) ? QByteArrayLiteral("ok") : reason.toUtf8();
    };
    if (!asUser)
        return work();
    const ChildRun child = runAsUser(work);
    return child.exitCode == 0 ? child.report : QByteArrayLiteral("<child failed>");
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class tst_WexaRename : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void targetTaken_data();
    void targetTaken();
    void acrossFileSystems_data();
    void acrossFileSystems();
    void setIdAcrossFileSystems_data();
    void setIdAcrossFileSystems();
    void folderAcrossFileSystems();
    void nameEndingInSlash();

private:
    QTemporaryDir m_dir;
    bool m_privateMounts = false;
};

void tst_WexaRename::initTestCase()
{
    VOTEST_PLANTING_READY();
    QVERIFY(m_dir.isValid());
    QVERIFY(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755) == 0);
    // The tmpfs mounted here are this process's own (and its children's):
    // none outlives a test that ends early.
    if (::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0)
        m_privateMounts = ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

void tst_WexaRename::targetTaken_data()
{
    QTest::addColumn<bool>("asUser");
    QTest::addColumn<QString>("taken"); // what is at `to`
    QTest::addColumn<bool>("across"); // `to` on another file system
    for (const bool across : {false, true}) {
        for (const bool asUser : {false, true}) {
            for (const char *taken : {"another user's link that leads nowhere", "another user's link", "file",
                                      "empty folder"}) {
                QTest::newRow(qPrintable(QStringLiteral("%1, %2, %3")
                                             .arg(QLatin1String(asUser ? "user" : "root"), QLatin1String(taken),
                                                  QLatin1String(across ? "other file system" : "same"))))
                    << asUser << QString::fromLatin1(taken) << across;
            }
        }
    }
}

// In a sticky folder another user planted a link at `to` that leads into
// its own folder (to nothing yet, or to its own file), or something else
// is there: the rename fails "File exists" and the user's file stays as it
// was, its content never written where the link leads.
void tst_WexaRename::targetTaken()
{
    QFETCH(bool, asUser);
    QFETCH(QString, taken);
    QFETCH(bool, across);
    QTemporaryDir dir(m_dir.filePath(QStringLiteral("taken-XXXXXX")));
    QVERIFY(dir.isValid());
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
    const uid_t user = asUser ? childUid() : 0;
    const QString home = dir.filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(home) && giveTo(home, user, 0700));
    const QString from = home + QStringLiteral("/mine");
    QVERIFY(writeFile(from, Data) && giveTo(from, user, 0600));
    const QString others = dir.filePath(QStringLiteral("others"));
    QVERIFY(QDir().mkpath(others) && giveTo(others, OtherUid, 0777));
    const QString shared = dir.filePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkpath(shared));
    QScopedPointer<SmallDisk> disk(across ? new SmallDisk(shared) : nullptr);
    if (disk && !disk->ok())
        QSKIP("a tmpfs cannot be mounted here (root on Linux mounts one)");
    QVERIFY(giveTo(shared, FolderOwnerUid, 01777));
    const QString to = shared + QStringLiteral("/x");
    const QByteArray at = QFile::encodeName(to);
    const QString lead = others + QStringLiteral("/caught");
    if (taken.startsWith(QLatin1String("another user's link"))) {
        if (!taken.endsWith(QLatin1String("nowhere")))
            QVERIFY(writeFile(lead, "theirs\n") && giveTo(lead, OtherUid, 0666));
        QVERIFY(::symlink(QFile::encodeName(lead).constData(), at.constData()) == 0);
        QVERIFY(::lchown(at.constData(), OtherUid, OtherUid) == 0);
    } else if (taken == QLatin1String("file")) {
        QVERIFY(writeFile(to, "there\n") && giveTo(to, user, 0644));
    } else {
        QVERIFY(::mkdir(at.constData(), 0755) == 0 && giveTo(to, user, 0755));
    }
    const struct stat before = statOf(to);

    QCOMPARE(QString::fromUtf8(renameAs(asUser, from, to)), QStringLiteral("File exists"));
    QCOMPARE(PlantedScene::content(from), Data);
    QCOMPARE(uint(statOf(from).st_mode & 07777), 0600u);
    QCOMPARE(statOf(to).st_ino, before.st_ino);
    QCOMPARE(statOf(to).st_mode, before.st_mode);
    if (taken.endsWith(QLatin1String("nowhere")))
        QVERIFY(!QFileInfo::exists(lead));
    else if (taken.startsWith(QLatin1String("another user's link")))
        QCOMPARE(PlantedScene::content(lead), QByteArray("theirs\n"));
    QCOMPARE(entries(shared), QStringList{QStringLiteral("x")});
}

void tst_WexaRename::acrossFileSystems_data()
{
    QTest::addColumn<bool>("asUser");
    QTest::newRow("root") << false;
    QTest::newRow("user") << true;
}

// Across file systems the file arrives as a rename leaves it: its content,
// mode, group, ACL and modification time; the old name is gone. A link
// moves as a link.
void tst_WexaRename::acrossFileSystems()
{
    QFETCH(bool, asUser);
    QTemporaryDir dir(m_dir.filePath(QStringLiteral("across-XXXXXX")));
    QVERIFY(dir.isValid());
    const uid_t user = asUser ? childUid() : 0;
    QVERIFY(giveTo(dir.path(), user, 0755));
    const QString from = dir.filePath(QStringLiteral("mine"));
    QVERIFY(writeFile(from, Data) && giveTo(from, user, 0640));
    const QByteArray file = QFile::encodeName(from);
    // The user's own group, or www-data's where root moves it.
    const gid_t group = asUser ? gid_t(65534) : WwwData;
    QVERIFY(::chown(file.constData(), user, group) == 0);
    QVERIFY(setAcl({QStringLiteral("-m"), QStringLiteral("u:33:r"), from}));
    const struct timespec times[2] = {{1000000000, 0}, {1200000000, 500}};
    QVERIFY(::utimensat(AT_FDCWD, file.constData(), times, 0) == 0);
    const QStringList acl = aclOf(from);
    QVERIFY(acl.contains(QLatin1String("user:33:r--")));
    const QString link = dir.filePath(QStringLiteral("link"));
    QVERIFY(::symlink("mine", QFile::encodeName(link).constData()) == 0);
    QVERIFY(::lchown(QFile::encodeName(link).constData(), user, user) == 0);
    const QString other = dir.filePath(QStringLiteral("other"));
    QVERIFY(QDir().mkpath(other));
    const SmallDisk disk(other);
    if (!disk.ok())
        QSKIP("a tmpfs cannot be mounted here (root on Linux mounts one)");
    QVERIFY(giveTo(other, user, 0755));

    const QString to = other + QStringLiteral("/moved");
    QCOMPARE(renameAs(asUser, from, to), QByteArray("ok"));
    QVERIFY(!QFileInfo::exists(from));
    QCOMPARE(PlantedScene::content(to), Data);
    const struct stat moved = statOf(to);
    QCOMPARE(uint(moved.st_mode & 07777), 0640u);
    QCOMPARE(moved.st_uid, user);
    QCOMPARE(moved.st_gid, group);
    QCOMPARE(moved.st_mtim.tv_sec, time_t(1200000000));
    QCOMPARE(moved.st_mtim.tv_nsec, 500L);
    QCOMPARE(aclOf(to), acl);

    const QString movedLink = other + QStringLiteral("/link");
    QCOMPARE(renameAs(asUser, link, movedLink), QByteArray("ok"));
    QVERIFY(QFileInfo(movedLink).isSymLink());
    QCOMPARE(QFile::symLinkTarget(movedLink), other + QStringLiteral("/mine"));
    QVERIFY(!QFileInfo(link).isSymLink());
    QCOMPARE(entries(other), (QStringList{QStringLiteral("link"), QStringLiteral("moved")}));
}

void tst_WexaRename::setIdAcrossFileSystems_data()
{
    QTest::addColumn<bool>("asUser");
    QTest::addColumn<uint>("mode");
    QTest::addColumn<uint>("owner");
    QTest::addColumn<uint>("group");
    QTest::addColumn<QString>("answer");
    const uint nobody = 65534;
    for (const uint mode : {04755u, 02755u, 06755u}) {
        const QString octal = QString::number(mode, 8);
        // Root keeps any owner and group: its own file, and another user's
        // (whose owner the copy is given, which takes set-ID bits off).
        QTest::addRow("root, its own file, %s", qPrintable(octal)) << false << mode << 0u << uint(WwwData) << "ok";
        QTest::addRow("root, another user's file, %s", qPrintable(octal))
            << false << mode << nobody << uint(WwwData) << "ok";
        // The user keeps its own group.
        QTest::addRow("user, own group, %s", qPrintable(octal)) << true << mode << nobody << nobody << "ok";
        // A group the user is no member of cannot be given to the copy:
        // the file stays where it was, its bits too, and nothing arrives.
        QTest::addRow("user, group not the user's, %s", qPrintable(octal))
            << true << mode << nobody << uint(WwwData) << "Operation not permitted";
    }
}

// A set-user-ID or set-group-ID file moved to another file system keeps
// those bits with its owner and group, as mv keeps them (the copy gets its
// owner and group first, which would take the bits off); where the group
// cannot be kept, the rename fails and no copy with the bits is left.
void tst_WexaRename::setIdAcrossFileSystems()
{
    QFETCH(bool, asUser);
    QFETCH(uint, mode);
    QFETCH(uint, owner);
    QFETCH(uint, group);
    QFETCH(QString, answer);
    if (!m_privateMounts)
        QSKIP("a mount namespace of the test's own takes root on Linux");
    QTemporaryDir dir(m_dir.filePath(QStringLiteral("setid-XXXXXX")));
    QVERIFY(dir.isValid());
    const uid_t user = asUser ? childUid() : 0;
    QVERIFY(giveTo(dir.path(), user, 0755));
    const QString from = dir.filePath(QStringLiteral("tool"));
    QVERIFY(writeFile(from, Data));
    const QByteArray file = QFile::encodeName(from);
    // chown takes the set-ID bits off: the mode after it.
    QVERIFY(::chown(file.constData(), owner, group) == 0);
    QVERIFY(::chmod(file.constData(), mode) == 0);
    QCOMPARE(uint(statOf(from).st_mode & 07777), mode);
    const QString other = dir.filePath(QStringLiteral("other"));
    QVERIFY(QDir().mkpath(other));
    const SmallDisk disk(other);
    QVERIFY(disk.ok());
    QVERIFY(giveTo(other, user, 0755));
    const QString to = other + QStringLiteral("/tool");

    QCOMPARE(QString::fromUtf8(renameAs(asUser, from, to)), answer);
    if (answer != QLatin1String("ok")) {
        const struct stat kept = statOf(from);
        QCOMPARE(uint(kept.st_mode & 07777), mode);
        QCOMPARE(uint(kept.st_uid), owner);
        QCOMPARE(uint(kept.st_gid), group);
        QCOMPARE(PlantedScene::content(from), Data);
        QCOMPARE(entries(other), QStringList());
        return;
    }
    QVERIFY(!QFileInfo::exists(from));
    QCOMPARE(PlantedScene::content(to), Data);
    const struct stat moved = statOf(to);
    QCOMPARE(QString::number(moved.st_mode & 07777, 8), QString::number(mode, 8));
    QCOMPARE(uint(moved.st_uid), owner);
    QCOMPARE(uint(moved.st_gid), group);
    QCOMPARE(entries(other), QStringList{QStringLiteral("tool")});
}

// A folder is not copied across file systems: it stays where it was.
void tst_WexaRename::folderAcrossFileSystems()
{
    QTemporaryDir dir(m_dir.filePath(QStringLiteral("folder-XXXXXX")));
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("folder"));
    QVERIFY(QDir().mkpath(folder) && writeFile(folder + QStringLiteral("/inside"), Data));
    const QString other = dir.filePath(QStringLiteral("other"));
    QVERIFY(QDir().mkpath(other));
    const SmallDisk disk(other);
    if (!disk.ok())
        QSKIP("a tmpfs cannot be mounted here (root on Linux mounts one)");
    QCOMPARE(renameAs(false, folder, other + QStringLiteral("/folder")), QByteArray("Invalid cross-device link"));
    QCOMPARE(PlantedScene::content(folder + QStringLiteral("/inside")), Data);
    QCOMPARE(entries(other), QStringList());
}

// A name ending in a slash names a folder, as rename(2) takes it: a file
// is not renamed to it, nor from it.
void tst_WexaRename::nameEndingInSlash()
{
    QTemporaryDir dir(m_dir.filePath(QStringLiteral("slash-XXXXXX")));
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("file"));
    QVERIFY(writeFile(file, Data));
    QCOMPARE(renameAs(false, file, dir.filePath(QStringLiteral("new/"))), QByteArray("Not a directory"));
    QCOMPARE(renameAs(false, file + QLatin1Char('/'), dir.filePath(QStringLiteral("new"))),
             QByteArray("Not a directory"));
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("file")});
    const QString folder = dir.filePath(QStringLiteral("folder"));
    QVERIFY(QDir().mkpath(folder));
    QCOMPARE(renameAs(false, folder + QLatin1Char('/'), dir.filePath(QStringLiteral("moved/"))), QByteArray("ok"));
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("moved"))).isDir());
}

QTEST_GUILESS_MAIN(tst_WexaRename)
#include "tst_wexarename.moc"
