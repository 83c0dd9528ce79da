// The one way the runtime writes a file at a path a script gives
// (WEXASaveFile, and through it the picture saving and the copies), run as a
// user without root's rights against what another user planted at the name
// in a shared folder: another user's file or link is never written nor
// followed, the user's own link and the folder owner's are, a download's
// temporary file is never reached through a link or a second name, and a
// link swapped in and out while the user writes never leads the data away.

#include <wexatempfiles.h>
#include <wexautils.h>

#include "votestplanted.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <QtTest/QtTest>

#include <atomic>
#include <csignal>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>

using namespace VoTest;

namespace {

const QByteArray NewData("the new content\n");

// The writers of this library, each as its callers use it.
enum class Writer {
    Follow,   // WEXASaveFile with FollowOwnLinks: writeFile, writeFileSync
    Replace,  // WEXASaveFile without options: a link replaced as a name
    Download, // WEXASaveFile with the ".pvd" suffix, planted at the .pvd
    Picture,  // wexa_save_image: grabWindow, saveImage, the screenshots
    Copy,     // ZUDCopyFile, overwriting
    Tree,     // ZUDCopyRecursively of a folder into the shared folder
};

QImage picture()
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 40));
    return image;
}

// The new content as the writer leaves it, to compare with.
bool isNew(Writer writer, const QString &file)
{
    if (writer == Writer::Picture)
        return QImage(file, "PNG").size() == QSize(8, 6);
    return PlantedScene::content(file) == NewData;
}

// Writes scene's target as writer in this (the child's) process; "ok" or
// the reason of the refusal.
QByteArray writeAs(Writer writer, const PlantedScene &scene, const QString &base)
{
    ::umask(022);
    QString reason;
    bool ok = false;
    switch (writer) {
    case Writer::Follow:
    case Writer::Replace:
    case Writer::Download: {
        WEXASaveFile file;
        if (writer == Writer::Download)
            file.setTemporarySuffix(QByteArrayLiteral(".pvd"));
        const WEXASaveFile::Options options =
            writer == Writer::Follow ? WEXASaveFile::FollowOwnLinks : WEXASaveFile::Options();
        ok = file.open(scene.target(), options, &reason) && file.file()->write(NewData) == NewData.size()
             && file.commit(&reason);
        break;
    }
    case Writer::Picture:
        ok = wexa_save_image(picture(), scene.target(), nullptr, -1, &reason);
        break;
    case Writer::Copy:
        ok = ZUDCopyFile(base + QStringLiteral("/tree/target"), scene.target(), true, &reason);
        break;
    case Writer::Tree:
        ok = ZUDCopyRecursively(base + QStringLiteral("/tree"), scene.folder(), true);
        reason = QStringLiteral("failed");
        break;
    }
    return ok ? QByteArrayLiteral("ok") : reason.toUtf8();
}

// Another user's process that, until it is killed, plants links to victim
// at each name and takes them away again.
pid_t startRacer(const QStringList &names, const QString &victim)
{
    const QByteArray to = QFile::encodeName(victim);
    QList<QByteArray> at;
    for (const QString &name : names)
        at << QFile::encodeName(name);
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    if (::setgroups(0, nullptr) != 0 || ::setresgid(OtherUid, OtherUid, OtherUid) != 0
        || ::setresuid(OtherUid, OtherUid, OtherUid) != 0)
        ::_exit(3);
    for (unsigned spin = 0;; ++spin) {
        for (const QByteArray &name : qAsConst(at))
            ::symlink(to.constData(), name.constData());
        ::usleep(spin % 4 == 0 ? 50 : 0);
        for (const QByteArray &name : qAsConst(at))
            ::unlink(name.constData());
    }
}

// A writer of a download's .pvd in a child process, as another program
// runs one: it opens the file and writes data, says so, and commits when
// told to (its exit code says whether it did) or is killed.
class ChildWriter
{
public:
    ~ChildWriter()
    {
        kill();
        for (int fd : {m_tell, m_hear}) {
            if (fd >= 0)
                ::close(fd);
        }
    }

    // Whether the child holds its .pvd, data written.
    bool start(const QString &target, const QByteArray &data)
    {
        int tell[2], hear[2];
        if (::pipe2(tell, O_CLOEXEC) != 0 || ::pipe2(hear, O_CLOEXEC) != 0)
            return false;
        m_pid = ::fork();
        if (m_pid == 0) {
            WEXASaveFile file;
            file.setTemporarySuffix(QByteArrayLiteral(".pvd"));
            file.setAutoRemove(false);
            const char opened = file.open(target) && file.write(data) ? 'w' : 'x';
            if (::write(hear[1], &opened, 1) != 1 || opened != 'w')
                ::_exit(2);
            char order = 0;
            if (::read(tell[0], &order, 1) != 1 || order != 'c')
                ::_exit(3);
            ::_exit(file.commit() ? 0 : 1);
        }
        ::close(tell[0]);
        ::close(hear[1]);
        m_tell = tell[1];
        m_hear = hear[0];
        char said = 0;
        return m_pid > 0 && ::read(m_hear, &said, 1) == 1 && said == 'w';
    }
    bool commit()
    {
        int status = 0;
        const bool told = ::write(m_tell, "c", 1) == 1 && ::waitpid(m_pid, &status, 0) == m_pid;
        m_pid = -1;
        return told && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    void kill()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    int m_tell = -1;
    int m_hear = -1;
};

} // namespace

Q_DECLARE_METATYPE(Writer)

class tst_WexaSaveFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void plantedAtTheName_data();
    void plantedAtTheName();
    void linkSwappedWhileWriting();
    void ownLinks();
    void uncommittedFileGoes();
    void entryMadeMeanwhile_data();
    void entryMadeMeanwhile();
    void forcedEndRemovesNewFile_data();
    void forcedEndRemovesNewFile();
    void forcedEndAmidWriters_data();
    void forcedEndAmidWriters();
    void readOnlyFileRefused();
    void heldTemporaryNotTaken_data();
    void heldTemporaryNotTaken();
    void onlyItsOwnFileTakesTheName_data();
    void onlyItsOwnFileTakesTheName();
    void pictureFormats_data();
    void pictureFormats();
};

void tst_WexaSaveFile::initTestCase()
{
    VOTEST_PLANTING_READY();
}

void tst_WexaSaveFile::plantedAtTheName_data()
{
    QTest::addColumn<Writer>("writer");
    QTest::addColumn<Planted>("planted");
    QTest::addColumn<QString>("answer"); // "ok", or the reason of the refusal
    QTest::addColumn<QString>("target"); // "new", "old", "link", "missing"
    QTest::addColumn<bool>("victimWritten");
    QTest::addColumn<uint>("mode"); // of the new target; 0: not checked

    const QString denied = QStringLiteral("Permission denied");
    // What the system's rule for sticky folders says to replacing another
    // user's link as a name.
    const QString notPermitted = QStringLiteral("Operation not permitted");
    const struct
    {
        Writer writer;
        const char *name;
    } writers[] = {{Writer::Follow, "follow"},   {Writer::Replace, "replace"}, {Writer::Download, "download"},
                   {Writer::Picture, "picture"}, {Writer::Copy, "copy"},       {Writer::Tree, "tree"}};
    for (const auto &w : writers) {
        const bool follows = w.writer == Writer::Follow || w.writer == Writer::Picture;
        const bool download = w.writer == Writer::Download;
        const bool copies = w.writer == Writer::Copy || w.writer == Writer::Tree;
        const QString failed = w.writer == Writer::Tree ? QStringLiteral("failed") : QString();
        auto row = [&](const char *planted) {
            const QString tag = QStringLiteral("%1, %2").arg(QLatin1String(w.name), QLatin1String(planted));
            return &(QTest::newRow(qPrintable(tag)) << w.writer);
        };
        // A new file: 0666 less the umask (022); a copy takes its source's
        // mode, 0644 too.
        *row("nothing") << Planted::Nothing << "ok" << "new" << false << 0644u;
        // A download's own .pvd file left from an earlier one is replaced.
        *row("own file") << Planted::OwnFile << "ok" << "new" << false
                         << (download ? 0644u : copies ? 0644u : PlantedScene::OwnFileMode);
        *row("another user's file") << Planted::OthersFile << (failed.isEmpty() ? denied : failed)
                                    << (download ? "missing" : "old") << false << 0u;
        // Neither followed nor replaced as a name, whoever may replace it.
        *row("another user's link") << Planted::OthersLink << (failed.isEmpty() ? denied : failed)
                                    << (download ? "missing" : "link") << false << 0u;
        if (follows) {
            *row("own link") << Planted::OwnLink << "ok" << "link" << true << 0u;
            *row("folder owner's link") << Planted::FolderOwnersLink << "ok" << "link" << true << 0u;
        } else if (download) {
            *row("own link") << Planted::OwnLink << denied << "missing" << false << 0u;
            *row("folder owner's link") << Planted::FolderOwnersLink << denied << "missing" << false << 0u;
        } else {
            // Replaced as a name: the own link may be, the folder owner's
            // may not (the sticky folder is not the user's).
            *row("own link") << Planted::OwnLink << "ok" << "new" << false << 0644u;
            *row("folder owner's link") << Planted::FolderOwnersLink << (failed.isEmpty() ? notPermitted : failed)
                                        << "link" << false << 0u;
        }
        // A second name of the user's file: replaced as a name (the mode of
        // the file it named kept), never written; a download refuses it.
        *row("second name") << Planted::SecondName << (download ? denied : QStringLiteral("ok"))
                            << (download ? "missing" : "new") << false << (download ? 0u : copies ? 0644u : 0600u);
        *row("folder taking no new entries") << Planted::LockedFolder << (failed.isEmpty() ? denied : failed) << "old"
                                             << false << 0u;
    }
}

void tst_WexaSaveFile::plantedAtTheName()
{
    QFETCH(Writer, writer);
    QFETCH(Planted, planted);
    QFETCH(QString, answer);
    QFETCH(QString, target);
    QFETCH(bool, victimWritten);
    QFETCH(uint, mode);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString name = writer == Writer::Picture ? QStringLiteral("target.png") : QStringLiteral("target");
    const QString plantedName = writer == Writer::Download ? name + QStringLiteral(".pvd") : QString();
    PlantedScene scene;
    QVERIFY(scene.make(dir.path(), planted, name, plantedName));
    // The source of the copies: a file of root's that all may read.
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("tree"))));
    QFile source(dir.filePath(QStringLiteral("tree/target")));
    QVERIFY(source.open(QIODevice::WriteOnly) && source.write(NewData) == NewData.size());
    source.close();
    QVERIFY(::chmod(QFile::encodeName(source.fileName()).constData(), 0644) == 0);
    const QStringList before = scene.entries();

    const ChildRun child = runAsUser([&] { return writeAs(writer, scene, dir.path()); });
    QCOMPARE(child.exitCode, 0);
    QCOMPARE(QString::fromUtf8(child.report), answer);

    QCOMPARE(PlantedScene::content(scene.victim()) == PlantedScene::victimData(), !victimWritten);
    if (victimWritten)
        QVERIFY(isNew(writer, scene.victim()));
    const QString at = scene.target();
    if (target == QLatin1String("new")) {
        QVERIFY(!PlantedScene::isLink(at));
        QVERIFY(isNew(writer, at));
        QCOMPARE(PlantedScene::status(at).st_uid, childUid());
        QCOMPARE(PlantedScene::status(at).st_nlink, nlink_t(1));
    } else if (target == QLatin1String("old")) {
        QCOMPARE(PlantedScene::content(at), PlantedScene::oldData());
    } else if (target == QLatin1String("link")) {
        QVERIFY(PlantedScene::isLink(at));
    } else {
        QVERIFY(!QFileInfo::exists(at) && !PlantedScene::isLink(at));
    }
    if (mode)
        QCOMPARE(PlantedScene::mode(at), mode);
    // A refused or replaced name keeps its planted entry or loses it as a
    // name; no new file is left beside it.
    QStringList after = scene.entries();
    if (answer == QLatin1String("ok")) {
        after.removeAll(QFileInfo(at).fileName());
        QStringList planted = before;
        planted.removeAll(QFileInfo(at).fileName());
        planted.removeAll(QFileInfo(scene.planted()).fileName());
        QCOMPARE(after, planted);
    } else {
        QCOMPARE(after, before);
    }
}

// Another user plants links to the user's file at the name and at its
// .pvd name and takes them away again, as fast as it can, while the user
// writes there in every way 50 times, 20 runs over: a write either puts the
// user's new file at the name or is refused, and the user's file is never
// written.
void tst_WexaSaveFile::linkSwappedWhileWriting()
{
    for (int run = 0; run < 20; ++run) {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        PlantedScene scene;
        QVERIFY(scene.make(dir.path(), Planted::Nothing));
        const QString pvd = scene.target() + QStringLiteral(".pvd");
        const pid_t racer = startRacer({scene.target(), pvd}, scene.victim());
        QVERIFY(racer > 0);
        const ChildRun child = runAsUser([&] {
            int written = 0;
            int refused = 0;
            QByteArray odd;
            for (int i = 0; i < 50; ++i) {
                for (const Writer writer : {Writer::Follow, Writer::Replace, Writer::Download}) {
                    const QByteArray answer = writeAs(writer, scene, dir.path());
                    if (answer != "ok") {
                        ++refused;
                        if (answer != "Permission denied" && answer != "Operation not permitted"
                            && answer != "File exists")
                            odd = answer;
                        continue;
                    }
                    ++written;
                    // The other user cannot take the user's file away in a
                    // sticky folder: the user does, to let the race go on.
                    if (PlantedScene::status(scene.target()).st_uid != ::geteuid()
                        || PlantedScene::content(scene.target()) != NewData)
                        odd = "a written name that is not the new file";
                    ::unlink(QFile::encodeName(scene.target()).constData());
                }
            }
            return QByteArray::number(written) + ' ' + QByteArray::number(refused) + ' ' + odd;
        });
        ::kill(racer, SIGKILL);
        ::waitpid(racer, nullptr, 0);
        QCOMPARE(child.exitCode, 0);
        const QList<QByteArray> counts = child.report.split(' ');
        QVERIFY2(counts.value(2).isEmpty(), child.report.constData());
        QVERIFY2(counts.value(0).toInt() + counts.value(1).toInt() == 150, child.report.constData());
        QCOMPARE(PlantedScene::content(scene.victim()), PlantedScene::victimData());
        QCOMPARE(PlantedScene::mode(scene.victim()), 0600u);
    }
}

// The user's own links (as root here, whose every link is its own): a chain
// is followed, a relative one from the folder that holds it, a dangling one
// to a new file where it points; more than 40 are too many.
void tst_WexaSaveFile::ownLinks()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray base = QFile::encodeName(dir.path());
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("a/b"))));
    QVERIFY(::symlink("b/file", (base + "/a/rel").constData()) == 0);
    QVERIFY(::symlink((base + "/a/rel").constData(), (base + "/chain").constData()) == 0);
    QVERIFY(::symlink("a/b/missing", (base + "/dangling").constData()) == 0);
    QVERIFY(::symlink("a/b/gone/", (base + "/toFolder").constData()) == 0);
    for (int i = 0; i < 41; ++i)
        QVERIFY(::symlink(QByteArray("loop" + QByteArray::number(i + 1)).constData(),
                          (base + "/loop" + QByteArray::number(i)).constData())
                == 0);
    auto write = [](const QString &path, QString *reason) {
        WEXASaveFile file;
        return file.open(path, WEXASaveFile::FollowOwnLinks, reason) && file.file()->write(NewData) == NewData.size()
               && file.commit(reason);
    };
    QString reason;
    QVERIFY2(write(dir.filePath(QStringLiteral("chain")), &reason), qPrintable(reason));
    QCOMPARE(PlantedScene::content(dir.filePath(QStringLiteral("a/b/file"))), NewData);
    QVERIFY(PlantedScene::isLink(dir.filePath(QStringLiteral("chain"))));
    QVERIFY2(write(dir.filePath(QStringLiteral("dangling")), &reason), qPrintable(reason));
    QCOMPARE(PlantedScene::content(dir.filePath(QStringLiteral("a/b/missing"))), NewData);
    QVERIFY(!write(dir.filePath(QStringLiteral("loop0")), &reason));
    QCOMPARE(reason, qt_error_string(ELOOP));
    // A folder is no file, nor is a name ending in a slash (none is made
    // there), and a path without a name is none either.
    QVERIFY(!write(dir.filePath(QStringLiteral("a")), &reason));
    QCOMPARE(reason, qt_error_string(EISDIR));
    QVERIFY(!write(dir.filePath(QStringLiteral("a/new/")), &reason));
    QCOMPARE(reason, qt_error_string(EISDIR));
    QVERIFY(!write(dir.filePath(QStringLiteral("toFolder")), &reason));
    QCOMPARE(reason, qt_error_string(EISDIR));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("a/new"))));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("a/b/gone"))));
    QVERIFY(!write(QString(), &reason));
    QCOMPARE(reason, qt_error_string(ENOENT));
}

// A write that is not committed leaves the old file and nothing beside it;
// a download's temporary file (not removed automatically) stays.
void tst_WexaSaveFile::uncommittedFileGoes()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("target"));
    QFile old(target);
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
    old.close();
    {
        WEXASaveFile file;
        QVERIFY(file.open(target));
        QVERIFY(file.file()->write(NewData) == NewData.size());
        QVERIFY(file.temporaryName().startsWith(".target."));
    }
    QCOMPARE(PlantedScene::content(target), QByteArray("old"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("target")});
    {
        WEXASaveFile file;
        file.setTemporarySuffix(QByteArrayLiteral(".pvd"));
        file.setAutoRemove(false);
        QVERIFY(file.open(target));
        QVERIFY(file.file()->write(NewData) == NewData.size());
    }
    QCOMPARE(PlantedScene::content(target + QStringLiteral(".pvd")), NewData);
    QCOMPARE(PlantedScene::mode(target + QStringLiteral(".pvd")), 0600u);
    // Dropped on purpose: removed.
    WEXASaveFile file;
    file.setTemporarySuffix(QByteArrayLiteral(".pvd"));
    QVERIFY(file.open(target));
    QVERIFY(file.cancel());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("target")});
    // Without replacing: whatever is at the name stays.
    QString reason;
    QVERIFY(!file.open(target, WEXASaveFile::NoReplace, &reason));
    QCOMPARE(reason, qt_error_string(EEXIST));
}

void tst_WexaSaveFile::entryMadeMeanwhile_data()
{
    QTest::addColumn<bool>("noReplace");
    QTest::newRow("replaced") << false;
    QTest::newRow("never replaced") << true;
}

// A file the user makes at a name that was free when the write began: with
// NoReplace it stays and commit() fails; else it is replaced whole, its mode
// kept. Either way no other entry is left.
void tst_WexaSaveFile::entryMadeMeanwhile()
{
    QFETCH(bool, noReplace);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("target"));
    WEXASaveFile file;
    WEXASaveFile::Options options = WEXASaveFile::FollowOwnLinks;
    if (noReplace)
        options |= WEXASaveFile::NoReplace;
    QVERIFY(file.open(target, options));
    QVERIFY(file.write(NewData));
    QFile planted(target);
    QVERIFY(planted.open(QIODevice::WriteOnly) && planted.write("old") == 3);
    planted.close();
    QVERIFY(::chmod(QFile::encodeName(target).constData(), 0640) == 0);
    QString reason;
    QCOMPARE(file.commit(&reason), !noReplace);
    QCOMPARE(reason, noReplace ? qt_error_string(EEXIST) : QString());
    QCOMPARE(PlantedScene::content(target), noReplace ? QByteArray("old") : NewData);
    QCOMPARE(PlantedScene::mode(target), 0640u);
    file.cancel();
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("target")});
}

void tst_WexaSaveFile::forcedEndRemovesNewFile_data()
{
    QTest::addColumn<bool>("replace");
    QTest::addColumn<QByteArray>("suffix");
    QTest::newRow("new file") << false << QByteArray();
    QTest::newRow("replacement") << true << QByteArray();
    QTest::newRow("download's .pvd") << true << QByteArrayLiteral(".pvd");
}

// What a forced end of the host does (wexa_remove_temp_files(), then
// _exit()) in the middle of a write, in a child process: the new file goes
// with it, whatever the writer; the name keeps what it held. It stayed. A
// new file has no name at all until commit() (O_TMPFILE).
void tst_WexaSaveFile::forcedEndRemovesNewFile()
{
    QFETCH(bool, replace);
    QFETCH(QByteArray, suffix);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("target"));
    if (replace) {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
    }
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        WEXASaveFile file;
        file.setTemporarySuffix(suffix);
        const bool written = file.open(target, WEXASaveFile::FollowOwnLinks)
                             && file.file()->write(NewData) == NewData.size()
                             && QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size() == (replace ? 2 : 0);
        wexa_remove_temp_files();
        ::_exit(written ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(left, replace ? QStringList{QStringLiteral("target")} : QStringList());
    if (replace)
        QCOMPARE(PlantedScene::content(target), QByteArray("old"));
}

void tst_WexaSaveFile::forcedEndAmidWriters_data()
{
    QTest::addColumn<Writer>("writer");
    QTest::newRow("replacements") << Writer::Replace;
    QTest::newRow("download's .pvd") << Writer::Download;
    QTest::newRow("copy of a tree") << Writer::Tree;
}

// A forced end of the host (wexa_remove_temp_files(), then _exit()) while
// threads keep replacing files, as a copy of many files does on the GUI
// thread while the watchdog ends the process: whatever moment the end
// comes at, in the middle of a new file's making too, no new file is left,
// and every file holds its old or its new content whole. In a child
// process, a number of times.
void tst_WexaSaveFile::forcedEndAmidWriters()
{
    QFETCH(Writer, writer);
    constexpr int Threads = 4;
    constexpr int Files = 8;
    const QByteArray old("the old content\n");
    for (int run = 0; run < 20; ++run) {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (int t = 0; t < Threads; ++t) {
            QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("src%1").arg(t))));
            for (int i = 0; i < Files; ++i) {
                for (const QString &name : {QStringLiteral("t%1/f%2").arg(t).arg(i), QStringLiteral("src%1/f%2").arg(t).arg(i)}) {
                    QVERIFY(QDir().mkpath(QFileInfo(dir.filePath(name)).path()));
                    QFile file(dir.filePath(name));
                    QVERIFY(file.open(QIODevice::WriteOnly));
                    QVERIFY(file.write(name.startsWith(QLatin1Char('s')) ? NewData : old) > 0);
                }
            }
        }
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            std::atomic<int> written{0};
            std::vector<std::thread> threads;
            for (int t = 0; t < Threads; ++t) {
                threads.emplace_back([&, t] {
                    const QString folder = dir.filePath(QStringLiteral("t%1").arg(t));
                    for (int i = 0;; ++i) {
                        if (writer == Writer::Tree) {
                            ZUDCopyRecursively(dir.filePath(QStringLiteral("src%1").arg(t)), folder, true);
                        } else {
                            WEXASaveFile file;
                            if (writer == Writer::Download)
                                file.setTemporarySuffix(QByteArrayLiteral(".pvd"));
                            if (file.open(folder + QStringLiteral("/f%1").arg(i % Files)) && file.write(NewData.constData(), NewData.size()))
                                file.commit();
                        }
                        ++written;
                    }
                });
            }
            while (written < 20)
                std::this_thread::yield();
            wexa_remove_temp_files();
            ::_exit(0);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        for (int t = 0; t < Threads; ++t) {
            const QDir folder(dir.filePath(QStringLiteral("t%1").arg(t)));
            const QStringList left = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            for (const QString &name : left) {
                QVERIFY2(name.startsWith(QLatin1Char('f')) && !name.endsWith(QLatin1String(".pvd")),
                         qPrintable(QStringLiteral("run %1: %2").arg(run).arg(left.join(QLatin1Char(' ')))));
                const QByteArray content = PlantedScene::content(folder.filePath(name));
                QVERIFY2(content == old || content == NewData, content.constData());
            }
            QCOMPARE(left.size(), Files);
        }
    }
}

// A file of the user's own that its owner may not write is refused as
// QSaveFile refuses it, and stays as it was.
void tst_WexaSaveFile::readOnlyFileRefused()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    PlantedScene scene;
    QVERIFY(scene.make(dir.path(), Planted::OwnFile));
    const QString readOnly = scene.folder() + QStringLiteral("/read-only");
    QFile file(readOnly);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("kept") == 4);
    file.close();
    QVERIFY(::chown(QFile::encodeName(readOnly).constData(), childUid(), childUid()) == 0);
    QVERIFY(::chmod(QFile::encodeName(readOnly).constData(), 0444) == 0);
    const ChildRun child = runAsUser([&] {
        WEXASaveFile save;
        QString reason;
        save.open(readOnly, WEXASaveFile::FollowOwnLinks, &reason);
        return reason.toUtf8();
    });
    QCOMPARE(child.report, QByteArray("Permission denied"));
    QCOMPARE(PlantedScene::content(readOnly), QByteArray("kept"));
}

enum class Holder { ThisProcess, OtherProcess, OtherProcessKilled };
Q_DECLARE_METATYPE(Holder)

void tst_WexaSaveFile::heldTemporaryNotTaken_data()
{
    QTest::addColumn<Holder>("holder");
    QTest::newRow("a writer of this process, which then commits") << Holder::ThisProcess;
    QTest::newRow("another program's writer, which then commits") << Holder::OtherProcess;
    QTest::newRow("another program's writer, then killed") << Holder::OtherProcessKilled;
}

// A download's .pvd that a live writer holds, in this process or another,
// is neither taken nor removed: a second writer of the name is refused at
// once, and the holder's commit puts its own file in place. A writer's
// forced end (SIGKILL) lets go of it: its file, left over, is then taken.
void tst_WexaSaveFile::heldTemporaryNotTaken()
{
    QFETCH(Holder, holder);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("target"));
    const QString pvd = target + QStringLiteral(".pvd");
    QFile old(target);
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
    old.close();
    const QByteArray holders("the holder's content\n");
    WEXASaveFile own;
    ChildWriter child;
    if (holder == Holder::ThisProcess) {
        own.setTemporarySuffix(QByteArrayLiteral(".pvd"));
        QVERIFY(own.open(target) && own.write(holders));
    } else {
        QVERIFY(child.start(target, holders));
    }

    WEXASaveFile second;
    second.setTemporarySuffix(QByteArrayLiteral(".pvd"));
    second.setAutoRemove(false);
    QString reason;
    QVERIFY(!second.open(target, WEXASaveFile::Options(), &reason));
    QCOMPARE(reason, QStringLiteral("in use by another running download"));
    QCOMPARE(PlantedScene::content(pvd), holders);

    if (holder == Holder::OtherProcessKilled) {
        child.kill();
        QCOMPARE(PlantedScene::content(pvd), holders);
        QVERIFY2(second.open(target, WEXASaveFile::Options(), &reason), qPrintable(reason));
        QVERIFY(second.write(NewData));
        QVERIFY2(second.commit(&reason), qPrintable(reason));
        QCOMPARE(PlantedScene::content(target), NewData);
    } else {
        QVERIFY(holder == Holder::ThisProcess ? own.commit(&reason) : child.commit());
        QCOMPARE(PlantedScene::content(target), holders);
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("target")});
}

void tst_WexaSaveFile::onlyItsOwnFileTakesTheName_data()
{
    QTest::addColumn<bool>("replaced");
    QTest::newRow("its .pvd removed") << false;
    QTest::newRow("its .pvd replaced by another file") << true;
}

// A writer that takes no lock (an older program, the user's own mv) may
// remove a held .pvd or put another file at its name: the commit then puts
// nothing in place and fails with its reason; the target stays as it was,
// and the other file where it was.
void tst_WexaSaveFile::onlyItsOwnFileTakesTheName()
{
    QFETCH(bool, replaced);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("target"));
    const QString pvd = target + QStringLiteral(".pvd");
    QFile old(target);
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
    old.close();
    WEXASaveFile file;
    file.setTemporarySuffix(QByteArrayLiteral(".pvd"));
    file.setAutoRemove(false);
    QVERIFY(file.open(target) && file.write(NewData));
    QVERIFY(QFile::remove(pvd));
    if (replaced) {
        QFile other(pvd);
        QVERIFY(other.open(QIODevice::WriteOnly) && other.write("another's") == 9);
    }
    QString reason;
    QVERIFY(!file.commit(&reason));
    QCOMPARE(reason, QStringLiteral("its temporary file was removed or replaced meanwhile"));
    QCOMPARE(PlantedScene::content(target), QByteArray("old"));
    QCOMPARE(QFile::exists(pvd), replaced);
    if (replaced)
        QCOMPARE(PlantedScene::content(pvd), QByteArray("another's"));
}

void tst_WexaSaveFile::pictureFormats_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QByteArray>("readAs"); // empty: refused
    QTest::newRow("png from the suffix") << "a.png" << QByteArray() << QByteArray("png");
    QTest::newRow("upper-case suffix") << "a.JPG" << QByteArray() << QByteArray("jpeg");
    QTest::newRow("format named") << "a.bin" << QByteArray("bmp") << QByteArray("bmp");
    QTest::newRow("no suffix") << "a" << QByteArray() << QByteArray();
    QTest::newRow("unknown suffix") << "a.xyz" << QByteArray() << QByteArray();
}

// The format comes from the path's suffix as QImage::save takes it; a
// picture that cannot be encoded leaves the old file and nothing beside it.
void tst_WexaSaveFile::pictureFormats()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    QFETCH(QByteArray, readAs);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(name);
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
    old.close();
    QString reason;
    const bool saved = wexa_save_image(picture(), path, format.isEmpty() ? nullptr : format.constData(), 90, &reason);
    QCOMPARE(saved, !readAs.isEmpty());
    if (saved) {
        QImageReader reader(path);
        QCOMPARE(reader.format(), readAs);
        QCOMPARE(reader.size(), QSize(8, 6));
    } else {
        QCOMPARE(reason, QStringLiteral("Unsupported image format"));
        QCOMPARE(PlantedScene::content(path), QByteArray("old"));
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
}

QTEST_GUILESS_MAIN(tst_WexaSaveFile)
#include "tst_wexasavefile.moc"
