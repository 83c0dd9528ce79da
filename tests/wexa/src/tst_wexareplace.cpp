// What the runtime's writers leave besides the bytes: a replaced file keeps
// its group and ACL (its mode, or a copy's source's), a new file gets the
// mode a plain open gets in its folder (the umask, or the folder's default
// ACL), a copy writes into a device or a stream at its target and never
// replaces another user's link, a name of the process's own descriptor is
// written through that descriptor, and a full disk is reported by its
// reason. The other user is www-data (33); the user without root's rights
// is runAsUser()'s.

#include <wexautils.h>

#include "votestacl.h"
#include "votestplanted.h"
#include "votestsmalldisk.h"

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtTest/QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace VoTest;

namespace {

const gid_t WwwData = 33;
const QByteArray NewData("the new content\n");
const QByteArray OldData("the old content, longer than the new\n");

// The writers, each as its callers use it.
enum class Writer {
    Follow,   // writeFile, writeFileSync: FollowOwnLinks, synced
    Copy,     // copy with overWrite: the source's mode
    Download, // a download's .pvd renamed over the name
    Picture,  // grabWindow and the other pictures
};

QImage picture()
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(QColor(20, 130, 40));
    return image;
}

// Writes path as writer; "ok" or the reason of the refusal. source: a copy's.
QByteArray writeAs(Writer writer, const QString &path, const QString &source)
{
    QString reason;
    bool ok = false;
    switch (writer) {
    case Writer::Follow:
    case Writer::Download: {
        WEXASaveFile file;
        WEXASaveFile::Options options;
        if (writer == Writer::Download)
            file.setTemporarySuffix(QByteArrayLiteral(".pvd"));
        else
            options = WEXASaveFile::FollowOwnLinks | WEXASaveFile::SyncToDisk;
        ok = file.open(path, options, &reason) && file.write(NewData, &reason) && file.commit(&reason);
        break;
    }
    case Writer::Copy:
        ok = ZUDCopyFile(source, path, true, &reason);
        break;
    case Writer::Picture:
        ok = wexa_save_image(picture(), path, "PNG", -1, &reason);
        break;
    }
    return ok ? QByteArrayLiteral("ok") : reason.toUtf8();
}

bool isNew(Writer writer, const QString &path)
{
    if (writer == Writer::Picture)
        return QImage(path, "PNG").size() == QSize(8, 6);
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.readAll() == NewData;
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// Standard output or error sent elsewhere for a while, as a shell's ">"
// sends it: restored when the object goes.
class Redirected
{
public:
    Redirected(int fd, int to) : m_fd(fd), m_saved(::dup(fd)) { ::dup2(to, fd); }
    ~Redirected()
    {
        ::dup2(m_saved, m_fd);
        ::close(m_saved);
    }

private:
    int m_fd;
    int m_saved;
};

} // namespace

Q_DECLARE_METATYPE(Writer)

class tst_WexaReplace : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void keptAttributes_data();
    void keptAttributes();
    void groupNotTheUsers_data();
    void groupNotTheUsers();
    void newFileMode_data();
    void newFileMode();
    void copyTargets_data();
    void copyTargets();
    void ownDescriptor_data();
    void ownDescriptor();
    void pictureOnFullDisk();

private:
    QTemporaryDir m_dir;
};

void tst_WexaReplace::initTestCase()
{
    VOTEST_PLANTING_READY();
    QVERIFY(m_dir.isValid());
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("setfacl")).isEmpty(), "setfacl (package acl) is needed");
    // Whether this file system keeps ACLs at all.
    const QString probe = m_dir.filePath(QStringLiteral("probe"));
    QVERIFY(writeFile(probe, "x"));
    if (!setAcl({QStringLiteral("-m"), QStringLiteral("u:33:r"), probe}))
        QSKIP("the file system of the temporary folder keeps no ACLs");
}

void tst_WexaReplace::keptAttributes_data()
{
    QTest::addColumn<Writer>("writer");
    QTest::addColumn<QString>("scene"); // "group", "acl", "no acl under a default acl"
    const struct
    {
        Writer writer;
        const char *name;
    } writers[] = {{Writer::Follow, "write"}, {Writer::Copy, "copy"}, {Writer::Download, "download"},
                   {Writer::Picture, "picture"}};
    for (const auto &w : writers) {
        for (const char *scene : {"group", "acl", "no acl under a default acl"})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(w.name), QLatin1String(scene))))
                << w.writer << QString::fromLatin1(scene);
    }
}

// root replaces its own root:www-data 0640 file, or its own file with an
// ACL entry for www-data: the new file keeps the group and the ACL, so
// www-data still reads it; a file without an ACL in a folder with a
// default ACL stays without one. A copy takes its source's mode.
void tst_WexaReplace::keptAttributes()
{
    QFETCH(Writer, writer);
    QFETCH(QString, scene);
    QTemporaryDir dir(m_dir.filePath(QStringLiteral("kept-XXXXXX")));
    QVERIFY(dir.isValid());
    const QString name = dir.filePath(QStringLiteral("target"));
    const QString source = dir.filePath(QStringLiteral("source"));
    QVERIFY(writeFile(source, NewData));
    QVERIFY(::chmod(QFile::encodeName(source).constData(), 0604) == 0);
    if (scene == QLatin1String("no acl under a default acl"))
        QVERIFY(setAcl({QStringLiteral("-d"), QStringLiteral("-m"), QStringLiteral("u::rwx,g::rx,o::-,u:33:rwx"),
                        dir.path()}));
    QVERIFY(writeFile(name, OldData));
    const QByteArray file = QFile::encodeName(name);
    QVERIFY(::chmod(file.constData(), 0640) == 0);
    if (scene == QLatin1String("group"))
        QVERIFY(::chown(file.constData(), 0, WwwData) == 0);
    else if (scene == QLatin1String("acl"))
        QVERIFY(setAcl({QStringLiteral("-m"), QStringLiteral("u:33:r"), name}));
    else
        QVERIFY(setAcl({QStringLiteral("-b"), name}));
    const struct stat before = statOf(name);
    const QStringList aclBefore = aclOf(name);

    QCOMPARE(writeAs(writer, name, source), QByteArray("ok"));
    QVERIFY(isNew(writer, name));
    const struct stat after = statOf(name);
    QVERIFY(after.st_ino != before.st_ino); // replaced, not written in place
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    const uint mode = writer == Writer::Copy ? 0604u : 0640u;
    QCOMPARE(uint(after.st_mode & 07777), mode);
    QStringList expected = aclBefore;
    if (writer == Writer::Copy) {
        // The source's mode: the others' bits, and the group's, which are
        // the mask's where there is one.
        expected.replaceInStrings(QStringLiteral("other::---"), QStringLiteral("other::r--"));
        if (expected.contains(QStringLiteral("mask::r--")))
            expected.replaceInStrings(QStringLiteral("mask::r--"), QStringLiteral("mask::---"));
        else
            expected.replaceInStrings(QStringLiteral("group::r--"), QStringLiteral("group::---"));
    }
    QCOMPARE(aclOf(name), expected);
    // No new file left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2);
}

void tst_WexaReplace::groupNotTheUsers_data()
{
    QTest::addColumn<Writer>("writer");
    QTest::newRow("write") << Writer::Follow;
    QTest::newRow("copy") << Writer::Copy;
    QTest::newRow("download") << Writer::Download;
    QTest::newRow("picture") << Writer::Picture;
}

// The user's own file with a group the user is no member of: its group
// cannot be kept, and the file is not replaced by one of another group.
void tst_WexaReplace::groupNotTheUsers()
{
    QFETCH(Writer, writer);
    QTemporaryDir dir(m_dir.filePath(QStringLiteral("group-XXXXXX")));
    QVERIFY(dir.isValid());
    QVERIFY(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755) == 0);
    const QString name = dir.filePath(QStringLiteral("target"));
    const QString source = dir.filePath(QStringLiteral("source"));
    QVERIFY(writeFile(source, NewData) && ::chmod(QFile::encodeName(source).constData(), 0644) == 0);
    QVERIFY(writeFile(name, OldData));
    QVERIFY(giveTo(dir.path(), childUid(), 0755));
    QVERIFY(::chown(QFile::encodeName(name).constData(), childUid(), WwwData) == 0);
    QVERIFY(::chmod(QFile::encodeName(name).constData(), 0640) == 0);

    const ChildRun child = runAsUser([&] { return writeAs(writer, name, source); });
    QCOMPARE(child.exitCode, 0);
    QCOMPARE(QString::fromUtf8(child.report), QStringLiteral("Operation not permitted"));
    QCOMPARE(PlantedScene::content(name), OldData);
    QCOMPARE(statOf(name).st_gid, WwwData);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2);
}

void tst_WexaReplace::newFileMode_data()
{
    QTest::addColumn<Writer>("writer");
    QTest::addColumn<QString>("defaultAcl"); // for setfacl -d -m; empty: none
    const struct
    {
        Writer writer;
        const char *name;
    } writers[] = {{Writer::Follow, "write"}, {Writer::Download, "download"}, {Writer::Picture, "picture"}};
    for (const auto &w : writers) {
        auto row = [&](const char *scene) {
            return &(QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(w.name), QLatin1String(scene))))
                     << w.writer);
        };
        *row("umask") << QString();
        *row("default acl, group rwx") << QStringLiteral("u::rwx,g::rwx,o::rx");
        *row("default acl, named user") << QStringLiteral("u::rwx,g::rx,o::-,u:33:rwx");
    }
}

// A new file gets what a plain open with 0666 gets in its folder (Node,
// cp): the umask's cut, or with a default ACL its entries and no umask.
void tst_WexaReplace::newFileMode()
{
    QFETCH(Writer, writer);
    QFETCH(QString, defaultAcl);
    QTemporaryDir dir(m_dir.filePath(QStringLiteral("mode-XXXXXX")));
    QVERIFY(dir.isValid());
    if (!defaultAcl.isEmpty())
        QVERIFY(setAcl({QStringLiteral("-d"), QStringLiteral("-m"), defaultAcl, dir.path()}));
    const mode_t mask = ::umask(022);
    const QString plain = dir.filePath(QStringLiteral("plain"));
    const int fd = ::open(QFile::encodeName(plain).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    const QString name = dir.filePath(QStringLiteral("new"));
    const QByteArray answer = writeAs(writer, name, QString());
    ::umask(mask);
    QVERIFY(fd >= 0);
    ::close(fd);
    QCOMPARE(answer, QByteArray("ok"));
    QVERIFY(isNew(writer, name));
    QCOMPARE(uint(statOf(name).st_mode & 07777), uint(statOf(plain).st_mode & 07777));
    QCOMPARE(aclOf(name), aclOf(plain));
    if (defaultAcl.startsWith(QLatin1String("u::rwx,g::rwx")))
        QCOMPARE(uint(statOf(name).st_mode & 0777), 0664u);
}

void tst_WexaReplace::copyTargets_data()
{
    QTest::addColumn<QString>("target"); // "device", "stream", "fifo", "another user's link"
    QTest::addColumn<bool>("overWrite");
    QTest::addColumn<QString>("answer");
    QTest::newRow("device") << "device" << true << "ok";
    QTest::newRow("device, not overwritten") << "device" << false << "File exists";
    QTest::newRow("link to a descriptor of /proc") << "stream" << true << "ok";
    QTest::newRow("own FIFO") << "fifo" << true << "ok";
    QTest::newRow("another user's link") << "another user's link" << true << "Permission denied";
}

// As root: a device or a stream at a copy's target is written into, as cp
// writes into it, never replaced by a regular file; another user's link in
// a sticky folder is never replaced, though root could.
void tst_WexaReplace::copyTargets()
{
    QFETCH(QString, target);
    QFETCH(bool, overWrite);
    QFETCH(QString, answer);
    QTemporaryDir dir(m_dir.filePath(QStringLiteral("copy-XXXXXX")));
    QVERIFY(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("source"));
    QVERIFY(writeFile(source, NewData));
    const QString shared = dir.filePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkpath(shared) && ::chmod(QFile::encodeName(shared).constData(), 01777) == 0);
    const QString to = shared + QStringLiteral("/target");
    const QByteArray at = QFile::encodeName(to);
    const QString victim = dir.filePath(QStringLiteral("victim"));
    QVERIFY(writeFile(victim, OldData));
    int pipeFds[2] = {-1, -1};
    int reader = -1;
    if (target == QLatin1String("device")) {
        QVERIFY(::mknod(at.constData(), S_IFCHR | 0666, ::makedev(1, 3)) == 0); // a null device
    } else if (target == QLatin1String("stream")) {
        QVERIFY(::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) == 0);
        QVERIFY(::symlink(qPrintable(QStringLiteral("/proc/self/fd/%1").arg(pipeFds[1])), at.constData()) == 0);
    } else if (target == QLatin1String("fifo")) {
        QVERIFY(::mkfifo(at.constData(), 0600) == 0);
        reader = ::open(at.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(reader >= 0);
    } else {
        QVERIFY(::symlink(QFile::encodeName(victim).constData(), at.constData()) == 0);
        QVERIFY(::lchown(at.constData(), WwwData, WwwData) == 0);
    }
    const struct stat before = statOf(to);

    QString reason;
    const bool ok = ZUDCopyFile(source, to, overWrite, &reason);
    QCOMPARE(ok ? QStringLiteral("ok") : reason, answer);
    const struct stat after = statOf(to);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(uint(after.st_mode), uint(before.st_mode));
    QCOMPARE(PlantedScene::content(victim), OldData);
    const int from = pipeFds[0] >= 0 ? pipeFds[0] : reader;
    if (from >= 0) {
        char got[64] = {};
        const ssize_t n = ::read(from, got, sizeof got);
        QCOMPARE(QByteArray(got, int(qMax<ssize_t>(n, 0))), NewData);
    }
    for (int fd : {pipeFds[0], pipeFds[1], reader}) {
        if (fd >= 0)
            ::close(fd);
    }
    QCOMPARE(QDir(shared).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("target")});
}

void tst_WexaReplace::ownDescriptor_data()
{
    QTest::addColumn<int>("fd");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("copy");
    const QString pid = QString::number(::getpid());
    const QString tid = QString::number(::gettid());
    const struct
    {
        int fd;
        QString name;
    } names[] = {{1, QStringLiteral("/dev/stdout")},
                 {2, QStringLiteral("/dev/stderr")},
                 {1, QStringLiteral("/dev/fd/1")},
                 {2, QStringLiteral("/proc/self/fd/2")},
                 {1, QStringLiteral("/proc/%1/fd/1").arg(pid)},
                 {1, QStringLiteral("/proc/thread-self/fd/1")},
                 {2, QStringLiteral("/proc/%1/task/%2/fd/2").arg(pid, tid)}};
    for (const auto &n : names) {
        QTest::newRow(qPrintable(QStringLiteral("write, ") + n.name)) << n.fd << n.name << false;
        // A copy that goes wrong replaces the link it is given: the copies
        // are given links of their own ("@" is the test's folder) that lead
        // where /dev's do, never /dev's.
        QString name = n.name;
        if (name.startsWith(QLatin1String("/dev/")))
            name.replace(0, 4, QStringLiteral("@"));
        QTest::newRow(qPrintable(QStringLiteral("copy, ") + name)) << n.fd << name << true;
    }
}

// Standard output (or error) sent to a log by ">": a write to a name of it
// takes its place between the lines the process writes there, as through
// the descriptor itself; a new open would write at the log's start, where
// the next line then writes over it.
void tst_WexaReplace::ownDescriptor()
{
    QFETCH(int, fd);
    QFETCH(QString, name);
    QFETCH(bool, copy);
    QTemporaryDir dir(m_dir.filePath(QStringLiteral("own-XXXXXX")));
    QVERIFY(dir.isValid());
    if (name.startsWith(QLatin1Char('@'))) {
        // /dev's links, in the test's folder.
        const struct
        {
            const char *name, *text;
        } links[] = {{"stdout", "/proc/self/fd/1"}, {"stderr", "/proc/self/fd/2"}, {"fd", "/proc/self/fd"}};
        for (const auto &link : links)
            QVERIFY(::symlink(link.text, QFile::encodeName(dir.filePath(QLatin1String(link.name))).constData()) == 0);
        name.replace(0, 1, dir.path());
    }
    const QString log = dir.filePath(QStringLiteral("log"));
    const QString source = dir.filePath(QStringLiteral("source"));
    QVERIFY(writeFile(source, "DATA\n"));
    const int logFd = ::open(QFile::encodeName(log).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    QVERIFY(logFd >= 0);
    fflush(stdout);
    fflush(stderr);
    QString reason;
    bool ok = false;
    {
        const Redirected redirected(fd, logFd);
        (void)!::write(fd, "before\n", 7);
        if (copy) {
            ok = ZUDCopyFile(source, name, true, &reason);
        } else {
            WEXASaveFile file;
            ok = file.open(name, WEXASaveFile::FollowOwnLinks | WEXASaveFile::SyncToDisk, &reason)
                 && file.write(QByteArrayLiteral("DATA\n"), &reason) && file.commit(&reason);
        }
        (void)!::write(fd, "after\n", 6);
    }
    // The descriptor's flags are its own still: no O_APPEND, no O_NONBLOCK.
    const int flags = ::fcntl(logFd, F_GETFL);
    ::close(logFd);
    QVERIFY2(ok, qPrintable(reason));
    QCOMPARE(PlantedScene::content(log), QByteArray("before\nDATA\nafter\n"));
    QCOMPARE(flags & (O_APPEND | O_NONBLOCK), 0);
    // The name is still what it was: a link, not a file put in its place.
    QVERIFY(QFileInfo(name).isSymLink());
}

// A picture that does not fit says why, as every other writer does; the old
// picture stays whole and no new file is left.
void tst_WexaReplace::pictureOnFullDisk()
{
    const QString folder = m_dir.filePath(QStringLiteral("small"));
    const SmallDisk disk(folder);
    if (!disk.ok())
        QSKIP("a tmpfs cannot be mounted here (root on Linux mounts one)");
    const QString old = folder + QStringLiteral("/old.png");
    QVERIFY(picture().save(old, "PNG"));
    const QByteArray oldBytes = PlantedScene::content(old);
    // Noise does not compress: far more than the disk holds.
    QImage large(1200, 1200, QImage::Format_RGB32);
    quint32 seed = 1;
    for (int y = 0; y < large.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(large.scanLine(y));
        for (int x = 0; x < large.width(); ++x)
            line[x] = (seed = seed * 1664525u + 1013904223u);
    }
    for (const QString &name : {old, folder + QStringLiteral("/new.png")}) {
        QString reason;
        QVERIFY(!wexa_save_image(large, name, nullptr, -1, &reason));
        QCOMPARE(reason, QStringLiteral("No space left on device"));
    }
    QCOMPARE(PlantedScene::content(old), oldBytes);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"old.png"});
}

QTEST_GUILESS_MAIN(tst_WexaReplace)
#include "tst_wexareplace.moc"
