#include "votestfilesize.h"
#include <wexautils.h>

#include <QtCore/QDirIterator>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <unistd.h>

class tst_WexaFiles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void copiesTreeWithLinksAsLinks();
    void copyCreatesMissingFolders();
    void copyOntoExistingFile_data();
    void copyOntoExistingFile();
    void copyNeverWritesThroughTargetLink();
    void failedCopyKeepsTarget();
    void copyPastFileSizeLimit_data();
    void copyPastFileSizeLimit();
    void copyRefusals_data();
    void copyRefusals();
    void copyReportsUnreadableEntries();
    void copyRelativeNeedsWorkingFolder();

    void deleteNeverFollowsLinks();
    void deleteLinkToFolder_data();
    void deleteLinkToFolder();
    void deleteEdgeCases();
    void deleteReportsFailure();

    void readWhole_data();
    void readWhole();

private:
    QString path(const QString &relative) const { return m_dir->filePath(relative); }
    void write(const QString &relative, const QByteArray &content);
    QByteArray read(const QString &relative) const;
    void link(const QString &target, const QString &relative);
    QScopedPointer<QTemporaryDir> m_dir;
};

static QByteArray linkText(const QString &path)
{
    char buffer[4096];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    return n < 0 ? QByteArray() : QByteArray(buffer, int(n));
}

static bool isLink(const QString &path) { return !linkText(path).isEmpty(); }

void tst_WexaFiles::write(const QString &relative, const QByteArray &content)
{
    QVERIFY(QDir().mkpath(QFileInfo(path(relative)).absolutePath()));
    QFile f(path(relative));
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(content), qint64(content.size()));
}

QByteArray tst_WexaFiles::read(const QString &relative) const
{
    QFile f(path(relative));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void tst_WexaFiles::link(const QString &target, const QString &relative)
{
    QCOMPARE(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path(relative)).constData()), 0);
}

void tst_WexaFiles::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    // A tree with hidden files, an executable, relative and absolute links,
    // a dangling link, and a folder outside it that a link points into.
    write(QStringLiteral("src/a.txt"), "alpha");
    write(QStringLiteral("src/.hidden"), "hidden");
    write(QStringLiteral("src/sub/run.sh"), "#!/bin/sh\n");
    QVERIFY(QFile::setPermissions(path(QStringLiteral("src/sub/run.sh")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    write(QStringLiteral("src/sub/deep/c.txt"), "gamma");
    QVERIFY(QDir().mkpath(path(QStringLiteral("src/empty"))));
    write(QStringLiteral("outside/keep.txt"), "outside");
    link(QStringLiteral("a.txt"), QStringLiteral("src/rel-link"));
    link(path(QStringLiteral("outside")), QStringLiteral("src/out-link"));
    link(QStringLiteral("no/such/file"), QStringLiteral("src/dangling"));
}

void tst_WexaFiles::cleanup() { m_dir.reset(); }

void tst_WexaFiles::copiesTreeWithLinksAsLinks()
{
    QVERIFY(ZUDCopyRecursively(path(QStringLiteral("src")), path(QStringLiteral("dst")), false));
    QCOMPARE(read(QStringLiteral("dst/a.txt")), QByteArray("alpha"));
    QCOMPARE(read(QStringLiteral("dst/.hidden")), QByteArray("hidden"));
    QCOMPARE(read(QStringLiteral("dst/sub/deep/c.txt")), QByteArray("gamma"));
    QVERIFY(QFileInfo(path(QStringLiteral("dst/empty"))).isDir());
    QVERIFY(QFileInfo(path(QStringLiteral("dst/sub/run.sh"))).permissions() & QFile::ExeOwner);
    // Links keep their text; the folder behind the absolute link is not copied.
    QCOMPARE(linkText(path(QStringLiteral("dst/rel-link"))), QByteArray("a.txt"));
    QCOMPARE(linkText(path(QStringLiteral("dst/out-link"))), QFile::encodeName(path(QStringLiteral("outside"))));
    QCOMPARE(linkText(path(QStringLiteral("dst/dangling"))), QByteArray("no/such/file"));
    // No temporary files are left behind.
    QStringList all;
    QDirIterator it(path(QStringLiteral("dst")), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        all << QDir(path(QStringLiteral("dst"))).relativeFilePath(it.next());
    all.sort();
    QCOMPARE(all, QStringList({".hidden", "a.txt", "dangling", "empty", "out-link", "rel-link", "sub", "sub/deep",
                               "sub/deep/c.txt", "sub/run.sh"}));
}

void tst_WexaFiles::copyCreatesMissingFolders()
{
    QVERIFY(ZUDCopyRecursively(path(QStringLiteral("src/sub")), path(QStringLiteral("x/y/z")), false));
    QCOMPARE(read(QStringLiteral("x/y/z/deep/c.txt")), QByteArray("gamma"));
    QVERIFY(ZUDCopyRecursively(path(QStringLiteral("src/a.txt")), path(QStringLiteral("p/q/a.txt")), false));
    QCOMPARE(read(QStringLiteral("p/q/a.txt")), QByteArray("alpha"));
}

void tst_WexaFiles::copyOntoExistingFile_data()
{
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("kept") << false << false << QByteArray("old");
    QTest::newRow("replaced") << true << true << QByteArray("alpha");
}

void tst_WexaFiles::copyOntoExistingFile()
{
    QFETCH(bool, overwrite);
    QFETCH(bool, result);
    QFETCH(QByteArray, content);
    // One file and, within a tree, a file that already exists in the target.
    write(QStringLiteral("one.txt"), "old");
    QCOMPARE(ZUDCopyRecursively(path(QStringLiteral("src/a.txt")), path(QStringLiteral("one.txt")), overwrite), result);
    QCOMPARE(read(QStringLiteral("one.txt")), content);

    write(QStringLiteral("dst/a.txt"), "old");
    QCOMPARE(ZUDCopyRecursively(path(QStringLiteral("src")), path(QStringLiteral("dst")), overwrite), result);
    QCOMPARE(read(QStringLiteral("dst/a.txt")), content);
    // The rest of the tree is copied either way.
    QCOMPARE(read(QStringLiteral("dst/sub/deep/c.txt")), QByteArray("gamma"));
}

void tst_WexaFiles::copyNeverWritesThroughTargetLink()
{
    QVERIFY(QDir().mkpath(path(QStringLiteral("dst"))));
    link(path(QStringLiteral("outside/keep.txt")), QStringLiteral("dst/a.txt"));
    link(path(QStringLiteral("outside")), QStringLiteral("dst/sub"));
    QVERIFY(ZUDCopyRecursively(path(QStringLiteral("src")), path(QStringLiteral("dst")), true));
    QCOMPARE(read(QStringLiteral("outside/keep.txt")), QByteArray("outside"));
    QCOMPARE(QDir(path(QStringLiteral("outside"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("keep.txt")});
    QVERIFY(!isLink(path(QStringLiteral("dst/a.txt"))));
    QVERIFY(!isLink(path(QStringLiteral("dst/sub"))));
    QCOMPARE(read(QStringLiteral("dst/a.txt")), QByteArray("alpha"));
    QCOMPARE(read(QStringLiteral("dst/sub/deep/c.txt")), QByteArray("gamma"));
}

void tst_WexaFiles::failedCopyKeepsTarget()
{
    // A file whose reading fails at once: the copy fails after the target
    // was opened for replacing, and the old content must survive.
    const QString failing = QStringLiteral("/proc/self/mem");
    if (!QFileInfo(failing).isFile())
        QSKIP("no /proc/self/mem");
    write(QStringLiteral("target.txt"), "precious");
    QVERIFY(!ZUDCopyRecursively(failing, path(QStringLiteral("target.txt")), true));
    QCOMPARE(read(QStringLiteral("target.txt")), QByteArray("precious"));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("target.txt")});
}

void tst_WexaFiles::copyPastFileSizeLimit_data()
{
    QTest::addColumn<bool>("recursive");
    QTest::addColumn<bool>("existing"); // a file at the target already
    QTest::newRow("file to a new name") << false << false;
    QTest::newRow("file over a file") << false << true;
    QTest::newRow("folder") << true << false;
}

// A write past the file size limit (ulimit -f) fails with EFBIG where
// SIGXFSZ is ignored, as wexa-host ignores it: the copy says so, keeps the
// old target and leaves no new file behind.
void tst_WexaFiles::copyPastFileSizeLimit()
{
    QFETCH(bool, recursive);
    QFETCH(bool, existing);
    write(QStringLiteral("big/small.txt"), "small");
    write(QStringLiteral("big/large.bin"), QByteArray(1 << 20, 'x'));
    if (existing)
        write(QStringLiteral("copy.bin"), "old");
    const auto files = [this] {
        QStringList all;
        QDirIterator it(m_dir->path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            all << it.next().mid(m_dir->path().size() + 1);
        all.sort();
        return all;
    };
    QStringList expected = files();

    bool copied;
    QString reason;
    {
        const VoTest::FileSizeLimit limit(128 * 1024);
        QVERIFY(limit.ok());
        copied = recursive ? ZUDCopyRecursively(path(QStringLiteral("big")), path(QStringLiteral("tree")), true)
                           : ZUDCopyFile(path(QStringLiteral("big/large.bin")), path(QStringLiteral("copy.bin")), true,
                                         &reason);
    }

    QVERIFY(!copied);
    if (recursive) {
        // What fits is copied; the file past the limit is not there at all.
        expected << QStringLiteral("tree/small.txt");
        expected.sort();
    } else {
        QCOMPARE(reason, QStringLiteral("File too large"));
    }
    QCOMPARE(files(), expected);
    if (existing)
        QCOMPARE(read(QStringLiteral("copy.bin")), QByteArray("old"));
}

void tst_WexaFiles::copyRefusals_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing source") << "nothing" << "dst" << "No such file or directory";
    QTest::newRow("into itself") << "src" << "src/sub/copy" << "Invalid argument";
    QTest::newRow("onto itself") << "src/a.txt" << "src/a.txt" << "Invalid argument";
    QTest::newRow("file onto a folder") << "src/a.txt" << "src/sub" << "Is a directory";
    QTest::newRow("link onto a folder") << "src/rel-link" << "src/sub" << "Is a directory";
    QTest::newRow("empty source") << "" << "dst" << "No such file or directory";
}

void tst_WexaFiles::copyRefusals()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, reason);
    QString given;
    QVERIFY(!ZUDCopyRecursively(from.isEmpty() ? from : path(from), path(to), true, &given));
    QCOMPARE(given, reason);
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("src/sub/copy"))));
    QVERIFY(QFileInfo(path(QStringLiteral("src/sub"))).isDir());
    QCOMPARE(read(QStringLiteral("src/sub/deep/c.txt")), QByteArray("gamma"));
}

void tst_WexaFiles::copyRelativeNeedsWorkingFolder()
{
    // Relative paths are taken from the working folder; once a script
    // removed it there is none, and nothing may land at the root instead.
    const QString before = QDir::currentPath();
    QVERIFY(QDir().mkpath(path(QStringLiteral("work"))));
    QVERIFY(QDir::setCurrent(path(QStringLiteral("work"))));
    const bool copied = ZUDCopyRecursively(QStringLiteral("../src/sub"), QStringLiteral("copy/sub"), false);
    const QString name = QStringLiteral("wexa-copy-%1").arg(QCoreApplication::applicationPid());
    QVERIFY(QDir(path(QStringLiteral("work"))).removeRecursively());
    const bool copiedWithoutFolder = ZUDCopyRecursively(path(QStringLiteral("src/sub")), name + QStringLiteral("/sub"), false);
    const bool copiedFromRelative = ZUDCopyRecursively(QStringLiteral("../src/sub"), path(QStringLiteral("two")), false);
    const bool landedAtRoot = QFileInfo::exists(QStringLiteral("/") + name);
    if (landedAtRoot)
        QDir(QStringLiteral("/") + name).removeRecursively();
    QVERIFY(QDir::setCurrent(before));
    QVERIFY(copied);
    QVERIFY(!copiedWithoutFolder);
    QVERIFY(!copiedFromRelative);
    QVERIFY(!landedAtRoot);
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("two"))));
}

void tst_WexaFiles::copyReportsUnreadableEntries()
{
    if (::geteuid() == 0)
        QSKIP("permissions do not bind the superuser");
    QVERIFY(QFile::setPermissions(path(QStringLiteral("src/sub/deep")), QFileDevice::Permissions()));
    const bool ok = ZUDCopyRecursively(path(QStringLiteral("src")), path(QStringLiteral("dst")), false);
    QVERIFY(QFile::setPermissions(path(QStringLiteral("src/sub/deep")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(!ok);
    QCOMPARE(read(QStringLiteral("dst/a.txt")), QByteArray("alpha"));
}

void tst_WexaFiles::deleteNeverFollowsLinks()
{
    link(path(QStringLiteral("outside/keep.txt")), QStringLiteral("src/sub/file-link"));
    QVERIFY(ZUDDeleteRecursively(path(QStringLiteral("src"))));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("src"))));
    QCOMPARE(read(QStringLiteral("outside/keep.txt")), QByteArray("outside"));
}

void tst_WexaFiles::deleteLinkToFolder_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("plain") << QString();
    QTest::newRow("trailing separators") << QStringLiteral("//");
}

void tst_WexaFiles::deleteLinkToFolder()
{
    QFETCH(QString, suffix);
    QVERIFY(ZUDDeleteRecursively(path(QStringLiteral("src/out-link")) + suffix));
    QVERIFY(!isLink(path(QStringLiteral("src/out-link"))));
    QCOMPARE(read(QStringLiteral("outside/keep.txt")), QByteArray("outside"));
}

void tst_WexaFiles::deleteEdgeCases()
{
    QVERIFY(ZUDDeleteRecursively(path(QStringLiteral("src/a.txt"))));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("src/a.txt"))));
    QVERIFY(ZUDDeleteRecursively(path(QStringLiteral("src/dangling"))));
    QVERIFY(!isLink(path(QStringLiteral("src/dangling"))));
    // Nothing there: nothing to do.
    QVERIFY(ZUDDeleteRecursively(path(QStringLiteral("no-such-entry"))));
    // Never the working folder or its parent.
    const QString saved = QDir::currentPath();
    QVERIFY(QDir::setCurrent(path(QStringLiteral("src"))));
    const bool dot = ZUDDeleteRecursively(QStringLiteral("."));
    const bool dotDot = ZUDDeleteRecursively(QStringLiteral("sub/.."));
    const bool empty = ZUDDeleteRecursively(QString());
    QVERIFY(QDir::setCurrent(saved));
    QVERIFY(!dot);
    QVERIFY(!dotDot);
    QVERIFY(!empty);
    QCOMPARE(read(QStringLiteral("src/sub/deep/c.txt")), QByteArray("gamma"));
}

void tst_WexaFiles::deleteReportsFailure()
{
    if (::geteuid() == 0)
        QSKIP("permissions do not bind the superuser");
    const QString locked = path(QStringLiteral("src/sub"));
    QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
    const bool ok = ZUDDeleteRecursively(path(QStringLiteral("src")));
    QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(!ok);
    // What could go went; the entries of the locked folder stayed.
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("src/a.txt"))));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("src/sub/deep/c.txt"))));
    QCOMPARE(read(QStringLiteral("src/sub/run.sh")), QByteArray("#!/bin/sh\n"));
    QVERIFY(QFileInfo(path(QStringLiteral("src/sub/deep"))).isDir());
}

void tst_WexaFiles::readWhole_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<qint64>("size"); // made sparse; -1: written as "alpha"
    QTest::addColumn<QString>("error");
    const QString tooLarge = QStringLiteral("file too large: 2147483623 bytes or more");
    QTest::newRow("small file") << "src/a.txt" << qint64(-1) << QString();
    QTest::newRow("2 GiB") << "big" << (qint64(2) << 30) << tooLarge;
    QTest::newRow("one byte more than a buffer holds") << "big" << WexaMaxWholeFile + 1 << tooLarge;
    QTest::newRow("4 GiB and one byte") << "big" << (qint64(4) << 30) + 1 << tooLarge;
    // Its size says 0: read to its end.
    QTest::newRow("/proc file") << "/proc/self/status" << qint64(-1) << QString();
}

// A file larger than one buffer holds fails at once with the limit in the
// reason, before anything is allocated; Qt's readAll answered it with no
// bytes at all.
void tst_WexaFiles::readWhole()
{
    QFETCH(QString, file);
    QFETCH(qint64, size);
    QFETCH(QString, error);
    const QString at = file.startsWith(QLatin1Char('/')) ? file : path(file);
    if (size >= 0) {
        QFile sparse(at);
        QVERIFY(sparse.open(QIODevice::WriteOnly));
        QVERIFY(::ftruncate(sparse.handle(), size) == 0);
    }
    QFile f;
    QVERIFY(wexa_open_regular_file(&f, at, QIODevice::ReadOnly));
    QByteArray data("before");
    QString reason;
    QCOMPARE(wexa_read_whole(&f, &data, &reason), error.isEmpty());
    QCOMPARE(reason, error);
    if (!error.isEmpty())
        QCOMPARE(data, QByteArray("before"));
    else if (size < 0 && file.startsWith(QLatin1Char('/')))
        QVERIFY(data.contains("Umask:"));
    else
        QCOMPARE(data, QByteArray("alpha"));
}

QTEST_GUILESS_MAIN(tst_WexaFiles)
#include "tst_wexafiles.moc"
