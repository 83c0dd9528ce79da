// Hard links of tarballs, made at test time by GNU tar and by bsdtar: a
// second name of a file carries no data of its own in the archive, and
// gets that of the file it names; a link to a name the archive does not
// hold, or to one outside the target folder, is a failed item.

#include "archivetestutil.h"

#include <rctq7zarchive.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace ArchiveTest;

namespace {

const QByteArray kData("one file under three names\n");

struct stat statOf(const QString &path)
{
    struct stat info = {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info;
}

} // namespace

class tst_RCTQ7zArchiveLinks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void hardLinks_data();
    void hardLinks();
    void extractedAgain_data();
    void extractedAgain();
    void targetKept();
    void notRegularFile_data();
    void notRegularFile();

private:
    QString path(const QString &name) const { return m_work->filePath(name); }
    // A tarball of d/a.txt and its second names d/b.txt and c.txt, in that
    // order, by tool ("gnu" or "bsd"), gzipped when name ends in ".gz".
    // kind "both names": as they are; "missing target": without d/a.txt;
    // "target outside": d/a.txt stored as "../outside".
    QString makeTarball(const QString &tool, const QString &name, const QString &kind);

    QTemporaryDir m_dir;
    QString m_source;
    QScopedPointer<QTemporaryDir> m_work;
};

void tst_RCTQ7zArchiveLinks::initTestCase()
{
    QVERIFY(m_dir.isValid());
    for (const char *tool : {"tar", "bsdtar", "gzip"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QFAIL(qPrintable(QStringLiteral("%1 is not installed (scripts/packages.txt lists it)").arg(QLatin1String(tool))));
    }
    m_source = m_dir.filePath(QStringLiteral("src"));
    QVERIFY(writeFile(m_source + "/d/a.txt", kData));
    QVERIFY(writeFile(m_source + "/z.txt", "a file of its own\n"));
    QVERIFY(QFile::setPermissions(m_source + "/d/a.txt", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    for (const char *name : {"/d/b.txt", "/c.txt"})
        QVERIFY(::link(QFile::encodeName(m_source + "/d/a.txt").constData(),
                       QFile::encodeName(m_source + QLatin1String(name)).constData()) == 0);
}

void tst_RCTQ7zArchiveLinks::init()
{
    m_work.reset(new QTemporaryDir(m_dir.filePath(QStringLiteral("work-XXXXXX"))));
    QVERIFY(m_work->isValid());
}

QString tst_RCTQ7zArchiveLinks::makeTarball(const QString &tool, const QString &name, const QString &kind)
{
    const bool gnu = tool == QLatin1String("gnu");
    const QString program = gnu ? QStringLiteral("tar") : QStringLiteral("bsdtar");
    const QString tarball = path(name.endsWith(QLatin1String(".gz")) ? name.chopped(3) : name);
    const QStringList members{"d/a.txt", "d/b.txt", "c.txt", "z.txt"};
    bool made = false;
    if (kind == QLatin1String("target outside")) {
        // Names are kept as given (-P); the renaming reaches the links too.
        const QStringList rename = gnu ? QStringList{"--transform", "s,^d/a\\.txt$,../outside,"}
                                       : QStringList{"-s", ",^d/a\\.txt$,../outside,"};
        made = run(program, QStringList{"-cPf", tarball, "-C", m_source} + rename + members);
    } else if (kind == QLatin1String("missing target")) {
        const QString whole = path("whole.tar");
        made = run(program, QStringList{"-cf", whole, "-C", m_source} + members);
        if (gnu)
            made = made && QFile::rename(whole, tarball) && run(program, {"--delete", "-f", tarball, "d/a.txt"});
        else
            made = made && run(program, {"-cf", tarball, "--exclude", "d/a.txt", "@" + whole});
    } else {
        made = run(program, QStringList{"-cf", tarball, "-C", m_source} + members);
    }
    if (made && name.endsWith(QLatin1String(".gz")))
        made = run(QStringLiteral("gzip"), {"-n", "-f", tarball});
    return made ? path(name) : QString();
}

void tst_RCTQ7zArchiveLinks::hardLinks_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("error"); // empty: the run succeeds
    const QString missing = QStringLiteral("extract item error: Hard link target not in the archive: d/a.txt");
    const QString outside = QStringLiteral("extract item error: Hard link target outside the target folder: ../outside");
    for (const char *tool : {"gnu", "bsd"}) {
        for (const char *name : {"t.tar", "t.tar.gz"}) {
            const QByteArray row = QByteArray(tool) + " tar, " + name + ", ";
            QTest::newRow(row + "both names") << tool << name << "both names" << QString();
            QTest::newRow(row + "missing target") << tool << name << "missing target" << missing;
            QTest::newRow(row + "target outside") << tool << name << "target outside" << outside;
        }
    }
}

// Both second names have the file's data, as second names of the file this
// run wrote, with its mode. A link to a name the archive lacks, or to one
// outside the target folder, fails the run with that cause: nothing is
// written for it, and nothing outside the folder is read or written.
void tst_RCTQ7zArchiveLinks::hardLinks()
{
    QFETCH(QString, tool);
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, error);
    const QString archive = makeTarball(tool, name, kind);
    QVERIFY(!archive.isEmpty());
    const QString folder = path("deep");
    QVERIFY(writeFile(folder + "/outside", "not the archive's\n"));
    const QString out = folder + "/out";

    RCTQ7zArchive object(archive);
    QVERIFY2(object.open(), qPrintable(object.lastError()));
    if (kind == QLatin1String("target outside"))
        QTest::ignoreMessage(QtWarningMsg, "item outside the target folder skipped: ../outside");
    if (!error.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable("extract item error: " + out + "/d/b.txt " + error.mid(20)));
    QCOMPARE(object.extract(out, true), error.isEmpty());
    QCOMPARE(object.lastError(), error);
    QCOMPARE(readFile(folder + "/outside"), QByteArray("not the archive's\n"));
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             (QStringList{"out", "outside"}));

    if (!error.isEmpty()) {
        // The run ends at the first link; nothing of it, nor a temporary file.
        QCOMPARE(listTree(out), QStringList{"d/"});
        return;
    }
    QCOMPARE(listTree(out), (QStringList{"c.txt", "d/", "d/a.txt", "d/b.txt", "z.txt"}));
    for (const char *file : {"/d/a.txt", "/d/b.txt", "/c.txt"}) {
        QCOMPARE(readFile(out + QLatin1String(file)), kData);
        QCOMPARE(statOf(out + QLatin1String(file)).st_ino, statOf(out + "/d/a.txt").st_ino);
        QCOMPARE(int(statOf(out + QLatin1String(file)).st_mode & 0777), 0640);
    }
    QCOMPARE(int(statOf(out + "/d/a.txt").st_nlink), 3);
    // As the 7-Zip tool extracts it.
    QVERIFY(referenceExtract(archive, path("ref")));
    QCOMPARE(compareTrees(path("ref"), out), QStringList());
}

void tst_RCTQ7zArchiveLinks::extractedAgain_data()
{
    QTest::addColumn<QString>("tool");
    QTest::newRow("gnu tar") << "gnu";
    QTest::newRow("bsd tar") << "bsd";
}

// A second extraction over the first replaces the three names with one new
// file; then a tarball whose link names a file it lacks fails over them and
// leaves them as they were, the name on disk being no excuse.
void tst_RCTQ7zArchiveLinks::extractedAgain()
{
    QFETCH(QString, tool);
    const QString good = makeTarball(tool, "good.tar", "both names");
    const QString missing = makeTarball(tool, "missing.tar", "missing target");
    QVERIFY(!good.isEmpty() && !missing.isEmpty());
    const QString out = path("out");
    RCTQ7zArchive first(good);
    QVERIFY(first.open());
    QVERIFY2(first.extract(out, true), qPrintable(first.lastError()));
    const ino_t firstFile = statOf(out + "/d/a.txt").st_ino;
    QVERIFY2(first.extract(out, true), qPrintable(first.lastError()));
    QVERIFY(statOf(out + "/d/a.txt").st_ino != firstFile);
    for (const char *file : {"/d/b.txt", "/c.txt"}) {
        QCOMPARE(readFile(out + QLatin1String(file)), kData);
        QCOMPARE(statOf(out + QLatin1String(file)).st_ino, statOf(out + "/d/a.txt").st_ino);
    }
    QCOMPARE(int(statOf(out + "/d/a.txt").st_nlink), 3);
    QCOMPARE(listTree(out), (QStringList{"c.txt", "d/", "d/a.txt", "d/b.txt", "z.txt"}));

    RCTQ7zArchive second(missing);
    QVERIFY(second.open());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^extract item error: .*/d/b.txt Hard link target not in"));
    QVERIFY(!second.extract(out, true));
    QCOMPARE(second.lastError(), QString("extract item error: Hard link target not in the archive: d/a.txt"));
    QCOMPARE(listTree(out), (QStringList{"c.txt", "d/", "d/a.txt", "d/b.txt", "z.txt"}));
    for (const char *file : {"/d/a.txt", "/d/b.txt", "/c.txt"})
        QCOMPARE(readFile(out + QLatin1String(file)), kData);
}

// With overWrite false a file already in the folder is kept for its item:
// the links get a copy of what is there, and the kept file no new names.
void tst_RCTQ7zArchiveLinks::targetKept()
{
    const QString archive = makeTarball("gnu", "t.tar.gz", "both names");
    QVERIFY(!archive.isEmpty());
    const QString out = path("out");
    QVERIFY(writeFile(out + "/d/a.txt", "mine\n"));
    RCTQ7zArchive object(archive);
    QVERIFY(object.open());
    QVERIFY2(object.extract(out, false), qPrintable(object.lastError()));
    for (const char *file : {"/d/a.txt", "/d/b.txt", "/c.txt"})
        QCOMPARE(readFile(out + QLatin1String(file)), QByteArray("mine\n"));
    QCOMPARE(int(statOf(out + "/d/a.txt").st_nlink), 1);
    QCOMPARE(int(statOf(out + "/d/b.txt").st_mode & 0777), 0640); // the item's mode
    QCOMPARE(listTree(out), (QStringList{"c.txt", "d/", "d/a.txt", "d/b.txt", "z.txt"}));
}

void tst_RCTQ7zArchiveLinks::notRegularFile_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("pipe"); // where the named pipe is, below the target folder
    QTest::addColumn<bool>("overWrite");
    QTest::addColumn<QString>("failing"); // the item the run ends at
    QTest::addColumn<QString>("warning"); // its warning, less the path and cause
    for (const char *tool : {"gnu", "bsd"}) {
        const QByteArray row = QByteArray(tool) + " tar, ";
        // Kept for its own item, then the source of the links' copies.
        QTest::newRow(row + "kept file") << tool << "d/a.txt" << false << "d/b.txt" << "extract item error";
        QTest::newRow(row + "replaced file") << tool << "d/a.txt" << true << "d/a.txt" << "open file error";
        QTest::newRow(row + "replaced second name") << tool << "c.txt" << true << "c.txt" << "extract item error";
    }
}

// A named pipe where the extraction would read or write a file fails that
// item at once, without opening the pipe (an open would wait for a peer
// for ever): as the source of a link's copy, and in the place of a file or
// of a link. The pipe stays, and nothing is left hidden.
void tst_RCTQ7zArchiveLinks::notRegularFile()
{
    QFETCH(QString, tool);
    QFETCH(QString, pipe);
    QFETCH(bool, overWrite);
    QFETCH(QString, failing);
    QFETCH(QString, warning);
    const QString archive = makeTarball(tool, "t.tar", "both names");
    QVERIFY(!archive.isEmpty());
    const QString out = path("out");
    QVERIFY(QDir().mkpath(out + "/d"));
    const QByteArray pipePath = QFile::encodeName(out + '/' + pipe);
    QCOMPARE(::mkfifo(pipePath.constData(), 0600), 0);

    RCTQ7zArchive object(archive);
    QVERIFY(object.open());
    QTest::ignoreMessage(QtWarningMsg, qPrintable(warning + ": " + out + '/' + failing + " not a regular file"));
    // On a thread of its own: an extraction that waits in the pipe's open
    // fails the test instead of hanging it, and is let go by a peer.
    std::atomic<bool> done{false};
    bool result = true;
    std::thread extraction([&] {
        result = object.extract(out, overWrite);
        done = true;
    });
    const bool ended = QTest::qWaitFor([&done] { return done.load(); }, 60000);
    if (!ended) {
        const int peer = ::open(pipePath.constData(), O_RDWR | O_CLOEXEC);
        ::close(peer);
    }
    extraction.join();
    QVERIFY2(ended, "the extraction waited in the pipe's open");
    QVERIFY(!result);
    const QString cause = QStringLiteral("not a regular file");
    QCOMPARE(object.lastError(), warning == QLatin1String("open file error") ? cause : "extract item error: " + cause);
    QVERIFY(S_ISFIFO(statOf(out + '/' + pipe).st_mode));
    QStringList expected{"d/", pipe};
    if (pipe == QLatin1String("c.txt"))
        expected << "d/a.txt" << "d/b.txt";
    expected.sort();
    QCOMPARE(listTree(out), expected);
}

QTEST_GUILESS_MAIN(tst_RCTQ7zArchiveLinks)
#include "tst_rctq7zarchivelinks.moc"
