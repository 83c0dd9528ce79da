/*
 * Calls a file module by method name through a fixture, on real files in a temporary folder, and
 * judges every call by its answer, by what is left on the disk and by how many warnings it logged.
 * init() makes the folder and loads the module before each row, and cleanup() takes both down
 * again, so a test can demand exact warning totals. Synchronous and promise forms share rows
 * through one helper that reduces both to an error text. What needs a process of its own, such as
 * a file size limit or values passed by a script, runs in wexa-host and is judged by its exit code
 * and output. The rows about script values share one such run, and so depend on the state it
 * leaves in the test object.
 */
#include "rnhangbound.h"
#include "rntestevents.h"

#include "services/vomodentry.h"
#include "services/rnfilemanager.h"
#include "services/rnfilemanager_p.h"
#include "vomodulefixture.h"
#include "votestfilesize.h"
#include "votestsmalldisk.h"
#include <wexatesthttpserver.h>

#include <QtCore/QCryptographicHash>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtQml/QJSValue>
#include <QtTest/QtTest>

#include <cmath>
#include <csignal>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <tuple>
#include <unistd.h>

// Qt Test runs each private slot without parameters as a test, in the order declared, and a slot
// named like another plus _data fills that test's rows. Helpers therefore belong in the plain
// private section below, and a new test has to be declared among the slots to run at all.
class tst_RNFileManager : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test knows this slot and cleanup() by name and calls them around each row of a table, not
    // just once per test function, so a row never sees the files of the row before.
    void init();
    void cleanup();

    void constants();
    void md5_data();
    void md5();
    void info_data();
    void info();
    void infoOfMissingFile();
    void folders();
    void list();
    void exists();
    void copy_data();
    void copy();
    void copyRecursively();
    void copyTreePastTheFileSizeLimit();
    void copyWithoutName_data();
    void copyWithoutName();
    void copyNameEndingInSlash_data();
    void copyNameEndingInSlash();
    void renameAndRemove();
    void writeAndRead_data();
    void writeAndRead();
    void failedWriteKeepsOldContent_data();
    void failedWriteKeepsOldContent();
    void fullDisk();
    void writeIntoStream_data();
    void writeIntoStream();
    void readMissingFile();
    void readLargeFile_data();
    void readLargeFile();
    void refusedContent_data();
    void refusedContent();
    void numbersAsText_data();
    void numbersAsText();
    void numberTextAsTheScriptEngineWritesIt();
    void contentFromScript_data();
    void contentFromScript();
    void mimeTypes();
    void notRegularFiles_data();
    void notRegularFiles();
    void notRegularFilesFromScript();

private:
    // Resolves a name below the row's folder. The name must be relative, as QTemporaryDir answers
    // an absolute one with an empty text. A trailing slash is kept, which copyNameEndingInSlash()
    // depends on.
    QString path(const QString &relative) const { return m_dir->filePath(relative); }
    void write(const QString &relative, const QByteArray &content);
    QByteArray read(const QString &relative) const;
    // Without a text it gives the total: folders() counts 1, 1 and 3 lines by their texts and then
    // 5 with a null text. Tests compare that total last, to prove that nothing beyond the expected
    // lines was logged.
    int warnings(const QString &contains) const { return WexaTestKit::logCount(2, QStringLiteral("filemgr"), contains); }
    // Runs writeFile or writeFileSync; answers the error text, empty on success.
    QString writeFile(const QString &file, const QVariant &content, bool sync);

    QScopedPointer<QTemporaryDir> m_dir;
    VoModuleFixture<RNFileManager> m_fx;
    // One host run of write_content.js serves every row of its table: its
    // folder and what it printed.
    QScopedPointer<QTemporaryDir> m_scriptDir;
    // One line for each name and form, such as "text sync: ok". It is filled together with
    // m_scriptDir in the first row of contentFromScript(), and cleanup() leaves both alone so that
    // the later rows can read them.
    QStringList m_scriptSaid;
};

static QString md5sum(const QString &file)
{
    // The expected digest comes from a separate program, so a mistake in the module's hashing
    // can't hide in the expectation. The tool prints the digest, blanks and the name; the first
    // field is kept. It is empty when the tool prints nothing.
    QProcess p;
    p.start(QStringLiteral("md5sum"), {file});
    p.waitForFinished();
    return QString::fromLatin1(p.readAllStandardOutput().split(' ').value(0));
}

static QByteArray randomBytes(int n)
{
    // The bytes start uninitialized because the loop sets each of them. The global generator has
    // no fixed seed, so the content differs from run to run and expectations must be derived from
    // the data.
    QByteArray data(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        data[i] = char(QRandomGenerator::global()->bounded(256));
    return data;
}

namespace {

// What a path names in the tables of files that are no files.
enum class Entry { Fifo, DevZero, Folder, Socket, LinkToFifo, Regular };

// Makes the entry of that kind at path (/dev/zero is used where it is); the
// socket's descriptor goes to *socketFd. False when it could not be made.
bool makeEntry(Entry kind, QString *path, int *socketFd)
{
    // The name is encoded once, before the switch, so it is the path as the caller gave it even
    // where a case changes *path afterwards.
    const QByteArray name = QFile::encodeName(*path);
    switch (kind) {
    case Entry::Fifo:
        return ::mkfifo(name.constData(), 0600) == 0;
    // The one kind that changes the caller's path: nothing is created, and *path is pointed at the
    // device. Callers must therefore use the path as it stands after the call, not the name they
    // passed in.
    case Entry::DevZero:
        *path = QStringLiteral("/dev/zero");
        return true;
    case Entry::Folder:
        return QDir().mkdir(*path);
    case Entry::Socket: {
        // Zeroing the whole address leaves a terminating zero behind whatever name is copied into
        // sun_path further down.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // A name as long as the array is refused too, to keep room for the terminating zero: with
        // the 108 bytes Linux has, 107 is the longest name. A deep temporary folder can reach
        // that, and the row then fails here instead of binding a cut name.
        if (size_t(name.size()) >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        *socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // The descriptor is already in *socketFd when bind or listen fails, so the caller's scope
        // guard closes it in that case as well. The socket's file appears with bind.
        return *socketFd >= 0 && ::bind(*socketFd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
               && ::listen(*socketFd, 1) == 0;
    }
    case Entry::LinkToFifo:
        // The pipe lies beside the link as "<path>.fifo", and *path itself is the link. Calls that
        // follow links meet the pipe, while a recursive copy sees a link.
        return ::mkfifo(QFile::encodeName(*path + QStringLiteral(".fifo")).constData(), 0600) == 0
               && QFile::link(*path + QStringLiteral(".fifo"), *path);
    case Entry::Regular: {
        QFile f(*path);
        // These 7 bytes are also the content notRegularFiles() expects to read, hash, copy and
        // upload, so the two have to change together.
        return f.open(QIODevice::WriteOnly) && f.write("content") == 7;
    }
    }
    // Every enumerator returns inside the switch; only a value outside the enumeration comes here,
    // and it counts as not made.
    return false;
}

} // namespace

// Lets Entry be a column type for QTest::addColumn and QFETCH. The macro specializes a Qt
// template, so it has to stand at global scope, after the type and before its first use in a
// table.
Q_DECLARE_METATYPE(Entry)

void tst_RNFileManager::write(const QString &relative, const QByteArray &content)
{
    // Parent folders are made on the way, so "tree/sub/b.txt" needs no mkpath first. A failing
    // QVERIFY leaves only this helper: the test is marked as failed, but its caller goes on with
    // the next statement.
    QVERIFY(QDir().mkpath(QFileInfo(path(relative)).absolutePath()));
    QFile f(path(relative));
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(content), qint64(content.size()));
}

QByteArray tst_RNFileManager::read(const QString &relative) const
{
    QFile f(path(relative));
    // The marker keeps a file that can't be opened apart from an empty one, so a comparison with
    // an empty QByteArray passes only for a file that is there.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QString tst_RNFileManager::writeFile(const QString &file, const QVariant &content, bool sync)
{
    // The synchronous form answers with a map. On success it holds no "error" entry, so the lookup
    // gives an empty text, the same result the promise form is reduced to below.
    if (sync)
        return m_fx.call("writeFileSync", {file, content}).result.toMap().value("error").toString();
    // The promise form answers later, through one of two callbacks. The texts in angle brackets
    // are this helper's own and equal no error of the module, so a lost answer fails both the rows
    // that expect success and those that expect an error.
    const WexaAnswer a = m_fx.callAndWait("writeFile", {file, content});
    if (!a.answered)
        return QStringLiteral("<no answer>");
    // Index 0 is the resolving callback and 1 the rejecting one. A promise resolved with values is
    // reported as a failure, so a comparison with an empty text also proves that a successful
    // write resolves with nothing.
    return a.index == 0 ? (a.args.isEmpty() ? QString() : QStringLiteral("<resolved with values>"))
                        : a.args.value(0).toString();
}

void tst_RNFileManager::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    // The module is loaded anew for each row, after the folder exists. If either check fails, Qt
    // Test skips the row's test function.
    QVERIFY(m_fx.load(&wexa_load_module));
}

void tst_RNFileManager::cleanup()
{
    // The module goes first, while the folder it may still be working in exists; the other way
    // round, the folder would be removed beneath it.
    m_fx.reset();
    m_dir.reset();
}

void tst_RNFileManager::constants()
{
    const QVariantMap c = m_fx.module()->getConstants().toMap();
    const QVariantMap flags{{"FILE_INFO_ABS_PATH", 1},       {"FILE_INFO_FILE_NAME", 2}, {"FILE_INFO_BASE_NAME", 4},
                            {"FILE_INFO_SUFFIX", 8},         {"FILE_INFO_MD5", 16},      {"FILE_INFO_EXISTS", 32},
                            {"FILE_INFO_SIZE", 64},          {"FILE_INFO_READ_WRITE", 128},
                            {"FILE_INFO_CREATE_TIME", 256},  {"FILE_INFO_MODIFY_TIME", 512},
                            {"FILE_INFO_ALL", 65535}};
    for (auto it = flags.cbegin(); it != flags.cend(); ++it) {
        // The type is checked on its own because comparing two QVariants may convert: an int and a
        // double of the same value are equal, and the next line alone would accept either.
        QCOMPARE(c.value(it.key()).userType(), int(QMetaType::Int));
        QCOMPARE(c.value(it.key()), it.value());
    }
    const QMap<QString, QStandardPaths::StandardLocation> locations{
        {"DesktopLocation", QStandardPaths::DesktopLocation}, {"DocumentsLocation", QStandardPaths::DocumentsLocation},
        {"TempLocation", QStandardPaths::TempLocation},       {"DataLocation", QStandardPaths::AppLocalDataLocation},
        {"CacheLocation", QStandardPaths::CacheLocation},     {"DownloadLocation", QStandardPaths::DownloadLocation},
        {"AppDataLocation", QStandardPaths::AppDataLocation}};
    for (auto it = locations.cbegin(); it != locations.cend(); ++it)
        QCOMPARE(c.value(it.key()).toString(), QStandardPaths::writableLocation(it.value()));
    // Both loops only look up names they know. The sizes added together also catch a constant that
    // the module offers and neither table lists.
    QCOMPARE(c.size(), flags.size() + locations.size());
}

void tst_RNFileManager::md5_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("The quick brown fox\n");
    // 3 << 20 is 3,145,728 bytes. The content is drawn anew in each run, which is why md5() asks
    // the md5sum tool for the expected digest instead of keeping it in a column.
    QTest::newRow("3 MiB random") << randomBytes(3 << 20);
}

void tst_RNFileManager::md5()
{
    QFETCH(QByteArray, content);
    write(QStringLiteral("data.bin"), content);
    const WexaAnswer a = m_fx.callAndWait("md5", {path(QStringLiteral("data.bin"))});
    QCOMPARE(a.args, QVariantList{md5sum(path(QStringLiteral("data.bin")))});
    // Unreadable: missing, or a folder.
    QCOMPARE(m_fx.callAndWait("md5", {path(QStringLiteral("missing"))}).args, QVariantList{QString()});
    QCOMPARE(m_fx.callAndWait("md5", {m_dir->path()}).args, QVariantList{QString()});
}

void tst_RNFileManager::info_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("none") << 0 << QStringList();
    QTest::newRow("abs path") << 1 << QStringList{"abs_path"};
    QTest::newRow("file name") << 2 << QStringList{"file_name"};
    QTest::newRow("base name") << 4 << QStringList{"base_name"};
    QTest::newRow("suffix") << 8 << QStringList{"suffix"};
    QTest::newRow("md5") << 16 << QStringList{"md5"};
    QTest::newRow("exists") << 32 << QStringList{"exists"};
    QTest::newRow("size") << 64 << QStringList{"size"};
    QTest::newRow("read write") << 128 << QStringList{"readable", "writable"};
    QTest::newRow("create time") << 256 << QStringList{"create_time"};
    QTest::newRow("modify time") << 512 << QStringList{"modify_time"};
    // Bits that belong to no single flag are ignored: they add no key and do not turn the call
    // into an error, although 65535 includes them.
    QTest::newRow("other bits") << (1024 | 32768) << QStringList();
    QTest::newRow("name and size") << (2 | 64) << QStringList{"file_name", "size"};
    // QVariantMap::keys() is sorted, so each expected list must be in alphabetical order. The list
    // has 11 names for 10 flags because the read and write flag gives two keys.
    QTest::newRow("all") << 65535
                         << QStringList{"abs_path",  "base_name", "create_time", "exists",   "file_name", "md5",
                                        "modify_time", "readable", "size",        "suffix", "writable"};
}

void tst_RNFileManager::info()
{
    QFETCH(int, flags);
    QFETCH(QStringList, keys);
    write(QStringLiteral("sub/archive.tar.gz"), "0123456789");
    const QString file = path(QStringLiteral("sub/archive.tar.gz"));
    const WexaAnswer a = m_fx.callAndWait("info", {file, flags});
    QCOMPARE(a.args.size(), 1);
    const QVariantMap map = a.args.first().toMap();
    QCOMPARE(map.keys(), keys);
    // The base name ends at the first dot and the suffix starts after the last, so
    // "archive.tar.gz" gives "archive" and "gz", and "tar" is in neither. abs_path is the folder
    // that holds the file, not the file's own path.
    const QVariantMap expected{{"abs_path", path(QStringLiteral("sub"))},
                               {"file_name", "archive.tar.gz"},
                               {"base_name", "archive"},
                               {"suffix", "gz"},
                               {"md5", md5sum(file)},
                               {"exists", true},
                               {"size", qint64(10)},
                               {"readable", true},
                               {"writable", true}};
    // The two times are not in the expected map, since they are known only once the file is
    // written; they are compared further down. For flags 0 the list is empty and none of these
    // checks runs.
    for (const QString &key : keys) {
        if (expected.contains(key))
            QCOMPARE(map.value(key), expected.value(key));
    }
    if (map.contains("modify_time"))
        QCOMPARE(map.value("modify_time").toString(),
                 QFileInfo(file).lastModified().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    if (map.contains("create_time")) {
        // Not every file system records when a file was made, so an empty text is accepted.
        // Otherwise only the form is checked, as there is no value to compare it with.
        const QString created = map.value("create_time").toString();
        QVERIFY(created.isEmpty() || QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                                         .match(created).hasMatch());
    }
}

void tst_RNFileManager::infoOfMissingFile()
{
    // A path that names nothing still resolves with a map: the size is 0, the digest and times are
    // empty texts, and abs_path is worked out from the name alone.
    const WexaAnswer a = m_fx.callAndWait("info", {path(QStringLiteral("nothing.txt")), 65535});
    const QVariantMap map = a.args.value(0).toMap();
    QCOMPARE(map.value("exists"), QVariant(false));
    QCOMPARE(map.value("size"), QVariant(qint64(0)));
    QCOMPARE(map.value("md5"), QVariant(QString()));
    QCOMPARE(map.value("modify_time"), QVariant(QString()));
    QCOMPARE(map.value("create_time"), QVariant(QString()));
    QCOMPARE(map.value("abs_path"), QVariant(m_dir->path()));
}

void tst_RNFileManager::folders()
{
    // Neither "a" nor "a/b" exists yet. mkdir makes only the last part of a path and so fails,
    // leaving not even "a" behind; mkpath makes the whole chain.
    const QString deep = path(QStringLiteral("a/b/c"));
    m_fx.call("mkdir", {deep});
    QCOMPARE(warnings(QStringLiteral("mkdir error: ") + deep), 1);
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("a"))));

    m_fx.call("mkpath", {deep});
    QVERIFY(QFileInfo(deep).isDir());
    // The folder is there already. Neither call may complain about it, which the total at the end
    // of the test confirms.
    m_fx.call("mkdir", {deep});
    m_fx.call("mkpath", {deep});
    m_fx.call("mkdir", {path(QStringLiteral("a/b/d"))});
    QVERIFY(QFileInfo(path(QStringLiteral("a/b/d"))).isDir());
    write(QStringLiteral("file"), "x");
    m_fx.call("mkpath", {path(QStringLiteral("file/below"))});
    QCOMPARE(warnings(QStringLiteral("mkpath error: ")), 1);

    // Three ways to fail, one warning each: a folder with content, a name that does not exist and
    // a regular file. The first must also leave the folder standing.
    m_fx.call("rmdir", {path(QStringLiteral("a/b"))}); // not empty
    m_fx.call("rmdir", {path(QStringLiteral("missing"))});
    m_fx.call("rmdir", {path(QStringLiteral("file"))});
    QCOMPARE(warnings(QStringLiteral("rmdir error: ")), 3);
    QVERIFY(QFileInfo(path(QStringLiteral("a/b"))).isDir());
    m_fx.call("rmdir", {deep});
    QVERIFY(!QFileInfo::exists(deep));
    QCOMPARE(warnings(QStringLiteral("rmdir error: ")), 3);
    // 1 from mkdir, 1 from mkpath and 3 from rmdir. Nothing is left over for the calls on folders
    // that existed already or for the rmdir that succeeded.
    QCOMPARE(warnings(QString()), 5);
}

void tst_RNFileManager::list()
{
    write(QStringLiteral("list/b.txt"), "bb");
    write(QStringLiteral("list/A.txt"), "a");
    write(QStringLiteral("list/.hidden"), "h");
    write(QStringLiteral("list/C/inner"), "i");
    const WexaAnswer a = m_fx.callAndWait("list", {path(QStringLiteral("list"))});
    QCOMPARE(a.args.size(), 1);
    const QVariantList entries = a.args.first().toList();
    QStringList names, types;
    for (const QVariant &e : entries) {
        const QVariantMap m = e.toMap();
        QCOMPARE(m.keys(), QStringList({"atime", "ctime", "mtime", "name", "size", "type"}));
        names << m.value("name").toString();
        types << m.value("type").toString();
    }
    // The order ignores case: by character codes "C" would come before "b.txt". ".hidden" is left
    // out, and so is "inner", since only the folder's own entries are listed.
    QCOMPARE(names, QStringList({"A.txt", "b.txt", "C"}));
    QCOMPARE(types, QStringList({"file", "file", "dir"}));
    QCOMPARE(entries.at(1).toMap().value("size"), QVariant(qint64(2)));
    QCOMPARE(entries.at(1).toMap().value("mtime").toString(),
             QFileInfo(path(QStringLiteral("list/b.txt"))).lastModified().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));

    // A folder that does not exist is answered like an empty one, with an empty list; the caller
    // gets no error to tell the two apart.
    const WexaAnswer missing = m_fx.callAndWait("list", {path(QStringLiteral("nowhere"))});
    QCOMPARE(missing.args, QVariantList{QVariantList()});
}

void tst_RNFileManager::exists()
{
    write(QStringLiteral("here"), "x");
    for (const QString &name : {QStringLiteral("here"), QStringLiteral("gone")}) {
        const bool expected = name == QLatin1String("here");
        // The promise resolves with false for a name that is not there instead of rejecting, and
        // the synchronous form returns the same value directly.
        QCOMPARE(m_fx.callAndWait("exists", {path(name)}).args, QVariantList{expected});
        QCOMPARE(m_fx.call("existsSync", {path(name)}).result, QVariant(expected));
    }
    QCOMPARE(m_fx.callAndWait("exists", {m_dir->path()}).args, QVariantList{true});
}

void tst_RNFileManager::copy_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("overWrite");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QString>("warning");
    QTest::newRow("kept without overwrite") << "new.txt" << false << QByteArray("old") << "copy error: ";
    QTest::newRow("replaced with overwrite") << "new.txt" << true << QByteArray("new") << QString();
    // The target is only replaced by a complete copy.
    QTest::newRow("missing source keeps target") << "missing.txt" << true << QByteArray("old") << "copy error: ";
    QTest::newRow("folder source keeps target") << "folder" << true << QByteArray("old") << "copy error: ";
    QTest::newRow("onto itself") << "target.txt" << true << QByteArray("old") << "copy error: ";
}

void tst_RNFileManager::copy()
{
    QFETCH(QString, from);
    QFETCH(bool, overWrite);
    QFETCH(QByteArray, target);
    QFETCH(QString, warning);
    write(QStringLiteral("new.txt"), "new");
    write(QStringLiteral("target.txt"), "old");
    QVERIFY(QDir().mkpath(path(QStringLiteral("folder"))));
    // The last two arguments are the recursive and the overwrite flag. This test covers the plain
    // copy; copyRecursively() has the other.
    m_fx.call("copy", {path(from), path(QStringLiteral("target.txt")), false, overWrite});
    QCOMPARE(read(QStringLiteral("target.txt")), target);
    // The total is checked before the text, so a second line with another wording would also fail
    // the row. The text then has to name both paths, in the form "copy error: FROM: TO".
    QCOMPARE(warnings(QString()), warning.isEmpty() ? 0 : 1);
    if (!warning.isEmpty())
        QCOMPARE(warnings(warning + path(from) + QStringLiteral(": ") + path(QStringLiteral("target.txt"))), 1);
    // No temporary files are left beside the target.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList({"new.txt", "target.txt"}));

    // A plain copy to a new name.
    m_fx.call("copy", {path(QStringLiteral("new.txt")), path(QStringLiteral("fresh.txt")), false, overWrite});
    QCOMPARE(read(QStringLiteral("fresh.txt")), QByteArray("new"));
}

void tst_RNFileManager::copyWithoutName_data()
{
    QTest::addColumn<bool>("emptySource");
    QTest::addColumn<bool>("recursive");
    QTest::addColumn<bool>("overWrite");
    QTest::newRow("empty target") << false << false << false;
    QTest::newRow("empty target, overwrite") << false << false << true;
    QTest::newRow("empty target, recursive") << false << true << true;
    QTest::newRow("empty source") << true << false << true;
}

void tst_RNFileManager::copyWithoutName()
{
    // An empty target made Qt put its temporary file at the root.
    QFETCH(bool, emptySource);
    QFETCH(bool, recursive);
    QFETCH(bool, overWrite);
    write(QStringLiteral("new.txt"), "new");
    const QString file = path(QStringLiteral("new.txt"));
    const QString from = emptySource ? QString() : file;
    const QString to = emptySource ? path(QStringLiteral("copy.txt")) : QString();
    // Taken before the call so that a stray file at the root shows up as a difference. The
    // comparison relies on nothing else on the machine adding or removing entries of the root
    // folder during the call.
    const QStringList rootBefore = QDir(QStringLiteral("/")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
    m_fx.call("copy", {from, to, recursive, overWrite});
    QCOMPARE(warnings(QStringLiteral("copy error: ") + from + QStringLiteral(": ") + to), 1);
    QCOMPARE(QDir(QStringLiteral("/")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), rootBefore);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("new.txt")});
}

void tst_RNFileManager::copyRecursively()
{
    write(QStringLiteral("tree/a.txt"), "a");
    write(QStringLiteral("tree/sub/b.txt"), "b");
    m_fx.call("copy", {path(QStringLiteral("tree")), path(QStringLiteral("copy")), true, false});
    QCOMPARE(read(QStringLiteral("copy/sub/b.txt")), QByteArray("b"));
    QCOMPARE(warnings(QString()), 0);

    // The source is changed first, so the target's content tells which copy took effect. Without
    // overwrite the old "a" stays and one warning is logged; with it "changed" arrives and the
    // total remains 1.
    write(QStringLiteral("tree/a.txt"), "changed");
    m_fx.call("copy", {path(QStringLiteral("tree")), path(QStringLiteral("copy")), true, false});
    QCOMPARE(warnings(QStringLiteral("copy recursively error: ")), 1);
    QCOMPARE(read(QStringLiteral("copy/a.txt")), QByteArray("a"));
    m_fx.call("copy", {path(QStringLiteral("tree")), path(QStringLiteral("copy")), true, true});
    QCOMPARE(read(QStringLiteral("copy/a.txt")), QByteArray("changed"));
    QCOMPARE(warnings(QString()), 1);
}

// A tree copied in wexa-host run under a file size limit (`ulimit -f`): the
// file past the limit is not copied, the others are, and the one warning
// names the reason of the file that failed, as a single file's copy does.
void tst_RNFileManager::copyTreePastTheFileSizeLimit()
{
    write(QStringLiteral("tree/a.txt"), "a");
    // 262,144 bytes against the limit of 102,400 set below. The test writes the file itself,
    // outside the limited process, and z.txt comes after it by name, to show that one failed file
    // does not end the copying of its folder.
    write(QStringLiteral("tree/sub/large.bin"), randomBytes(256 * 1024));
    write(QStringLiteral("tree/sub/z.txt"), "z");
    const QString from = path(QStringLiteral("tree"));
    const QString to = path(QStringLiteral("copy"));
    QProcess host;
    // prlimit sets the limit and then runs the host, so the limit holds for that process and not
    // for the test. The wait of 90 seconds is longer than the host's own time-out of 60, which
    // lets a hanging run end by itself and still give its output.
    host.start(QStringLiteral("prlimit"), {"--fsize=102400", "--", QStringLiteral(WEXA_HOST_PROGRAM), "--load", "vomod",
                                           "--timeout", "60", QStringLiteral(SERVICES_SCRIPTS "/copy_tree.js"), from, to});
    QVERIFY(host.waitForFinished(90000));
    const QString out = QString::fromUtf8(host.readAllStandardOutput());
    const QString err = QString::fromUtf8(host.readAllStandardError());
    // Writing past the limit raises SIGXFSZ, which ends a process by default. Checking for a
    // normal exit therefore also proves that the host survives the signal and goes on with the
    // error code.
    QVERIFY2(host.exitStatus() == QProcess::NormalExit && host.exitCode() == 0, qPrintable(out + err));
    QCOMPARE(err.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             QStringList{QStringLiteral("W/filemgr: copy recursively error: %1: %2: File too large").arg(from, to)});
    QCOMPARE(read(QStringLiteral("copy/a.txt")), QByteArray("a"));
    QCOMPARE(read(QStringLiteral("copy/sub/z.txt")), QByteArray("z"));
    // Nothing of the large file: neither its name nor a temporary file.
    QCOMPARE(QDir(to + QStringLiteral("/sub")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("z.txt")});
}

void tst_RNFileManager::renameAndRemove()
{
    write(QStringLiteral("one"), "1");
    write(QStringLiteral("two"), "2");
    // The target exists, so the call is refused and both files stay as they were. The system's
    // rename(2) would replace "two" without a word, so this refusal has to come from above it.
    m_fx.call("rename", {path(QStringLiteral("one")), path(QStringLiteral("two"))});
    QCOMPARE(warnings(QStringLiteral("rename error: ")), 1);
    QCOMPARE(read(QStringLiteral("two")), QByteArray("2"));
    m_fx.call("rename", {path(QStringLiteral("one")), path(QStringLiteral("three"))});
    QCOMPARE(read(QStringLiteral("three")), QByteArray("1"));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("one"))));

    m_fx.call("remove", {path(QStringLiteral("three")), false});
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("three"))));
    m_fx.call("remove", {path(QStringLiteral("three")), false});
    QCOMPARE(warnings(QStringLiteral("remove error: ")), 1);

    write(QStringLiteral("tree/sub/x"), "x");
    // Without the recursive flag a folder is refused and left whole, with a second "remove error";
    // the same call with the flag then removes the tree and logs nothing.
    m_fx.call("remove", {path(QStringLiteral("tree")), false}); // a folder is no file
    QCOMPARE(warnings(QStringLiteral("remove error: ")), 2);
    m_fx.call("remove", {path(QStringLiteral("tree")), true});
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("tree"))));
    // 1 refused rename and 2 refused removals; the calls that succeeded add nothing.
    QCOMPARE(warnings(QString()), 3);
}

void tst_RNFileManager::writeAndRead_data()
{
    QTest::addColumn<bool>("sync");
    QTest::newRow("promise") << false;
    QTest::newRow("sync") << true;
}

void tst_RNFileManager::writeAndRead()
{
    QFETCH(bool, sync);
    const QString file = path(QStringLiteral("out.bin"));
    // The length is given because the data holds zero bytes, at which a plain C string would end:
    // 3 bytes, 6 characters of text with its blanks and a last zero make 10. The blank after \xff
    // also ends the escape, which would otherwise take in further hex digits.
    const QByteArray binary("\x00\x01\xff text \x00", 10);
    QCOMPARE(writeFile(file, binary, sync), QString());
    QCOMPARE(read(QStringLiteral("out.bin")), binary);
    // Text is written as UTF-8: 5 characters become 7 bytes. That is shorter than the 10 bytes
    // before it, so a leftover of the old content would show up in the comparison.
    QCOMPARE(writeFile(file, QString::fromUtf8("Grüße"), sync), QString());
    QCOMPARE(read(QStringLiteral("out.bin")), QString::fromUtf8("Grüße").toUtf8());
    // Rewriting keeps the file's permissions.
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    QCOMPARE(writeFile(file, binary, sync), QString());
    // Qt reports the current user's rights in bits of their own beside those of owner, group and
    // others. The mask drops these, as they depend on who runs the test.
    const QFile::Permissions ownerGroupOther(0x7077);
    QCOMPARE(QFile::permissions(file) & ownerGroupOther, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);

    if (sync) {
        QCOMPARE(m_fx.call("readFileSync", {file}).result, QVariant(QVariantMap{{"data", binary}}));
    } else {
        const WexaAnswer a = m_fx.callAndWait("readFile", {file});
        QCOMPARE(a.index, 0);
        QCOMPARE(a.args, QVariantList{binary});
    }
    // Into a folder that does not exist: refused, nothing made.
    const QString lost = path(QStringLiteral("no/such/folder/file.txt"));
    QCOMPARE(writeFile(lost, binary, sync), QStringLiteral("open file error"));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("no"))));
    // The answer stays the same text; the log says which file and why, once.
    QCOMPARE(warnings(QStringLiteral("open file error: %1: No such file or directory").arg(lost)), 1);
}

void tst_RNFileManager::failedWriteKeepsOldContent_data() { writeAndRead_data(); }

void tst_RNFileManager::failedWriteKeepsOldContent()
{
    QFETCH(bool, sync);
    write(QStringLiteral("keep.txt"), "old content");
    // A file size limit makes the write stop short (EFBIG).
    QString error;
    {
        // 64 KiB are written against a limit of 4 KiB. The block ends the limit's life right after
        // the call, because it holds for the whole test process, including whatever the checks and
        // Qt Test itself write.
        const VoTest::FileSizeLimit limit(4096);
        QVERIFY(limit.ok());
        error = writeFile(path(QStringLiteral("keep.txt")), QByteArray(64 * 1024, 'n'), sync);
    }
    QCOMPARE(error, QStringLiteral("write file error"));
    QCOMPARE(read(QStringLiteral("keep.txt")), QByteArray("old content"));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("keep.txt")});
}

void tst_RNFileManager::copyNameEndingInSlash_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("recursive");
    QTest::addColumn<bool>("overWrite");
    QTest::addColumn<QString>("reason"); // after "copy error: FROM: TO"; none: copied
    // A name ending in a slash names a folder, as open(2), cp and the
    // writers take it: no file "newname" is made, victim.txt is kept.
    QTest::newRow("new target") << "src.txt" << "newname/" << false << false << ": Is a directory";
    QTest::newRow("old target, overwrite") << "src.txt" << "victim.txt/" << false << true << ": Is a directory";
    QTest::newRow("file as a folder source") << "src.txt/" << "out.txt" << false << true << ": Not a directory";
    // The empty text here is not the same as the QString() of the last row. An empty reason still
    // expects a warning, one that ends after the target's name; a null one expects the copy to
    // succeed.
    QTest::newRow("recursive, new target") << "src.txt" << "newname/" << true << false << "";
    QTest::newRow("recursive, old target") << "src.txt" << "victim.txt/" << true << true << "";
    QTest::newRow("recursive, file as a folder source") << "src.txt/" << "out.txt" << true << true << "";
    // A folder so named is copied as before.
    QTest::newRow("recursive, folder") << "tree/" << "newname/" << true << false << QString();
}

void tst_RNFileManager::copyNameEndingInSlash()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, recursive);
    QFETCH(bool, overWrite);
    QFETCH(QString, reason);
    write(QStringLiteral("src.txt"), "new");
    write(QStringLiteral("victim.txt"), "old");
    write(QStringLiteral("tree/a.txt"), "a");
    const QStringList before = QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    m_fx.call("copy", {path(from), path(to), recursive, overWrite});
    QCOMPARE(read(QStringLiteral("victim.txt")), QByteArray("old"));
    // isNull(), not isEmpty(): the recursive rows that must fail have an empty reason and would
    // otherwise be taken for copies that succeed.
    if (reason.isNull()) {
        QCOMPARE(read(QStringLiteral("newname/a.txt")), QByteArray("a"));
        QCOMPARE(warnings(QString()), 0);
        return;
    }
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    // All four texts are filled in by a single arg() call, so a percent sign in a path is not
    // taken for a place marker. A recursive row gives "copy recursively error: FROM: TO" with
    // nothing after it.
    const QString line = QStringLiteral("copy%1 error: %2: %3%4")
                             .arg(recursive ? QStringLiteral(" recursively") : QString(), path(from), path(to), reason);
    QCOMPARE(warnings(line), 1);
    QCOMPARE(warnings(QString()), 1);
}


// A write that stops short on a full disk says why: the first write() took
// part of the data, the next one failed with ENOSPC, and Qt's QFile reported
// the part with no error ("Unknown error"). The old files stay whole and no
// new file is left.
void tst_RNFileManager::fullDisk()
{
    const QString folder = path(QStringLiteral("small"));
    // The small file system stays mounted at the folder for as long as this object lives, so it
    // has to outlast everything below that uses the folder. Where it can't be mounted, the test is
    // skipped, not failed.
    const VoTest::SmallDisk disk(folder);
    if (!disk.ok())
        QSKIP("a tmpfs cannot be mounted here (root on Linux mounts one)");
    // 2,097,152 bytes, which must be more than the small disk holds. The copy's source lies
    // outside that disk, so writing it does not run into the shortage.
    const QByteArray large(2 << 20, 'n');
    write(QStringLiteral("large.bin"), large);
    write(QStringLiteral("small/old.txt"), "old");
    const QString full = QStringLiteral("No space left on device");

    // The two forms are spread over the two cases: the synchronous one replaces an old file, the
    // promise one makes a new one. Callers get the same short text for both; the reason is only in
    // the log.
    QCOMPARE(writeFile(path(QStringLiteral("small/old.txt")), large, true), QStringLiteral("write file error"));
    QCOMPARE(writeFile(path(QStringLiteral("small/new.txt")), large, false), QStringLiteral("write file error"));
    QCOMPARE(warnings(QStringLiteral("write file error: %1: %2").arg(path(QStringLiteral("small/old.txt")), full)), 1);
    QCOMPARE(warnings(QStringLiteral("write file error: %1: %2").arg(path(QStringLiteral("small/new.txt")), full)), 1);

    m_fx.call("copy", {path(QStringLiteral("large.bin")), path(QStringLiteral("small/old.txt")), false, true});
    QCOMPARE(warnings(QStringLiteral("copy error: %1: %2: %3")
                          .arg(path(QStringLiteral("large.bin")), path(QStringLiteral("small/old.txt")), full)),
             1);

    WexaTestHttpServer server;
    QVERIFY(server.listenPlain());
    WexaTestHttpServer::Route route;
    route.generatedSize = large.size();
    server.setRoute("/large", route);
    // The collector is in place before the download starts, so that an early event can't be
    // missed. The 7 used below is the task's number, by which its events are found and by which it
    // is removed afterwards.
    const RNTestEvents events(m_fx.kit(), QStringLiteral("trans_events"), WexaTestKit::DefaultTimeout);
    QVERIFY(m_fx.call("download", {7, server.url("/large").toString(), path(QStringLiteral("small/old.txt"))}).ok);
    QVERIFY(events.waitFor(7, QStringLiteral("finished")));
    const QVariantMap finished = events.last(7, QStringLiteral("finished"));
    QCOMPARE(finished.value("error"), QVariant(-3));
    QCOMPARE(finished.value("errorString"), QVariant(QStringLiteral("write file error: ") + full));
    m_fx.call("removeTrans", {7});
    m_fx->drain();

    QCOMPARE(read(QStringLiteral("small/old.txt")), QByteArray("old"));
    // A download whose write failed removes its .pvd file.
    const QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // The whole folder is listed, hidden entries included, after four failed writes: two direct
    // ones, a copy and a download. Any temporary file one of them had left would appear here.
    QCOMPARE(left, QStringList{QStringLiteral("old.txt")});
}

void tst_RNFileManager::writeIntoStream_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("/dev/null") << "null";
    QTest::newRow("a pipe's descriptor") << "pipe";
    QTest::newRow("a log's descriptor") << "log";
    QTest::newRow("a link to a log's descriptor") << "link";
}

// A device, or a descriptor under /proc (what /dev/stdout leads to), is no
// place for a new file: the data goes into the stream or the device, as
// Node writes there. A log behind the descriptor (the standard output sent
// to a file) keeps what it held and stays the same file. It was "Permission
// denied" (/dev/null, root's), "No such file or directory" (the pipe), and
// a new file that replaced the log.
void tst_RNFileManager::writeIntoStream()
{
    QFETCH(QString, kind);
    const QByteArray data("written\n");
    // -1 marks a descriptor that was never opened. The guard runs on every way out, including a
    // failed check, and closes only those that were.
    int fds[2] = {-1, -1};
    const auto closeAll = qScopeGuard([&fds] {
        for (int fd : fds) {
            if (fd >= 0)
                ::close(fd);
        }
    });
    QString target = QStringLiteral("/dev/null");
    const QString log = path(QStringLiteral("run.log"));
    if (kind == QLatin1String("pipe")) {
        QCOMPARE(::pipe2(fds, O_CLOEXEC), 0);
        // This names the writing end as a path. The descriptor is the test's own, and /proc/self
        // leads to it because the module runs in this same process.
        target = QStringLiteral("/proc/self/fd/%1").arg(fds[1]);
    } else if (kind != QLatin1String("null")) {
        write(QStringLiteral("run.log"), "before\n");
        fds[0] = ::open(QFile::encodeName(log).constData(), O_WRONLY | O_CLOEXEC);
        QVERIFY(fds[0] >= 0);
        // "before\n" is 7 bytes. The log is opened without O_APPEND, so its position would be 0;
        // moving it to the end leaves the descriptor where an output that has already written to
        // the file would stand.
        QCOMPARE(::lseek(fds[0], 0, SEEK_END), off_t(7));
        target = QStringLiteral("/proc/self/fd/%1").arg(fds[0]);
        if (kind == QLatin1String("link")) {
            QVERIFY(QFile::link(target, path(QStringLiteral("stdout"))));
            target = path(QStringLiteral("stdout"));
        }
    }
    struct stat before = {};
    // In the "null" row no log was written, so the stat fails there and the second half of the
    // check lets it pass. In the other rows the result is needed, or there would be no inode to
    // compare afterwards.
    QVERIFY(::stat(QFile::encodeName(kind == QLatin1String("pipe") ? target : log).constData(), &before) == 0
            || kind == QLatin1String("null"));
    QCOMPARE(writeFile(target, data, true), QString());
    QCOMPARE(writeFile(target, data, false), QString());
    QCOMPARE(warnings(QString()), 0);
    if (kind == QLatin1String("pipe")) {
        QByteArray got(64, '\0');
        // Both writes have been answered by now, so their 16 bytes are waiting in the pipe and one
        // read into 64 bytes takes them all.
        const ssize_t n = ::read(fds[0], got.data(), size_t(got.size()));
        QCOMPARE(got.left(int(n)), data + data);
    } else if (kind != QLatin1String("null")) {
        QCOMPARE(read(QStringLiteral("run.log")), QByteArray("before\n") + data + data);
        struct stat after;
        QCOMPARE(::stat(QFile::encodeName(log).constData(), &after), 0);
        // The content alone would also be right if a new file had been renamed over the log. The
        // same inode number shows that it is still the file that others may hold open.
        QCOMPARE(after.st_ino, before.st_ino);
        // Nothing new beside it.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("run.log")),
                 QStringList{QStringLiteral("run.log")});
    }
}

void tst_RNFileManager::readMissingFile()
{
    const QString missing = path(QStringLiteral("missing.txt"));
    const WexaAnswer a = m_fx.callAndWait("readFile", {missing});
    QCOMPARE(a.index, 1);
    QCOMPARE(a.args, QVariantList{QStringLiteral("open file error")});
    QCOMPARE(m_fx.call("readFileSync", {missing}).result,
             QVariant(QVariantMap{{"error", QStringLiteral("open file error")}}));
    // One line per failed call, with the path and the reason.
    QCOMPARE(warnings(QStringLiteral("open file error: %1: No such file or directory").arg(missing)), 2);
    // The same count without the path and the reason: the two calls logged no other line about
    // opening a file, such as a shorter repeat.
    QCOMPARE(warnings(QStringLiteral("open file error")), 2);
}

void tst_RNFileManager::readLargeFile_data()
{
    QTest::addColumn<qint64>("size");
    QTest::newRow("2 GiB") << (qint64(2) << 30);
    // 2,147,483,623 is 25 less than 2 GiB and the first size refused, so 2,147,483,622 bytes is
    // the most a file may have to be read.
    QTest::newRow("one byte more than a buffer holds") << qint64(2147483623);
}

// A file that one buffer cannot hold fails at once with the limit in the
// answer; it was read as empty, with success.
void tst_RNFileManager::readLargeFile()
{
    QFETCH(qint64, size);
    const QString large = path(QStringLiteral("large.bin"));
    QFile sparse(large);
    QVERIFY(sparse.open(QIODevice::WriteOnly));
    // Gives the file its length without writing any data, so on a file system with sparse files
    // the test needs no 2 GiB of disk. The answer is the same for both sizes, because it names the
    // limit and not the file's size.
    QVERIFY(::ftruncate(sparse.handle(), size) == 0);
    sparse.close();
    const QString tooLarge = QStringLiteral("file too large: 2147483623 bytes or more");
    QCOMPARE(m_fx.call("readFileSync", {large}).result, QVariant(QVariantMap{{"error", tooLarge}}));
    const WexaAnswer a = m_fx.callAndWait("readFile", {large});
    QCOMPARE(a.index, 1);
    QCOMPARE(a.args, QVariantList{tooLarge});
    QCOMPARE(warnings(QStringLiteral("read file error: %1: %2").arg(large, tooLarge)), 2);
    QCOMPARE(warnings(QString()), 2);
}

void tst_RNFileManager::refusedContent_data()
{
    QTest::addColumn<bool>("sync");
    QTest::addColumn<QVariant>("content");
    const QList<QPair<const char *, QVariant>> values{
        {"invalid", QVariant()},
        {"null pointer", QVariant::fromValue(nullptr)},
        {"map", QVariantMap{{QStringLiteral("a"), 1}}},
        {"list", QVariantList{1, 2}},
        {"date", QDateTime::fromSecsSinceEpoch(0)},
    };
    for (const auto &v : values) {
        QTest::addRow("%s promise", v.first) << false << v.second;
        QTest::addRow("%s sync", v.first) << true << v.second;
    }
}

void tst_RNFileManager::refusedContent()
{
    QFETCH(bool, sync);
    QFETCH(QVariant, content);
    write(QStringLiteral("keep.txt"), "old content");
    const QString file = path(QStringLiteral("keep.txt"));
    QCOMPARE(writeFile(file, content, sync), QStringLiteral("invalid content error"));
    QCOMPARE(read(QStringLiteral("keep.txt")), QByteArray("old content"));
    // Counted before the second write, and the text holds this file's path, so the line about the
    // other file can't be mistaken for it.
    QCOMPARE(warnings(QStringLiteral("invalid content error: %1: a value of type").arg(file)), 1);
    // Refused before anything is opened: no file where there was none.
    const QString fresh = path(QStringLiteral("fresh.txt"));
    QCOMPARE(writeFile(fresh, content, sync), QStringLiteral("invalid content error"));
    QVERIFY(!QFileInfo::exists(fresh));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("keep.txt")});
}

void tst_RNFileManager::numbersAsText_data()
{
    // A number is written as String(number) gives it, whichever kind the
    // value reached the module as.
    QTest::addColumn<bool>("sync");
    QTest::addColumn<QVariant>("number");
    QTest::addColumn<QByteArray>("text");
    // The expected texts follow JavaScript's rules. Exponents begin at 1e21 and below 1e-6, so
    // 1e20 is written out in full and 1e-7 is not. The digits are the shortest that identify the
    // double, filled up with zeros: 2^60 is 1152921504606846976, but its text ends in 847000.
    // Whole numbers that arrive as qlonglong follow the same rule, and minus zero loses its sign.
    const QList<std::tuple<const char *, QVariant, QByteArray>> values{
        {"NaN", qQNaN(), "NaN"},
        {"Infinity", qInf(), "Infinity"},
        {"-Infinity", -qInf(), "-Infinity"},
        {"1e21", 1e21, "1e+21"},
        {"0.1 + 0.2", 0.1 + 0.2, "0.30000000000000004"},
        {"-0", -0.0, "0"},
        {"1e-7", 1e-7, "1e-7"},
        {"-1.5e-7", -1.5e-7, "-1.5e-7"},
        {"1e-6", 1e-6, "0.000001"},
        {"123 (int)", 123, "123"},
        {"123 (double)", 123.0, "123"},
        {"-2147483648 (int)", std::numeric_limits<int>::min(), "-2147483648"},
        {"1e20", 1e20, "100000000000000000000"},
        {"123456789012345680000", 123456789012345680000.0, "123456789012345680000"},
        {"2^53 (qlonglong)", 9007199254740992LL, "9007199254740992"},
        {"2^60 (qlonglong)", 1152921504606846976LL, "1152921504606847000"},
        {"-2^63 (qlonglong)", std::numeric_limits<qlonglong>::min(), "-9223372036854776000"},
        {"1.5", 1.5, "1.5"},
        {"-123.456", -123.456, "-123.456"},
        {"1/3", 1.0 / 3, "0.3333333333333333"},
        {"smallest double", 5e-324, "5e-324"},
        {"largest double", std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {"true", true, "true"},
    };
    for (const auto &v : values) {
        QTest::addRow("%s promise", std::get<0>(v)) << false << std::get<1>(v) << std::get<2>(v);
        QTest::addRow("%s sync", std::get<0>(v)) << true << std::get<1>(v) << std::get<2>(v);
    }
}

void tst_RNFileManager::numbersAsText()
{
    QFETCH(bool, sync);
    QFETCH(QVariant, number);
    QFETCH(QByteArray, text);
    // The file holds 11 bytes beforehand, more than "NaN" or "1.5", so a write that did not cut
    // the file to its new length would fail the row.
    write(QStringLiteral("number.txt"), "old content");
    QCOMPARE(writeFile(path(QStringLiteral("number.txt")), number, sync), QString());
    QCOMPARE(read(QStringLiteral("number.txt")), text);
}

void tst_RNFileManager::numberTextAsTheScriptEngineWritesIt()
{
    // Doubles of every exponent and of few and many digits: the text is
    // the script engine's own String(x).
    QRandomGenerator generator(61);
    // Chosen by hand for the places where the form changes: 1e21 and the largest value below it,
    // 1e-6 and values just under it, the smallest and the largest double. The generator above has
    // a fixed seed, so a run that fails can be repeated with the same numbers.
    QList<double> values{0.1, 1e21, 1e-7, 1e-6, 9.5e-7, 999999999999999900000.0, 5e-324, 2.2250738585072014e-308,
                         std::numeric_limits<double>::max(), 4.35, 0.000001234, 123e-20, 1.5e300};
    // Each round adds two values. Random bits read as a double reach every exponent, but nearly
    // always with many digits. The second is a whole number below a million divided by a power of
    // ten from -8 to 21: 123456 with a drawn 10 gives 123456 / 100, or 1234.56.
    for (int i = 0; i < 100000; ++i) {
        quint64 bits = generator.generate64();
        double x;
        std::memcpy(&x, &bits, sizeof x);
        values.append(x);
        // Short decimals, the common case.
        values.append(double(generator.bounded(1000000)) / std::pow(10.0, generator.bounded(30) - 8));
    }
    int compared = 0;
    for (const double x : qAsConst(values)) {
        // Some of the random bit patterns are NaN. It has its own row in numbersAsText(), and
        // infinities are compared here like other values.
        if (std::isnan(x))
            continue;
        const QByteArray mine = RNFileManagerPrivate::numberText(x);
        const QString engine = QJSValue(x).toString();
        if (mine != engine.toLatin1()) {
            // 17 significant digits identify any double, so the number in the message can be
            // pasted into the table above to repeat the case.
            const QString what = QStringLiteral("%1: %2, the engine %3").arg(x, 0, 'g', 17);
            QFAIL(qPrintable(what.arg(QLatin1String(mine), engine)));
        }
        ++compared;
    }
    // The lists hold a little over 200,000 values, and only the rare NaN is skipped. The bound
    // guards against the loop passing because it compared next to nothing.
    QVERIFY(compared > 150000);
}

void tst_RNFileManager::contentFromScript_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("said");
    // What the file holds afterwards; it held "old" before.
    QTest::addColumn<QByteArray>("content");
    const QString refused = QStringLiteral("invalid content error");
    const QByteArray old("old");
    // The second text is the name the script uses for the case, and it is also the file's name
    // before the ".sync" or ".promise" ending. A new row needs the same name in the script and in
    // the list in contentFromScript().
    QTest::newRow("text") << "text" << "ok" << QByteArray("h\xc3\xa9llo");
    QTest::newRow("empty text") << "empty-text" << "ok" << QByteArray();
    QTest::newRow("integer") << "integer" << "ok" << QByteArray("42");
    QTest::newRow("fraction") << "fraction" << "ok" << QByteArray("1.5");
    QTest::newRow("boolean") << "boolean" << "ok" << QByteArray("true");
    QTest::newRow("typed array") << "typed-array" << "ok" << QByteArray("\x00\x01\xff", 3);
    QTest::newRow("array buffer") << "array-buffer" << "ok" << QByteArray("hi");
    // The array's four bytes are written as they are, not as the text of a number. The length is
    // given because the data starts with zero bytes.
    QTest::newRow("float array") << "float-array" << "ok" << QByteArray("\x00\x00\x80\x3f", 4);
    QTest::newRow("object") << "object" << refused << old;
    QTest::newRow("empty object") << "empty-object" << refused << old;
    QTest::newRow("array") << "array" << refused << old;
    QTest::newRow("empty array") << "empty-array" << refused << old;
    QTest::newRow("null") << "null" << refused << old;
    QTest::newRow("undefined") << "undefined" << refused << old;
    QTest::newRow("date") << "date" << refused << old;
    // The host refuses a function before the module sees the call.
    QTest::newRow("function") << "function" << "TypeError" << old;
    // Numbers as String(number) writes them.
    QTest::newRow("NaN") << "nan" << "ok" << QByteArray("NaN");
    QTest::newRow("Infinity") << "infinity" << "ok" << QByteArray("Infinity");
    QTest::newRow("-Infinity") << "minus-infinity" << "ok" << QByteArray("-Infinity");
    QTest::newRow("1e21") << "1e21" << "ok" << QByteArray("1e+21");
    QTest::newRow("0.1 + 0.2") << "sum" << "ok" << QByteArray("0.30000000000000004");
    QTest::newRow("-0") << "minus-zero" << "ok" << QByteArray("0");
    QTest::newRow("1e-7") << "1e-7" << "ok" << QByteArray("1e-7");
    QTest::newRow("123") << "123" << "ok" << QByteArray("123");
    QTest::newRow("2 ** 60") << "2-60" << "ok" << QByteArray("1152921504606847000");
    QTest::newRow("-(2 ** 31)") << "minus-2-31" << "ok" << QByteArray("-2147483648");
}

void tst_RNFileManager::contentFromScript()
{
    QFETCH(QString, name);
    QFETCH(QString, said);
    QFETCH(QByteArray, content);
    // Only the first row to come here runs the host; the others use what it left. If that run
    // fails before its output is stored, the list stays empty and later rows fail at their lookup
    // instead of starting the host again.
    if (!m_scriptDir) {
        m_scriptDir.reset(new QTemporaryDir);
        QVERIFY(m_scriptDir->isValid());
        // Every file the script writes exists with an old content first.
        const QStringList names{"text", "empty-text", "integer", "fraction", "boolean", "typed-array",
                                "array-buffer", "float-array", "object", "empty-object", "array",
                                "empty-array", "null", "undefined", "date", "function", "nan", "infinity",
                                "minus-infinity", "1e21", "sum", "minus-zero", "1e-7", "123", "2-60",
                                "minus-2-31"};
        // 26 names in two forms make 52 files. The old content lets a refused write be told from
        // one that emptied the file, and an empty text really written from one that did nothing.
        for (const QString &n : names) {
            for (const char *form : {".sync", ".promise"}) {
                QFile f(m_scriptDir->filePath(n + QLatin1String(form)));
                QVERIFY(f.open(QIODevice::WriteOnly) && f.write("old") == 3);
            }
        }
        QProcess host;
        host.start(QStringLiteral(WEXA_HOST_PROGRAM), {"--load", "vomod", "--timeout", "60",
                                                       QStringLiteral(SERVICES_SCRIPTS "/write_content.js"),
                                                       m_scriptDir->path()});
        QVERIFY(host.waitForFinished(90000));
        const QString out = QString::fromUtf8(host.readAllStandardOutput());
        const QString err = QString::fromUtf8(host.readAllStandardError());
        QVERIFY2(host.exitStatus() == QProcess::NormalExit && host.exitCode() == 0, qPrintable(out + err));
        m_scriptSaid = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // One line for each name and form, 52 in all. The count catches a script that stopped
        // early or a name that exists on one side only, before single rows are looked up.
        QCOMPARE(m_scriptSaid.size(), names.size() * 2);
    }
    // The line must match as a whole, as in "text sync: ok", because QStringList::contains
    // compares entire entries. The file is then read too, so a script that says "ok" without the
    // right bytes on the disk still fails.
    for (const char *form : {"sync", "promise"}) {
        QVERIFY2(m_scriptSaid.contains(QStringLiteral("%1 %2: %3").arg(name, QLatin1String(form), said)),
                 qPrintable(m_scriptSaid.join(QLatin1Char('\n'))));
        QFile f(m_scriptDir->filePath(name + QLatin1Char('.') + QLatin1String(form)));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), content);
    }
}

void tst_RNFileManager::mimeTypes()
{
    write(QStringLiteral("notes.txt"), "plain words\n");
    // The name has no suffix, so only the content can tell the type; its bytes are not text, and
    // the general binary type is expected.
    write(QStringLiteral("blob"), QByteArray("\x00\x01\x02\x03\xfe\xff", 6));
    QCOMPARE(m_fx.module()->mimeTypeOfPath(path(QStringLiteral("notes.txt"))), QStringLiteral("text/plain"));
    QCOMPARE(m_fx.module()->mimeTypeOfPath(path(QStringLiteral("blob"))), QStringLiteral("application/octet-stream"));
}

void tst_RNFileManager::notRegularFiles_data()
{
    QTest::addColumn<Entry>("kind");
    QTest::newRow("FIFO nobody writes") << Entry::Fifo;
    QTest::newRow("/dev/zero") << Entry::DevZero;
    QTest::newRow("folder") << Entry::Folder;
    QTest::newRow("socket") << Entry::Socket;
    QTest::newRow("link to a FIFO") << Entry::LinkToFifo;
    QTest::newRow("regular file") << Entry::Regular;
}

void tst_RNFileManager::notRegularFiles()
{
    // Every call that reads a file answers at once: anything but a regular
    // file fails as the call fails, with "not a regular file" in the log.
    QFETCH(Entry, kind);
    QString source = path(QStringLiteral("entry"));
    int socketFd = -1;
    const auto closeSocket = qScopeGuard([&socketFd] {
        if (socketFd >= 0)
            ::close(socketFd);
    });
    QVERIFY(makeEntry(kind, &source, &socketFd));
    const bool regular = kind == Entry::Regular;
    const QByteArray content("content");
    // Computed here from the content because the tool behind md5sum() would itself be stuck on a
    // pipe that nobody writes or a device that never ends.
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());
    WexaTestHttpServer server;
    QVERIFY(server.listenPlain());
    server.setRoute("/up", WexaTestHttpServer::Route());
    const RNTestEvents events(m_fx.kit(), QStringLiteral("trans_events"), WexaTestKit::DefaultTimeout);
    // Opening a FIFO to read waits for a writer, and /dev/zero has no end, so a call that took
    // either for a file would hang instead of failing. The bound is in place before the first call
    // that reads.
    const RNHangBound bound(QTest::currentDataTag(), 120);

    QCOMPARE(m_fx.call("readFileSync", {source}).result,
             QVariant(regular ? QVariantMap{{"data", content}} : QVariantMap{{"error", "open file error"}}));
    const WexaAnswer promised = m_fx.callAndWait("readFile", {source});
    QCOMPARE(promised.index, regular ? 0 : 1);
    QCOMPARE(promised.args, QVariantList{regular ? QVariant(content) : QVariant("open file error")});
    QCOMPARE(m_fx.callAndWait("md5", {source}).args, QVariantList{regular ? digest : QString()});
    const QVariantMap info = m_fx.callAndWait("info", {source, 65535}).args.value(0).toMap();
    QCOMPARE(info.value("md5"), QVariant(regular ? digest : QString()));
    QCOMPARE(info.value("exists"), QVariant(true));
    // The size is reported even for entries that can't be read, as the file system gives it. It is
    // asked for here because it differs by kind.
    QCOMPARE(info.value("size"), QVariant(qint64(QFileInfo(source).size())));

    // A new target, and an old one that only a whole copy replaces.
    const QString fresh = path(QStringLiteral("fresh"));
    // With an old content in place, a copy that opened or cleared its target before looking at the
    // source would be noticed.
    write(QStringLiteral("kept"), "old");
    m_fx.call("copy", {source, fresh, false, false});
    m_fx.call("copy", {source, path(QStringLiteral("kept")), false, true});
    QCOMPARE(read(QStringLiteral("fresh")), regular ? content : QByteArray("<missing>"));
    QCOMPARE(read(QStringLiteral("kept")), regular ? content : QByteArray("old"));

    QVERIFY(m_fx.call("upload", {1, server.url("/up").toString(), source}).ok);
    QVERIFY(events.waitFor(1, regular ? QStringLiteral("finished") : QStringLiteral("error")));
    m_fx->drain();
    if (regular) {
        QCOMPARE(events.last(1, QStringLiteral("finished")).value("error"), QVariant(0));
        QCOMPARE(server.requests().value(0).body, content);
        QCOMPARE(warnings(QString()), 0);
        return;
    }
    // The whole list of events is compared, so the upload must end with this single event and
    // nothing before it. The server then confirms that no request was sent.
    QCOMPARE(events.of(1), (QList<QVariantMap>{{{"event", "error"}, {"taskId", 1}, {"error", -1}}}));
    QVERIFY(server.requests().isEmpty());
    // No temporary file of the copies is left.
    QVERIFY(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("fresh")).isEmpty());
    // The dot matters: "kept" itself must be there, and only names that go on after it, as a
    // temporary file's would, count as left over.
    QVERIFY(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("kept.")).isEmpty());

    // Named once per call: read twice, the digest twice (md5, info), copied
    // twice, uploaded once.
    const QString refused = QStringLiteral(": not a regular file");
    QCOMPARE(warnings(QStringLiteral("open file error: ") + source + refused), 2);
    QCOMPARE(warnings(QStringLiteral("md5 error: ") + source + refused), 2);
    QCOMPARE(warnings(QStringLiteral("copy error: %1: %2%3").arg(source, fresh, refused)), 1);
    QCOMPARE(warnings(QStringLiteral("copy error: %1: %2%3").arg(source, path(QStringLiteral("kept")), refused)), 1);
    // 2 reads, 2 digests and 2 copies make 6. The upload's line is not among them, since it is
    // logged under "transtask" and counted separately below.
    QCOMPARE(warnings(QString()), 6);
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("transtask"), QStringLiteral("open file error: ") + source + refused),
             1);
    // A recursive copy refuses what is neither a file, a folder nor a link
    // (a link it copies as a link).
    m_fx.call("copy", {source, path(QStringLiteral("tree")), true, true});
    // A pipe, a device and a socket are refused with one warning each. The link passes although
    // what it leads to would be refused, because it is copied without being followed. The regular
    // row returned earlier.
    const bool copiesAsItIs = kind == Entry::Folder || kind == Entry::LinkToFifo;
    QCOMPARE(warnings(QStringLiteral("copy recursively error: ")), copiesAsItIs ? 0 : 1);
}

void tst_RNFileManager::notRegularFilesFromScript()
{
    // A script that tried every reading call on files that are no files
    // still ends its run with wexa.exit(0), long before the host's time-out.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // One descriptor is enough because the list below holds a single socket; a second one would
    // overwrite it, and the first would never be closed.
    int socketFd = -1;
    const auto closeSocket = qScopeGuard([&socketFd] {
        if (socketFd >= 0)
            ::close(socketFd);
    });
    QStringList paths;
    const QList<QPair<Entry, const char *>> entries{{Entry::Fifo, "fifo"},
                                                    {Entry::DevZero, "zero"},
                                                    {Entry::Folder, "folder"},
                                                    {Entry::Socket, "socket"},
                                                    {Entry::LinkToFifo, "link"}};
    for (const auto &entry : entries) {
        // makeEntry() may change p, as it does for /dev/zero, so the path is stored only after the
        // call. The script gets these paths, and the expected lines are built from them.
        QString p = dir.filePath(QLatin1String(entry.second));
        QVERIFY(makeEntry(entry.first, &p, &socketFd));
        paths << p;
    }
    QProcess host;
    // The script's arguments are an output path, which is not created here, and then the five
    // entries. The wait of 180 seconds is longer than the host's time-out of 120, so a hanging run
    // ends with the host's own exit code and output.
    host.start(QStringLiteral(WEXA_HOST_PROGRAM),
               QStringList{"--load", "vomod", "--timeout", "120", QStringLiteral(SERVICES_SCRIPTS "/not_regular.js"),
                           dir.filePath(QStringLiteral("out"))}
                   + paths);
    QVERIFY(host.waitForFinished(180000));
    const QString out = QString::fromUtf8(host.readAllStandardOutput());
    const QString err = QString::fromUtf8(host.readAllStandardError());
    QVERIFY2(host.exitStatus() == QProcess::NormalExit && host.exitCode() == 0, qPrintable(out + err));
    // Six lines for each of the five paths, 30 in all, in the order in which the script tries the
    // calls. The lists are compared whole, so a changed order fails as well as a changed answer.
    QStringList expected;
    for (const QString &p : qAsConst(paths)) {
        expected << p + QStringLiteral(": readFileSync: open file error") << p + QStringLiteral(": readFile: open file error")
                 << p + QStringLiteral(": md5: \"\"") << p + QStringLiteral(": info md5: \"\"")
                 << p + QStringLiteral(": upload: error -1") << p + QStringLiteral(": copied: false");
    }
    QCOMPARE(out.split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected);
}

// Writes the main function that runs the class. The class is declared in a source file, not a
// header, so the code moc generates for it has to be included after it, or its meta-object would
// be undefined at link time.
QTEST_MAIN(tst_RNFileManager)
#include "tst_rnfilemanager.moc"
