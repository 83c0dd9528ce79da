// The archive object on the calling thread: formats against the 7-Zip tool,
// passwords, hostile item names, failures and the item loop's edge cases.

#include "archivetestutil.h"
#include "votestfilesize.h"

#include <rctq7zarchive.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace ArchiveTest;

// Each test builds its archive in a fresh work folder, extracts it with RCTQ7zArchive and compares
// the result with the 7-Zip tool's tree or with known content. The source trees are shared between
// tests and must not be changed by them.
class tst_RCTQ7zArchive : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void formats_data();
    void formats();
    void passwords_data();
    void passwords();
    void hostileNames_data();
    void hostileNames();
    void linksInTarget();
    void openFailures_data();
    void openFailures();
    void pathlessItem();
    void emptyArchive();
    void deepTarget();
    void targetFailures();
    void overWriteFalse();
    void modesAndTimes_data();
    void modesAndTimes();
    void modeNotRecorded();
    void largeItems_data();
    void largeItems();
    void largeItemFailures();
    void openTwice();
    void ownErrorWins();
    void supportedExts();

private:
    // Names a place in the current test's work folder; valid only after init() has made one.
    QString path(const QString &name) const { return m_work->filePath(name); }
    QString makeArchive(const QString &name, const QStringList &toolArgs);
    QString makeLargeArchive(const QString &name, const QStringList &toolArgs);

    // Holds the shared sources and the work folders; it outlives m_work, which is declared later
    // and so destroyed first.
    QTemporaryDir m_dir;
    QString m_source;
    // Replaced before each test function and each data row, which is why rows can reuse names such
    // as "out" and "ref".
    QScopedPointer<QTemporaryDir> m_work;
};

void tst_RCTQ7zArchive::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_source = m_dir.filePath(QStringLiteral("src"));
    // Fourteen files reach both kinds of content and all four "subN" folders, besides the empty
    // file and the empty folder.
    makeTree(m_source, 14);
}

void tst_RCTQ7zArchive::init()
{
    // The new folder is made before reset() deletes the previous one with all its content.
    m_work.reset(new QTemporaryDir(m_dir.filePath(QStringLiteral("work-XXXXXX"))));
    QVERIFY(m_work->isValid());
}

// Makes an archive of the source tree with the 7-Zip tool (or tar).
QString tst_RCTQ7zArchive::makeArchive(const QString &name, const QStringList &toolArgs)
{
    const QString archive = path(name);
    // The first argument "tar" only selects the tool and is dropped: {"tar", "czf"} becomes "tar
    // czf ARCHIVE -C SOURCE .". A failed tool is only logged here; the caller notices when the
    // archive is missing or does not open.
    if (toolArgs.value(0) == QLatin1String("tar"))
        run(QStringLiteral("tar"), toolArgs.mid(1) + QStringList{archive, QStringLiteral("-C"), m_source, QStringLiteral(".")});
    else
        run(sevenZip(), QStringList{QStringLiteral("a"), QStringLiteral("-bd")} + toolArgs + QStringList{archive, QStringLiteral(".")}, m_source);
    return archive;
}

// The rows vary container, method and solidity. The name's extension matters as much as the
// content, since open() refuses extensions it does not know: "t.tar.gz" and "t.tgz" are made alike
// and differ in name only.
void tst_RCTQ7zArchive::formats_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("toolArgs");
    QTest::newRow("zip") << "t.zip" << QStringList{"-tzip"};
    QTest::newRow("zip deflate64") << "t64.zip" << QStringList{"-tzip", "-mm=Deflate64"};
    QTest::newRow("7z non-solid") << "t.7z" << QStringList{"-t7z", "-ms=off"};
    QTest::newRow("7z solid") << "solid.7z" << QStringList{"-t7z", "-ms=on", "-mx=9"};
    // BCJ2 splits its output into several streams, so the block has more than one packed stream to
    // read.
    QTest::newRow("7z bcj2") << "f.7z" << QStringList{"-t7z", "-mf=BCJ2"};
    QTest::newRow("7z bzip2") << "b.7z" << QStringList{"-t7z", "-m0=BZip2"};
    QTest::newRow("tar") << "t.tar" << QStringList{"tar", "cf"};
    QTest::newRow("tar.gz") << "t.tar.gz" << QStringList{"tar", "czf"};
    QTest::newRow("tgz") << "t.tgz" << QStringList{"tar", "czf"};
    QTest::newRow("tar.xz") << "t.tar.xz" << QStringList{"tar", "cJf"};
    QTest::newRow("tar.bz2") << "t.tar.bz2" << QStringList{"tar", "cjf"};
}

// The extracted tree equals what the 7-Zip tool extracts from the same file.
void tst_RCTQ7zArchive::formats()
{
    QFETCH(QString, name);
    QFETCH(QStringList, toolArgs);
    const QString archive = makeArchive(name, toolArgs);
    QVERIFY(QFile::exists(archive));
    // Also proves the archive sound before the kit is judged by it.
    QVERIFY(referenceExtract(archive, path("ref")));

    RCTQ7zArchive object(archive);
    QVERIFY2(object.open(), qPrintable(object.lastError()));
    {
        // One decoding pass serves the whole item loop, solid blocks included.
        const PassCounter passes;
        QVERIFY2(object.extract(path("out"), true), qPrintable(object.lastError()));
        QCOMPARE(passes.count(), 1);
    }
    QCOMPARE(compareTrees(path("ref"), path("out")), QStringList());
    // Two empty trees would compare equal as well.
    QVERIFY(!listTree(path("out")).isEmpty());
    QCOMPARE(object.lastError(), QString());

    // A second run over the same open archive starts from the first item again.
    QVERIFY(object.extract(path("again"), false));
    QCOMPARE(compareTrees(path("ref"), path("again")), QStringList());
}

// Two columns separate the stages at which a password can fail. With plain 7z or zip encryption
// the item list is readable, so open() succeeds and extraction reports the error; with -mhe=on the
// list itself is encrypted and open() already fails.
void tst_RCTQ7zArchive::passwords_data()
{
    QTest::addColumn<QStringList>("toolArgs");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("error"); // empty: extraction succeeds

    const QStringList aes7z{"-t7z", "-pSecret"};
    const QStringList hidden7z{"-t7z", "-pSecret", "-mhe=on"};
    const QStringList aesZip{"-tzip", "-pSecret", "-mem=AES256"};
    QTest::newRow("7z right") << aes7z << "e.7z" << "Secret" << true << QString();
    // 7z stores no check value for the password, so a wrong one is noticed only through damaged
    // data, and the text stays a question.
    QTest::newRow("7z wrong") << aes7z << "e.7z" << "Wrong" << true
                              << "extract item error: Data error in encrypted file. Wrong password?";
    QTest::newRow("7z none") << aes7z << "e.7z" << QString() << true << "extract item error: Need password";
    QTest::newRow("7z headers right") << hidden7z << "h.7z" << "Secret" << true << QString();
    QTest::newRow("7z headers wrong") << hidden7z << "h.7z" << "Wrong" << false << "Need password";
    QTest::newRow("7z headers none") << hidden7z << "h.7z" << QString() << false << "Need password";
    QTest::newRow("zip aes right") << aesZip << "e.zip" << "Secret" << true << QString();
    // AES in zip carries a short verification value, so a wrong password is recognised as such.
    QTest::newRow("zip aes wrong") << aesZip << "e.zip" << "Wrong" << true << "extract item error: Wrong password";
    QTest::newRow("zip aes none") << aesZip << "e.zip" << QString() << true << "extract item error: Need password";
}

void tst_RCTQ7zArchive::passwords()
{
    QFETCH(QStringList, toolArgs);
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(bool, opens);
    QFETCH(QString, error);
    const QString archive = makeArchive(name, toolArgs);
    // The reference uses the right password in every row, which shows that a failure below comes
    // from the password and not from the archive.
    QVERIFY(referenceExtract(archive, path("ref"), QStringLiteral("Secret")));

    RCTQ7zArchive object(archive);
    QCOMPARE(object.open(password), opens);
    // Nothing can be extracted from an archive that did not open, so these rows end here.
    if (!opens) {
        QCOMPARE(object.lastError(), error);
        return;
    }
    const bool extracted = object.extract(path("out"), true);
    // Compared before the result so that an unexpected failure shows its text.
    QCOMPARE(object.lastError(), error);
    QCOMPARE(extracted, error.isEmpty());
    if (extracted)
        QCOMPARE(compareTrees(path("ref"), path("out")), QStringList());
}

// The two zip rows hold the same names and differ in the recorded host system. A backslash is a
// separator in DOS names but an ordinary character in Unix ones.
void tst_RCTQ7zArchive::hostileNames_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("tar") << "tar";
    QTest::newRow("zip unix") << "zip";
    QTest::newRow("zip dos") << "dos";
}

// Names that climb out of the target or are absolute write nothing outside
// it; the other items are extracted and the run succeeds.
void tst_RCTQ7zArchive::hostileNames()
{
    QFETCH(QString, kind);
    // Climbs at once, climbs after entering a folder, is absolute, climbs with a backslash, and
    // climbs by one level in the end: "a/./../b/../../x5" goes in and out of a and b, then above
    // the root. The last name is harmless and must arrive. Each file holds its own name, so a
    // misplaced one can be traced.
    const QStringList names{"../x1", "a/../../x2", "/tmp/abs-x3", "..\\x4", "a/./../b/../../x5", "ok/inside.txt"};
    QString archive;
    if (kind == QLatin1String("tar")) {
        QList<TarEntry> entries;
        for (const QString &name : names)
            entries << TarEntry{name, name.toUtf8(), '0', QString()};
        archive = path("hostile.tar");
        QVERIFY(writeFile(archive, tarArchive(entries)));
    } else {
        QList<QPair<QString, QByteArray>> entries;
        for (const QString &name : names)
            entries << qMakePair(name, name.toUtf8());
        archive = path("hostile.zip");
        QVERIFY(writeFile(archive, zipArchive(entries, kind == QLatin1String("dos"))));
    }
    // One level deeper than needed: an item that climbs one folder lands in "deep", still inside
    // the work folder, where the checks below find it.
    const QString target = path("deep/target");
    RCTQ7zArchive object(archive);
    QVERIFY(object.open());
    QVERIFY2(object.extract(target, true), qPrintable(object.lastError()));

    QCOMPARE(readFile(target + "/ok/inside.txt"), QByteArray("ok/inside.txt"));
    const QStringList outside = listTree(m_work->path());
    // The work folder may hold only the archive and "deep"; the next check then allows only
    // "target" in "deep".
    for (const QString &entry : outside)
        QVERIFY2(entry.startsWith(QLatin1String("deep/")) || entry == QLatin1String("hostile.tar") || entry == QLatin1String("hostile.zip"), qPrintable(entry));
    QCOMPARE(QDir(path("deep")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"target"});
    QVERIFY(!QFile::exists("/tmp/abs-x3"));
    // The climbing names must not be turned into files inside the target either. x3 and x4 are
    // left out of this check, so the target may hold them.
    for (const QString &entry : listTree(target))
        QVERIFY2(!entry.contains(QLatin1String("x1")) && !entry.contains(QLatin1String("x2")) && !entry.contains(QLatin1String("x5")), qPrintable(entry));
}

// Links already in the target folder do not carry items out of it.
void tst_RCTQ7zArchive::linksInTarget()
{
    // Stands for any place beyond the target; its single file must be the only one there at the
    // end, with its content unchanged.
    const QString outside = path("outside");
    QVERIFY(QDir().mkpath(outside));
    QVERIFY(writeFile(outside + "/victim.txt", "keep"));
    const QString target = path("target");
    QVERIFY(QDir().mkpath(target + "/real"));
    QVERIFY(QFile::link(outside, target + "/dirlink"));
    QVERIFY(QFile::link(outside + "/victim.txt", target + "/filelink"));
    // Points to a file that does not exist: writing through it would create "new.txt" outside,
    // which listTree() below would show.
    QVERIFY(QFile::link(outside + "/new.txt", target + "/dangling"));
    // Resolves to target/real, inside the target, so items may pass through it; it shows that
    // links are not refused as such.
    QVERIFY(QFile::link("real", target + "/innerlink"));
    QVERIFY(QFile::link("../outside", target + "/uplink"));
    // Points to itself, so resolving it never reaches a folder.
    QVERIFY(QFile::link("loop", target + "/loop"));

    QList<TarEntry> entries{
        {"dirlink/evil.txt", "evil", '0', QString()},
        {"dirlink/sub/evil.txt", "evil", '0', QString()},
        {"filelink", "evil", '0', QString()},
        {"dangling", "evil", '0', QString()},
        {"uplink/evil.txt", "evil", '0', QString()},
        {"loop/evil.txt", "evil", '0', QString()},
        {"innerlink/fine.txt", "fine", '0', QString()},
        {"plain.txt", "plain", '0', QString()},
    };
    QVERIFY(writeFile(path("links.tar"), tarArchive(entries)));
    RCTQ7zArchive object(path("links.tar"));
    QVERIFY(object.open());
    // The run succeeds although several items have no permitted place: they are left out without
    // failing the others.
    QVERIFY2(object.extract(target, true), qPrintable(object.lastError()));
    // Covers the folder links, the dangling link and the relative uplink at once.
    QCOMPARE(listTree(outside), QStringList{"victim.txt"});
    QCOMPARE(readFile(outside + "/victim.txt"), QByteArray("keep"));
    QCOMPARE(readFile(target + "/real/fine.txt"), QByteArray("fine"));
    QCOMPARE(readFile(target + "/plain.txt"), QByteArray("plain"));

    // A link carried by the archive is written as a plain file holding its
    // target, so the item after it cannot pass through it.
    QList<TarEntry> carried{
        {"carried", QByteArray(), '2', outside},
        {"carried/evil.txt", "evil", '0', QString()},
    };
    QVERIFY(writeFile(path("carried.tar"), tarArchive(carried)));
    RCTQ7zArchive carrier(path("carried.tar"));
    QVERIFY(carrier.open());
    // Must be announced before the call that logs it; the test also fails if the message does not
    // come.
    QTest::ignoreMessage(QtWarningMsg, "mkpath error: carried Not a directory");
    // Unlike the items stopped by links above, a folder that cannot be made ends the run with
    // failure.
    QVERIFY(!carrier.extract(target, true));
    QCOMPARE(carrier.lastError(), QString("mkpath error: Not a directory"));
    QVERIFY(QFileInfo(target + "/carried").isFile());
    QCOMPARE(listTree(outside), QStringList{"victim.txt"});
}

// An empty content means that the file is not created. The second and third rows begin with zip's
// signature, so they show that content does not make up for an unknown extension; the last one has
// a known extension over content that is no archive.
void tst_RCTQ7zArchive::openFailures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("error");
    QTest::newRow("missing file") << "missing.zip" << QByteArray() << "No such file or directory";
    QTest::newRow("unknown extension") << "data.xyz" << QByteArray("PK\x03\x04 whatever") << "Not supported archive";
    QTest::newRow("no extension") << "noext" << QByteArray("PK\x03\x04") << "Not supported archive";
    QTest::newRow("not a zip") << "fake.zip" << QByteArray(3000, 'z') << "Not supported archive";
}

void tst_RCTQ7zArchive::openFailures()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, error);
    if (!content.isEmpty())
        QVERIFY(writeFile(path(name), content));
    RCTQ7zArchive object(path(name));
    QVERIFY(!object.open());
    QCOMPARE(object.lastError(), error);
    // Extracting without a successful open warns with the archive's path, while lastError() gets
    // the text without it, replacing the error that open() left.
    QTest::ignoreMessage(QtWarningMsg, qPrintable("archive not open: " + path(name)));
    QVERIFY(!object.extract(path("out"), true));
    QCOMPARE(object.lastError(), QString("archive not open"));
    // The refusal comes before the target folder is made.
    QVERIFY(!QFile::exists(path("out")));
}

// A bare compressed file has no item name: it is named after the archive.
void tst_RCTQ7zArchive::pathlessItem()
{
    QVERIFY(writeFile(path("notes.txt"), "some notes\n"));
    // -n keeps the original name out of the gzip header, so "notes.txt" can come only from the
    // archive's name without ".gz". gzip replaces the source file.
    QVERIFY(run("gzip", {"-n", "notes.txt"}, m_work->path()));
    RCTQ7zArchive object(path("notes.txt.gz"));
    QVERIFY(object.open());
    QVERIFY(object.extract(path("out"), true));
    QCOMPARE(listTree(path("out")), QStringList{"notes.txt"});
    QCOMPARE(readFile(path("out/notes.txt")), QByteArray("some notes\n"));
}

void tst_RCTQ7zArchive::emptyArchive()
{
    // Only the 22-byte end record, a valid zip without items.
    QVERIFY(writeFile(path("empty.zip"), zipArchive({})));
    RCTQ7zArchive object(path("empty.zip"));
    QVERIFY(object.open());
    QSignalSpy progress(&object, &RCTQ7zArchive::extractProgress);
    // With the third argument true progress is signalled, here once as 0 of 0, so a listener hears
    // from a run without items too. deepTarget() leaves the argument out and expects no signal.
    QVERIFY(object.extract(path("out"), true, true));
    QCOMPARE(progress.count(), 1);
    QCOMPARE(progress.at(0), (QVariantList{0, 0}));
}

// A target several levels below the nearest folder is made in full, the
// items land directly in it, and a direct run emits no progress.
void tst_RCTQ7zArchive::deepTarget()
{
    const QString archive = makeArchive("t.zip", {"-tzip"});
    QVERIFY(referenceExtract(archive, path("ref")));
    RCTQ7zArchive object(archive);
    // None of a, b, c and d exists yet; the reference extraction made only "ref".
    QVERIFY(object.open());
    QSignalSpy progress(&object, &RCTQ7zArchive::extractProgress);
    QVERIFY(object.extract(path("a/b/c/d"), true));
    QCOMPARE(progress.count(), 0);
    QCOMPARE(compareTrees(path("ref"), path("a/b/c/d")), QStringList());
}

void tst_RCTQ7zArchive::targetFailures()
{
    const QString archive = makeArchive("t.zip", {"-tzip"});
    RCTQ7zArchive object(archive);
    QVERIFY(object.open());
    // A plain file where a parent folder of the target should be, so the target itself cannot be
    // made.
    QVERIFY(writeFile(path("file"), "x"));
    QTest::ignoreMessage(QtWarningMsg, qPrintable("mkpath error: " + path("file/out") + " Not a directory"));
    QVERIFY(!object.extract(path("file/out"), true));
    QCOMPARE(object.lastError(), QString("mkpath error: Not a directory"));

    // A folder in the archive where the target already holds a file.
    QList<QPair<QString, QByteArray>> entries{{"blocked/sub/inner.txt", "x"}};
    // The archive holds no item for the folders; they follow from the file's path.
    QVERIFY(writeFile(path("blocked.zip"), zipArchive(entries)));
    QVERIFY(writeFile(path("out2/blocked"), "a file"));
    RCTQ7zArchive blocked(path("blocked.zip"));
    QVERIFY(blocked.open());
    // For a folder of an item the warning gives the path inside the target, not the full path as
    // for the target itself above.
    QTest::ignoreMessage(QtWarningMsg, "mkpath error: blocked/sub Not a directory");
    QVERIFY(!blocked.extract(path("out2"), true));
    QCOMPARE(blocked.lastError(), QString("mkpath error: Not a directory"));
}

// overWrite false keeps existing files and skips their items; the run succeeds.
void tst_RCTQ7zArchive::overWriteFalse()
{
    // In a solid block the data of a skipped file must still be decoded to reach the next one; the
    // test expects this to stay one pass.
    const QString archive = makeArchive("solid.7z", {"-t7z", "-ms=on"});
    QVERIFY(referenceExtract(archive, path("ref")));
    // These two paths are among those makeTree() writes, one in the root and one in a nested
    // folder, so both meet an item of the archive.
    QVERIFY(writeFile(path("out/file 0.txt"), "mine"));
    QVERIFY(writeFile(path("out/sub2/deeper0/file 2.txt"), "mine too"));
    RCTQ7zArchive object(archive);
    QVERIFY(object.open());
    const PassCounter passes;
    QVERIFY(object.extract(path("out"), false));
    QCOMPARE(passes.count(), 1);
    QCOMPARE(readFile(path("out/file 0.txt")), QByteArray("mine"));
    QCOMPARE(readFile(path("out/sub2/deeper0/file 2.txt")), QByteArray("mine too"));
    // Exactly two differences: the kept files. Everything else has arrived, including the items
    // after them.
    QCOMPARE(compareTrees(path("ref"), path("out")),
             (QStringList{"content differs: file 0.txt", "content differs: sub2/deeper0/file 2.txt"}));

    // All files present: every file item is skipped.
    QVERIFY(object.extract(path("out"), false));
    QCOMPARE(readFile(path("out/file 0.txt")), QByteArray("mine"));
}

namespace {

const qint64 kTime2020 = 1588748889; // 2020-05-06 07:08:09 UTC
const qint64 kTime2019 = 1546398245; // 2019-01-02 03:04:05 UTC

struct stat statOf(const QString &path)
{
    // lstat() describes a link itself, not what it points to. On failure the fields stay 0, which
    // no expected mode or time matches.
    struct stat info = {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info;
}

// Seconds of 0 leave the times alone; otherwise access and modification time both get the value.
// For a folder call it after its contents are written, since adding an entry changes the folder's
// time.
bool setModeAndTime(const QString &path, mode_t mode, qint64 seconds = 0)
{
    const QByteArray name = QFile::encodeName(path);
    if (::chmod(name.constData(), mode) != 0)
        return false;
    const timespec times[2] = {{time_t(seconds), 0}, {time_t(seconds), 0}};
    return seconds == 0 || ::utimensat(AT_FDCWD, name.constData(), times, 0) == 0;
}

} // namespace

// The mask is octal. With 022 most recorded modes pass unchanged; 027 and 077 also take bits away
// from group and others, which shows that the process's mask is applied and not a fixed one.
void tst_RCTQ7zArchive::modesAndTimes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("toolArgs");
    QTest::addColumn<int>("umask");
    QTest::newRow("zip") << "m.zip" << QStringList{"-tzip"} << 022;
    QTest::newRow("7z") << "m.7z" << QStringList{"-t7z"} << 022;
    QTest::newRow("tar") << "m.tar" << QStringList{"tar", "cf"} << 022;
    QTest::newRow("tar.gz, umask 027") << "m.tar.gz" << QStringList{"tar", "czf"} << 027;
    QTest::newRow("7z, umask 077") << "u.7z" << QStringList{"-t7z"} << 077;
}

// Files and folders get the permission bits and modification times that
// the archive records, as the 7-Zip tool gives them, less the umask and
// never setuid; folders after their contents. A file that was there already
// takes the item's mode too.
void tst_RCTQ7zArchive::modesAndTimes()
{
    QFETCH(QString, name);
    QFETCH(QStringList, toolArgs);
    QFETCH(int, umask);
    const QString source = path("src");
    QVERIFY(writeFile(source + "/app", "#!/bin/sh\necho ran\n"));
    QVERIFY(setModeAndTime(source + "/app", 0755));
    QVERIFY(writeFile(source + "/old.txt", "from 2020"));
    QVERIFY(setModeAndTime(source + "/old.txt", 0640, kTime2020));
    QVERIFY(writeFile(source + "/setuid", "#!/bin/sh\n"));
    // Sets both setuid and setgid; the check below expects neither.
    QVERIFY(setModeAndTime(source + "/setuid", 04755 | 02000));
    QVERIFY(writeFile(source + "/locked/inner.txt", "inner"));
    QVERIFY(setModeAndTime(source + "/locked/inner.txt", 0600));
    // Set last, after the file inside, or writing that file would replace the folder's 2019 time.
    QVERIFY(setModeAndTime(source + "/locked", 0750, kTime2019));
    const QString archive = path(name);
    if (toolArgs.value(0) == QLatin1String("tar"))
        QVERIFY(run("tar", toolArgs.mid(1) + QStringList{archive, "-C", source, "."}));
    else
        QVERIFY(run(sevenZip(), QStringList{"a", "-bd"} + toolArgs + QStringList{archive, "."}, source));

    QVERIFY(writeFile(path("out/app"), "older"));
    // Neither the old content nor the old mode 0600 may survive the extraction.
    QVERIFY(setModeAndTime(path("out/app"), 0600));
    RCTQ7zArchive object(archive);
    QVERIFY2(object.open(), qPrintable(object.lastError()));
    // The mask belongs to the process, so it is restored before any check can leave the function.
    const mode_t saved = ::umask(mode_t(umask));
    const bool extracted = object.extract(path("out"), true);
    ::umask(saved);
    QVERIFY2(extracted, qPrintable(object.lastError()));

    // 07777 keeps the setuid, setgid and sticky bits, so one that slipped through makes the
    // comparison fail.
    const auto mode = [](const QString &file) { return int(statOf(file).st_mode & 07777); };
    // With umask 027 the recorded 0755 becomes 0750, with 077 it becomes 0700.
    QCOMPARE(mode(path("out/app")), 0755 & ~umask);
    QCOMPARE(mode(path("out/old.txt")), 0640 & ~umask);
    QCOMPARE(mode(path("out/setuid")), 0755 & ~umask);
    QCOMPARE(mode(path("out/locked")), 0750 & ~umask);
    // No umask of the rows touches the owner's bits, so 0600 is the same in each.
    QCOMPARE(mode(path("out/locked/inner.txt")), 0600);
    QCOMPARE(qint64(statOf(path("out/old.txt")).st_mtim.tv_sec), kTime2020);
    // Holds only if the folder's time is set after "inner.txt" was written into it.
    QCOMPARE(qint64(statOf(path("out/locked")).st_mtim.tv_sec), kTime2019);
    // Whole seconds only, as formats keep fractions of a second differently.
    QCOMPARE(qint64(statOf(path("out/app")).st_mtim.tv_sec), qint64(statOf(source + "/app").st_mtim.tv_sec));
    QProcess app;
    // Running the file proves the execute bit in practice; the owner keeps it under umask 077 too.
    app.start(path("out/app"), QStringList());
    QVERIFY2(app.waitForFinished(30000), qPrintable(app.errorString()));
    QCOMPARE(app.readAllStandardOutput(), QByteArray("ran\n"));
}

// A Unix zip entry whose attributes are empty records no mode: the file is
// made as any new file, not with mode 0.
void tst_RCTQ7zArchive::modeNotRecorded()
{
    // zipArchive() marks the entry as made on Unix and leaves the external attributes 0, which
    // read literally would mean mode 0.
    QVERIFY(writeFile(path("plain.zip"), zipArchive({{"plain.txt", "plain"}})));
    RCTQ7zArchive object(path("plain.zip"));
    QVERIFY(object.open());
    const mode_t saved = ::umask(022);
    const bool extracted = object.extract(path("out"), true);
    ::umask(saved);
    QVERIFY(extracted);
    // 0666, the usual mode of a new file, less umask 022.
    QCOMPARE(int(statOf(path("out/plain.txt")).st_mode & 07777), 0644);
}

// An archive of large items (1 MB and more, written by the kit's pass
// thread straight into their files) between small ones.
QString tst_RCTQ7zArchive::makeLargeArchive(const QString &name, const QStringList &toolArgs)
{
    const QString source = m_dir.filePath(QStringLiteral("large"));
    // The tree lies in m_dir, so it is made once and serves all rows and largeItemFailures(); only
    // the archives are made anew.
    if (!QFileInfo::exists(source)) {
        // A fixed seed, so that the noise does not vary between runs. It hardly compresses, while
        // the text below does.
        QRandomGenerator random(5);
        QByteArray noise(3 * 1024 * 1024 + 123, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
        QByteArray text;
        while (text.size() < 2600000)
            text += QByteArray::number(text.size()) + " extract open write read seek\n";
        writeFile(source + QStringLiteral("/a/small.txt"), "small before");
        writeFile(source + QStringLiteral("/a/noise.bin"), noise);
        // Exactly 1 MiB, at the boundary between small and large items; the other large files lie
        // well above it.
        writeFile(source + QStringLiteral("/b/exact.bin"), noise.left(1024 * 1024));
        writeFile(source + QStringLiteral("/b/tiny.txt"), "tiny between");
        writeFile(source + QStringLiteral("/c/text.txt"), text);
        writeFile(source + QStringLiteral("/c/last.txt"), "small after");
    }
    const QString archive = path(name);
    if (toolArgs.value(0) == QLatin1String("tar"))
        run(QStringLiteral("tar"), toolArgs.mid(1) + QStringList{archive, QStringLiteral("-C"), source, QStringLiteral(".")});
    else
        run(sevenZip(), QStringList{QStringLiteral("a"), QStringLiteral("-bd")} + toolArgs + QStringList{archive, QStringLiteral(".")}, source);
    return archive;
}

// Stored, compressed, solid and tar items reach the files by different ways, so large and small
// items are mixed in each.
void tst_RCTQ7zArchive::largeItems_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("toolArgs");
    QTest::newRow("zip") << "l.zip" << QStringList{"-tzip"};
    QTest::newRow("zip stored") << "s.zip" << QStringList{"-tzip", "-mx=0"};
    QTest::newRow("7z solid") << "l.7z" << QStringList{"-t7z", "-ms=on"};
    QTest::newRow("7z non-solid") << "n.7z" << QStringList{"-t7z", "-ms=off"};
    QTest::newRow("tar") << "l.tar" << QStringList{"tar", "cf"};
    QTest::newRow("tar.gz") << "l.tar.gz" << QStringList{"tar", "czf"};
}

// Large items come out whole beside small ones in one pass; an existing
// large file kept by overWrite false is skipped and the items after it
// still come.
void tst_RCTQ7zArchive::largeItems()
{
    QFETCH(QString, name);
    QFETCH(QStringList, toolArgs);
    const QString archive = makeLargeArchive(name, toolArgs);
    QVERIFY(referenceExtract(archive, path("ref")));

    RCTQ7zArchive object(archive);
    QVERIFY2(object.open(), qPrintable(object.lastError()));
    {
        const PassCounter passes;
        QVERIFY2(object.extract(path("out"), true), qPrintable(object.lastError()));
        QCOMPARE(passes.count(), 1);
    }
    QCOMPARE(compareTrees(path("ref"), path("out")), QStringList());

    // Both kept files are large items. "c/last.txt" is small, and its absence from the differences
    // below shows that items beside skipped large ones still arrive.
    QVERIFY(writeFile(path("kept/a/noise.bin"), "mine"));
    QVERIFY(writeFile(path("kept/c/text.txt"), "mine too"));
    QVERIFY2(object.extract(path("kept"), false), qPrintable(object.lastError()));
    QCOMPARE(readFile(path("kept/a/noise.bin")), QByteArray("mine"));
    QCOMPARE(compareTrees(path("ref"), path("kept")),
             (QStringList{"content differs: a/noise.bin", "content differs: c/text.txt"}));
}

// A large item cut off fails the run with the cause; one its file refuses
// (the file size limit here) fails with the system's reason, "File too
// large". Neither leaves a part of its file, under its name or another.
void tst_RCTQ7zArchive::largeItemFailures()
{
    // Stored without compression, so a size in the archive is a size in the item: "a/noise.bin"
    // has over 3 MiB, and both 2 MiB limits below fall inside it.
    const QString archive = makeLargeArchive("s.zip", {"-tzip", "-mx=0"});
    QByteArray data = readFile(archive);
    QVERIFY(writeFile(path("cut.zip"), data.left(2 * 1024 * 1024)));
    RCTQ7zArchive cut(path("cut.zip"));
    // The cut also removed the directory at the end of the zip, yet open() succeeds; the loss
    // shows only when the item's data runs out.
    QVERIFY(cut.open());
    QVERIFY(!cut.extract(path("cut"), true));
    QVERIFY2(cut.lastError().startsWith(QLatin1String("extract item error: ")), qPrintable(cut.lastError()));
    // The folder made for the item remains, but no part of the file, not even under a temporary
    // name, which listTree() would list as hidden.
    QCOMPARE(listTree(path("cut")), QStringList{"a/"});

    RCTQ7zArchive whole(archive);
    QVERIFY(whole.open());
    // Declared outside the block so that the result can be checked once the limit object is gone.
    bool extracted;
    {
        const VoTest::FileSizeLimit limit(2 * 1024 * 1024);
        // Without the limit in force the extraction would succeed and the test would say nothing
        // about a refused write.
        QVERIFY(limit.ok());
        extracted = whole.extract(path("limited"), true);
    }
    QVERIFY(!extracted);
    QCOMPARE(whole.lastError(), QString("extract item error: File too large"));
    QCOMPARE(listTree(path("limited")), QStringList{"a/"});
}

// A second open answers true at once and does not take a new file name.
void tst_RCTQ7zArchive::openTwice()
{
    const QString archive = makeArchive("t.zip", {"-tzip"});
    QVERIFY(referenceExtract(archive, path("ref")));
    RCTQ7zArchive object(path("missing.zip"));
    QVERIFY(!object.open());
    object.setFileName(archive);
    QCOMPARE(object.fileName(), archive);
    QVERIFY(!object.open()); // the input stream keeps its first file name

    RCTQ7zArchive second(archive);
    QVERIFY(second.open());
    // Changing the name after a successful open must not disturb the stream already in use, as the
    // extraction below shows.
    second.setFileName(path("missing.zip"));
    // The password is not looked at either, because the archive is already open.
    QVERIFY(second.open("ignored"));
    QVERIFY(second.extract(path("out"), true));
    QCOMPARE(compareTrees(path("ref"), path("out")), QStringList());
}

// Once the object has its own error text, later kit codes do not replace it.
void tst_RCTQ7zArchive::ownErrorWins()
{
    RCTQ7zArchive object(path("t.xyz"));
    QVERIFY(writeFile(path("t.xyz"), "data"));
    QTest::ignoreMessage(QtWarningMsg, qPrintable("archive not open: " + path("t.xyz")));
    // Extracting before opening sets the object's own text first.
    QVERIFY(!object.extract(path("out"), true));
    QCOMPARE(object.lastError(), QString("archive not open"));
    // This open fails for its own reason, the unknown extension, but the earlier text stays.
    QVERIFY(!object.open());
    QCOMPARE(object.lastError(), QString("archive not open"));

    // The control: an object without an own error does report the reason of the failed open.
    RCTQ7zArchive fresh(path("t.xyz"));
    QVERIFY(!fresh.open());
    QCOMPARE(fresh.lastError(), QString("Not supported archive"));
}

void tst_RCTQ7zArchive::supportedExts()
{
    const QStringList exts = RCTQ7zArchive::supportedExts();
    // The extensions of the archives that the tests above create; each must be offered by the
    // library.
    for (const char *ext : {"7z", "zip", "tar", "gz", "tgz", "xz", "bz2"})
        QVERIFY2(exts.contains(QLatin1String(ext)), ext);
    QVERIFY(exts.count(QStringLiteral("apk")) >= 2); // duplicates kept, in the library's order
}

// Runs with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(tst_RCTQ7zArchive)
#include "tst_rctq7zarchive.moc"
