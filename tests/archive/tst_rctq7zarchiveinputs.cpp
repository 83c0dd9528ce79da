// The archive object on archives as they come from elsewhere: cut off or
// damaged on the way, named in another code page, with odd item names, or
// no regular file at all.

#include "archivetestutil.h"

#include <rctq7zarchive.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <atomic>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace ArchiveTest;

Q_DECLARE_METATYPE(ArchiveTest::TarEntry)

namespace {

QStringList g_messages;

void collectMessages(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_messages << message;
}

// Reads a file by the bytes of its name, which need not be UTF-8.
QByteArray readRaw(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QByteArray("<missing>");
    QByteArray data;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof(buffer))) > 0)
        data.append(buffer, int(got));
    ::close(fd);
    return data;
}

// The offset of the n-th (0-based) record of a zip that starts with the
// signature; -1 when there is none.
int zipRecord(const QByteArray &zip, const char *signature, int n)
{
    int at = -1;
    for (int i = 0; i <= n; ++i) {
        at = zip.indexOf(QByteArray(signature, 4), at + 1);
        if (at < 0)
            return -1;
    }
    return at;
}

bool isFolderRaw(const QByteArray &path)
{
    struct stat info;
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

class tst_RCTQ7zArchiveInputs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void damaged_data();
    void damaged();
    void foreignCodePage();
    void oddNames();
    void quietByDefault();
    void conflictingHeaders_data();
    void conflictingHeaders();
    void notRegularFile_data();
    void notRegularFile();
    void tooLongPaths_data();
    void tooLongPaths();

private:
    QString path(const QString &name) const { return m_work->filePath(name); }

    QTemporaryDir m_dir;
    QString m_source;
    QScopedPointer<QTemporaryDir> m_work;
};

void tst_RCTQ7zArchiveInputs::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Nine files of 1 500 bytes that do not compress, so that a cut at a
    // given share of the archive falls inside the items.
    m_source = m_dir.filePath("src");
    QVERIFY(QDir().mkpath(m_source));
    QRandomGenerator random(17);
    for (int i = 1; i <= 9; ++i) {
        QByteArray data(1500, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32 *>(data.data()), data.size() / 4);
        QVERIFY(writeFile(m_source + QStringLiteral("/f%1.bin").arg(i), data));
    }
}

void tst_RCTQ7zArchiveInputs::init()
{
    m_work.reset(new QTemporaryDir(m_dir.filePath("work-XXXXXX")));
    QVERIFY(m_work->isValid());
}

void tst_RCTQ7zArchiveInputs::damaged_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("toolArgs"); // "tar" first: made with tar
    QTest::addColumn<int>("cut"); // bytes kept; 0: whole
    QTest::addColumn<int>("flip"); // offset of a byte to change; -1: none
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("error");

    const QStringList tar{"tar", "cf"};
    const QStringList zip{"-tzip", "-mx=0"};
    const QStringList sevenZip{"-t7z", "-mx=1"};
    QTest::newRow("tar cut") << "t.tar" << tar << 7000 << -1 << true << "Unexpected end of archive";
    QTest::newRow("zip cut") << "t.zip" << zip << 9000 << -1 << true
                             << "extract item error: CRC failed; Unexpected end of archive";
    QTest::newRow("7z cut") << "t.7z" << sevenZip << 9000 << -1 << false << "Unexpected end of archive";
    QTest::newRow("tar.gz cut") << "t.tar.gz" << QStringList{"tar", "czf"} << 9000 << -1 << true
                                << "extract item error: Unexpected end of data";
    QTest::newRow("zip bad data") << "t.zip" << zip << 0 << 3000 << true << "extract item error: CRC failed";
    QTest::newRow("7z bad data") << "t.7z" << sevenZip << 0 << 3000 << true << "extract item error: CRC failed";
}

// A damaged archive fails the run with a text naming the damage, as the
// 7-Zip tool fails; the files written whole up to the damage stay, as the
// tool's do (the tool goes on past a damaged item, the run ends there). Of
// the damaged item, which the tool writes as far as it got, nothing stays.
void tst_RCTQ7zArchiveInputs::damaged()
{
    QFETCH(QString, name);
    QFETCH(QStringList, toolArgs);
    QFETCH(int, cut);
    QFETCH(int, flip);
    QFETCH(bool, opens);
    QFETCH(QString, error);

    const QString archive = path(name);
    if (toolArgs.first() == QLatin1String("tar"))
        QVERIFY(run("tar", {toolArgs.at(1), archive, "-C", m_source, "."}));
    else
        QVERIFY(run(sevenZip(), QStringList{"a", "-bd"} + toolArgs + QStringList{archive, "."}, m_source));
    QByteArray data = readFile(archive);
    QVERIFY(cut < data.size() && flip < data.size());
    if (cut > 0)
        data.truncate(cut);
    if (flip >= 0)
        data[flip] = char(data.at(flip) ^ 0x55);
    QVERIFY(writeFile(archive, data));
    // The tool fails on it too; its tree is what we expect to stay.
    QVERIFY(!referenceExtract(archive, path("ref")));

    RCTQ7zArchive object(archive);
    QCOMPARE(object.open(), opens);
    if (!opens) {
        QCOMPARE(object.lastError(), error);
        return;
    }
    QVERIFY(!object.extract(path("out"), true));
    QCOMPARE(object.lastError(), error);
    const QStringList ours = listTree(path("out"));
    const QStringList tools = listTree(path("ref"));
    for (const QString &entry : ours) {
        QVERIFY2(tools.contains(entry), qPrintable(entry));
        if (!entry.endsWith(QLatin1Char('/')))
            QCOMPARE(readFile(path("out/") + entry), readFile(m_source + '/' + entry));
    }
    // The damage is at the end: nothing is left out but the damaged item.
    if (cut > 0)
        QVERIFY2(tools.size() - ours.size() == (error.startsWith(QLatin1String("extract item error")) ? 1 : 0),
                 qPrintable(tools.join(' ') + " / " + ours.join(' ')));
}

// Names written in another code page (GBK here, as zips made on a Chinese
// Windows are) come out as the bytes the archive holds, as the tool writes
// them; a long one fits the file-name limit as it did on the system that
// made the archive.
void tst_RCTQ7zArchiveInputs::foreignCodePage()
{
    const QString script = QStringLiteral(
        "import sys, zipfile\n"
        "class Raw(zipfile.ZipInfo):\n"
        "    def _encodeFilenameFlags(self):\n"
        "        return self.filename.encode('latin-1'), self.flag_bits\n"
        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
        "    for name in ['\u8bfe\u7a0b\u8d44\u6599/\u7b2c\u4e00\u7ae0.txt', '\u957f' * 120 + '.txt', 'plain.txt']:\n"
        "        z.writestr(Raw(name.encode('gbk').decode('latin-1')), name.encode('utf-8'))\n");
    const QString archive = path("gbk.zip");
    QVERIFY(run("python3", {"-c", script, archive}));
    QVERIFY(referenceExtract(archive, path("ref")));

    RCTQ7zArchive object(archive);
    QVERIFY(object.open());
    QVERIFY2(object.extract(path("out"), true), qPrintable(object.lastError()));

    const QList<QByteArray> names{
        QByteArray::fromHex("bfceb3ccd7cac1cf") + "/" + QByteArray::fromHex("b5dad2bbd5c2") + ".txt",
        QByteArray::fromHex("b3a4").repeated(120) + ".txt",
        "plain.txt",
    };
    const QByteArray out = QFile::encodeName(path("out")) + '/';
    const QByteArray ref = QFile::encodeName(path("ref")) + '/';
    for (const QByteArray &name : names) {
        QCOMPARE(readRaw(out + name), readRaw(ref + name));
        QVERIFY2(readRaw(out + name) != "<missing>", name.toHex().constData());
    }
    QVERIFY(isFolderRaw(out + QByteArray::fromHex("bfceb3ccd7cac1cf")));
    QCOMPARE(listTree(path("out")).size(), listTree(path("ref")).size());
    // QTemporaryDir cannot remove names that are not UTF-8.
    QVERIFY(run("rm", {"-rf", path("out"), path("ref")}));
}

// Backslashes are plain characters on this system: a name starting with one
// is a root to the system that wrote it and is skipped; the others are
// single names and leave no folder of their own behind.
void tst_RCTQ7zArchiveInputs::oddNames()
{
    QList<TarEntry> entries;
    for (const char *name : {"\\/x", "a\\..\\..\\moo", "b\\c.txt", "d\\/e.txt", "ok.txt"})
        entries << TarEntry{QString::fromLatin1(name), QByteArray(name), '0', QString()};
    QVERIFY(writeFile(path("odd.tar"), tarArchive(entries)));

    RCTQ7zArchive object(path("odd.tar"));
    QVERIFY(object.open());
    QTest::ignoreMessage(QtWarningMsg, "item outside the target folder skipped: \\/x");
    QVERIFY2(object.extract(path("out"), true), qPrintable(object.lastError()));
    QCOMPARE(listTree(path("out")),
             (QStringList{"a\\..\\..\\moo", "b\\c.txt", "d\\/", "d\\/e.txt", "ok.txt"}));
    QCOMPARE(readFile(path("out/a\\..\\..\\moo")), QByteArray("a\\..\\..\\moo"));
    QCOMPARE(readFile(path("out/d\\/e.txt")), QByteArray("d\\/e.txt"));
    QVERIFY(!QFile::exists(path("moo")));
}

// The library writes nothing to the log on a clean run: its pass line is in
// a category that is off unless asked for.
void tst_RCTQ7zArchiveInputs::quietByDefault()
{
    const QString archive = path("t.zip");
    QVERIFY(run(sevenZip(), {"a", "-bd", "-tzip", archive, "."}, m_source));
    RCTQ7zArchive object(archive);
    QVERIFY(object.open());
    g_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectMessages);
    const bool extracted = object.extract(path("out"), true);
    qInstallMessageHandler(previous);
    QVERIFY(extracted);
    QCOMPARE(g_messages, QStringList());
}

void tst_RCTQ7zArchiveInputs::conflictingHeaders_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("overWrite");
    QTest::addColumn<QString>("error");
    // The second entry of the central directory named as the first one
    // (one byte changed; data and checksums intact): two items, one name.
    QTest::newRow("renamed in the directory") << "central name" << true << "duplicate item: f1.bin";
    QTest::newRow("renamed, not overwriting") << "central name" << false << "duplicate item: f1.bin";
    // The second entry's local header disagrees with the central directory
    // on its flags, which the codec reports for the item.
    QTest::newRow("local flags differ") << "local flags" << true << "extract item error: Headers error";
}

// A zip whose headers disagree on an item is damaged, whatever the codec
// makes of it: the run fails instead of writing one name twice (the second
// item's data under the first one's name, the renamed file never written).
void tst_RCTQ7zArchiveInputs::conflictingHeaders()
{
    QFETCH(QString, change);
    QFETCH(bool, overWrite);
    QFETCH(QString, error);
    const QString archive = path("t.zip");
    QVERIFY(run(sevenZip(), {"a", "-bd", "-tzip", "-mx=0", archive, "f1.bin", "f2.bin", "f3.bin"}, m_source));
    QByteArray data = readFile(archive);
    if (change == QLatin1String("central name")) {
        const int first = zipRecord(data, "PK\x01\x02", 0);
        const int second = zipRecord(data, "PK\x01\x02", 1);
        QVERIFY(first > 0 && second > first);
        QCOMPARE(data.mid(first + 46, 6), QByteArray("f1.bin"));
        QCOMPARE(data.mid(second + 46, 6), QByteArray("f2.bin"));
        data[second + 47] = '1';
    } else {
        const int local = zipRecord(data, "PK\x03\x04", 1);
        QVERIFY(local > 0);
        data[local + 6] = char(data.at(local + 6) ^ 0x01);
    }
    QVERIFY(writeFile(archive, data));

    RCTQ7zArchive object(archive);
    QVERIFY(object.open());
    QVERIFY(!object.extract(path("out"), overWrite));
    QCOMPARE(object.lastError(), error);
    // Whatever was written holds its own item's data.
    const QByteArray first = readFile(path("out/f1.bin"));
    QVERIFY(first.isEmpty() || first == readFile(m_source + "/f1.bin"));
}

void tst_RCTQ7zArchiveInputs::notRegularFile_data()
{
    QTest::addColumn<QString>("kind"); // what the archive's name leads to
    QTest::newRow("named pipe") << "pipe";
    QTest::newRow("link to a named pipe") << "link to pipe";
    QTest::newRow("endless device") << "/dev/zero";
    QTest::newRow("folder") << "folder";
}

// An archive's name that leads to anything but a regular file fails the
// open at once, "not a regular file": a named pipe nobody writes would hold
// the thread in its open, and /dev/zero in its reads, for good.
void tst_RCTQ7zArchiveInputs::notRegularFile()
{
    QFETCH(QString, kind);
    QString name = path("a.zip");
    const QByteArray pipe = QFile::encodeName(path("pipe.zip"));
    if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(name));
    else if (kind.startsWith(QLatin1Char('/')))
        name = kind;
    else
        QCOMPARE(::mkfifo(pipe.constData(), 0600), 0);
    if (kind == QLatin1String("pipe"))
        name = QFile::decodeName(pipe);
    else if (kind == QLatin1String("link to pipe"))
        QVERIFY(QFile::link(QFile::decodeName(pipe), name));

    RCTQ7zArchive object(name);
    // On a thread of its own: an open that waits fails the test instead of
    // hanging it, and is let go by a writer.
    std::atomic<bool> done{false};
    bool result = true;
    std::thread opening([&] {
        result = object.open();
        done = true;
    });
    const bool ended = QTest::qWaitFor([&done] { return done.load(); }, 60000);
    if (!ended && kind.contains(QLatin1String("pipe"))) {
        const int writer = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ::close(writer);
    }
    opening.join();
    QVERIFY2(ended, "the open waited");
    QVERIFY(!result);
    QCOMPARE(object.lastError(), QString("not a regular file"));
    QTest::ignoreMessage(QtWarningMsg, qPrintable("archive not open: " + name));
    QVERIFY(!object.extract(path("out"), true));
    QVERIFY(!QFile::exists(path("out")));
}

void tst_RCTQ7zArchiveInputs::tooLongPaths_data()
{
    QTest::addColumn<QList<TarEntry>>("entries"); // "after.txt" follows them
    QTest::addColumn<QString>("error"); // the run's; empty: it succeeds
    QTest::addColumn<QStringList>("tree"); // what is extracted
    const QString tooLong = QStringLiteral("File name too long");
    const QString deep = QStringLiteral("a/").repeated(50000);
    const QString longName = QString(250, QLatin1Char('n'));
    QTest::newRow("folder 50 000 deep") << QList<TarEntry>{{deep, {}, '5', {}}} << tooLong
                                         << QStringList{"after.txt"};
    QTest::newRow("file 300 000 deep") << QList<TarEntry>{{QStringLiteral("a/").repeated(300000) + "f.txt", "f"}}
                                        << tooLong << QStringList{"after.txt"};
    QTest::newRow("long names, 20 deep") << QList<TarEntry>{{(longName + '/').repeated(20) + "f.txt", "f"}}
                                          << tooLong << QStringList{"after.txt"};
    QTest::newRow("name longer than the system takes") << QList<TarEntry>{{QString(300, 'n'), "f"}} << tooLong
                                                       << QStringList{"after.txt"};
    QTest::newRow("folder name longer than the system takes")
        << QList<TarEntry>{{QString(300, 'd') + "/f.txt", "f"}} << tooLong << QStringList{"after.txt"};
    // A hard link names the file it is a second name of: no such item was
    // extracted, and the run ends there.
    QTest::newRow("hard link 50 000 deep")
        << QList<TarEntry>{{"f.txt", "f"}, {"h.txt", {}, '1', deep + "f.txt"}}
        << "extract item error: Hard link target not in the archive: " + deep.left(200) + "..."
        << QStringList{"f.txt"};
}

// An item whose path is longer than the system allows fails with "File
// name too long" and the run goes on, ending false (as the 7-Zip tool
// does), at once: nothing is walked or made for it, whatever its depth.
// A name just short of the limit, with the target's path, is extracted.
void tst_RCTQ7zArchiveInputs::tooLongPaths()
{
    QFETCH(QList<TarEntry>, entries);
    QFETCH(QString, error);
    QFETCH(QStringList, tree);
    const QString out = path("out");
    QVERIFY(writeFile(path("long.tar"), tarArchive(entries << TarEntry{"after.txt", "after"})));
    RCTQ7zArchive object(path("long.tar"));
    QVERIFY(object.open());
    g_messages.clear();
    const QtMessageHandler before = qInstallMessageHandler(collectMessages);
    QElapsedTimer timer;
    timer.start();
    const bool result = object.extract(out, true);
    const qint64 took = timer.elapsed();
    qInstallMessageHandler(before);
    QVERIFY2(took < 60000, qPrintable(QString::number(took)));
    QCOMPARE(result, error.isEmpty());
    QCOMPARE(object.lastError(), error);
    QCOMPARE(listTree(out), tree);
    QCOMPARE(g_messages.size(), 1);
    const QString item = entries.first().name.left(200);
    if (error == QLatin1String("File name too long"))
        QCOMPARE(g_messages.first(), "item path too long: " + item + (item.size() < entries.first().name.size() ? "..." : ""));

    // Just short of the limit with the target's path: extracted.
    const int room = PATH_MAX - 1 - QFile::encodeName(out).size() - 1;
    QString fits;
    while (fits.size() + 201 < room)
        fits += QString(200, QLatin1Char('d')) + '/';
    fits += QString(room - fits.size(), QLatin1Char('f'));
    QVERIFY(writeFile(path("fits.tar"), tarArchive({{fits, "fits"}})));
    RCTQ7zArchive fitting(path("fits.tar"));
    QVERIFY(fitting.open());
    QVERIFY2(fitting.extract(out, true), qPrintable(fitting.lastError()));
    QCOMPARE(QFile::encodeName(out + '/' + fits).size(), PATH_MAX - 1);
    QCOMPARE(readFile(out + '/' + fits), QByteArray("fits"));
}

QTEST_GUILESS_MAIN(tst_RCTQ7zArchiveInputs)
#include "tst_rctq7zarchiveinputs.moc"
