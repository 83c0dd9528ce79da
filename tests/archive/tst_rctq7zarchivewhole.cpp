// Extracted files are put in place whole or not at all: a failed item
// leaves the file that was there before (or nothing), and no temporary file
// is left in the folder tree; what is kept of a replaced file and of the
// folder around it.

#include "archivetestutil.h"

#include <rctq7zarchive.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <sys/stat.h>

using namespace ArchiveTest;

namespace {

// The offset of the member's data in a zip, from its local header, and the
// size stored there.
bool zipMember(const QByteArray &zip, const QByteArray &name, int *offset, int *size)
{
    for (int header = zip.indexOf(QByteArray("PK\x03\x04", 4)); header >= 0; header = zip.indexOf(QByteArray("PK\x03\x04", 4), header + 4)) {
        const auto u16 = [&](int i) { return int(quint8(zip.at(i))) | int(quint8(zip.at(i + 1))) << 8; };
        const auto u32 = [&](int i) { return u16(i) | u16(i + 2) << 16; };
        const int nameLength = u16(header + 26);
        if (zip.mid(header + 30, nameLength) == name) {
            *offset = header + 30 + nameLength + u16(header + 28);
            *size = u32(header + 18);
            return true;
        }
    }
    return false;
}

int modeOf(const QString &path)
{
    struct stat info = {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return int(info.st_mode & 07777);
}

} // namespace

class tst_RCTQ7zArchiveWhole : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void cutCopy_data();
    void cutCopy();
    void replacedFile();
    void longName();

private:
    QString path(const QString &name) const { return m_work->filePath(name); }

    QTemporaryDir m_dir;
    QScopedPointer<QTemporaryDir> m_work;
};

void tst_RCTQ7zArchiveWhole::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void tst_RCTQ7zArchiveWhole::init()
{
    m_work.reset(new QTemporaryDir(m_dir.filePath(QStringLiteral("work-XXXXXX"))));
    QVERIFY(m_work->isValid());
}

void tst_RCTQ7zArchiveWhole::cutCopy_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("toolArgs"); // "tar" first: made with tar
    QTest::addColumn<int>("numbersSize");
    QTest::newRow("zip") << "lesson.zip" << QStringList{"-tzip"} << 3889;
    QTest::newRow("zip stored") << "lesson.zip" << QStringList{"-tzip", "-mx=0"} << 3889;
    // 1 MB and more: the kit's pass thread writes the item itself.
    QTest::newRow("zip stored, large item") << "lesson.zip" << QStringList{"-tzip", "-mx=0"} << 1500000;
    QTest::newRow("tar") << "lesson.tar" << QStringList{"tar", "cf"} << 3889;
    QTest::newRow("tar.gz") << "lesson.tar.gz" << QStringList{"tar", "czf"} << 3889;
}

// A good extraction, then a copy of the archive cut inside data/numbers.csv
// over it: the failure is reported and the tree stays as the good run left
// it, byte for byte, with no temporary file. The cut copy into an empty
// folder leaves the items before the cut, whole, and nothing of the cut one.
void tst_RCTQ7zArchiveWhole::cutCopy()
{
    QFETCH(QString, name);
    QFETCH(QStringList, toolArgs);
    QFETCH(int, numbersSize);
    const QString source = path("lesson");
    QVERIFY(writeFile(source + "/lesson.txt", "Lesson 3: reading a table of numbers.\n"));
    QVERIFY(writeFile(source + "/data/numbers.csv", numbersCsv(numbersSize)));
    QVERIFY(writeFile(source + "/notes/summary.txt", "What the numbers say.\n"));
    const QStringList members{"lesson.txt", "data/numbers.csv", "notes/summary.txt"};
    const QString archive = path(name);
    if (toolArgs.first() == QLatin1String("tar"))
        QVERIFY(run("tar", QStringList{toolArgs.at(1), archive, "-C", source} + members));
    else
        QVERIFY(run(sevenZip(), QStringList{"a", "-bd"} + toolArgs + QStringList{archive} + members, source));

    // Cut halfway through the data of numbers.csv.
    QByteArray data = readFile(archive);
    int cut = 0;
    if (name.endsWith(QLatin1String(".zip"))) {
        int offset = 0, size = 0;
        QVERIFY(zipMember(data, "data/numbers.csv", &offset, &size));
        cut = offset + size / 2;
    } else if (name.endsWith(QLatin1String(".tar"))) {
        const int header = data.indexOf(QByteArray("data/numbers.csv\0", 17));
        QVERIFY(header > 0 && header % 512 == 0);
        cut = header + 512 + numbersSize / 2;
    } else {
        // The compressed stream holds the members in order, numbers.csv
        // being most of it: its middle is near the stream's.
        cut = data.size() / 2;
    }
    const QString cutArchive = path("cut-" + name);
    QVERIFY(writeFile(cutArchive, data.left(cut)));

    const QString out = path("out");
    RCTQ7zArchive good(archive);
    QVERIFY(good.open());
    QVERIFY2(good.extract(out, true), qPrintable(good.lastError()));
    QCOMPARE(compareTrees(source, out), QStringList());
    QCOMPARE(QFileInfo(out + "/data/numbers.csv").size(), qint64(numbersSize));

    RCTQ7zArchive damaged(cutArchive);
    QVERIFY2(damaged.open(), qPrintable(damaged.lastError()));
    QVERIFY(!damaged.extract(out, true));
    QVERIFY(!damaged.lastError().isEmpty());
    QCOMPARE(compareTrees(source, out), QStringList());

    const QString empty = path("empty");
    RCTQ7zArchive again(cutArchive);
    QVERIFY(again.open());
    QVERIFY(!again.extract(empty, true));
    QVERIFY(!QFileInfo::exists(empty + "/data/numbers.csv"));
    for (const QString &entry : listTree(empty)) {
        QVERIFY2(listTree(source).contains(entry), qPrintable(entry));
        if (!entry.endsWith(QLatin1Char('/')))
            QCOMPARE(readFile(empty + '/' + entry), readFile(source + '/' + entry));
    }
    QCOMPARE(hiddenEntries(path(QString())), QStringList());
}

// A replaced file keeps what the old one had and the archive does not say:
// its permission bits when the item records none. A link already in the
// folder stays a link, now to the new file; and a file of the same name
// elsewhere in the folder is left alone.
void tst_RCTQ7zArchiveWhole::replacedFile()
{
    const QString out = path("out");
    QVERIFY(writeFile(out + "/plain.txt", "old plain"));
    QVERIFY(QFile::setPermissions(out + "/plain.txt", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    QVERIFY(writeFile(out + "/real/target.txt", "old target"));
    QVERIFY(QFile::link("real/target.txt", out + "/linked.txt"));
    QVERIFY(writeFile(path("archive.zip"), zipArchive({{"plain.txt", "new plain"}, {"linked.txt", "new through the link"}})));

    RCTQ7zArchive object(path("archive.zip"));
    QVERIFY(object.open());
    QVERIFY2(object.extract(out, true), qPrintable(object.lastError()));
    QCOMPARE(readFile(out + "/plain.txt"), QByteArray("new plain"));
    QCOMPARE(modeOf(out + "/plain.txt"), 0640);
    QVERIFY(QFileInfo(out + "/linked.txt").isSymLink());
    QCOMPARE(readFile(out + "/real/target.txt"), QByteArray("new through the link"));
    QCOMPARE(listTree(out), (QStringList{"linked.txt", "plain.txt", "real/", "real/target.txt"}));

    // A folder where the item's file would go fails the item as before.
    QVERIFY(writeFile(path("folder.zip"), zipArchive({{"real", "a file"}})));
    RCTQ7zArchive folder(path("folder.zip"));
    QVERIFY(folder.open());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^open file error: .*/real Is a directory$"));
    QVERIFY(!folder.extract(out, true));
    QCOMPARE(folder.lastError(), QString("Is a directory"));
    QCOMPARE(listTree(out), (QStringList{"linked.txt", "plain.txt", "real/", "real/target.txt"}));
}

// A name as long as the system allows still finds room for its temporary
// name beside it.
void tst_RCTQ7zArchiveWhole::longName()
{
    const QString name = QString(251, QLatin1Char('n')) + QStringLiteral(".txt");
    // 250 bytes of UTF-8: its shortened form must not end inside a character.
    const QString wide = QString(82, QChar(0x957f)) + QStringLiteral(".txt");
    QVERIFY(writeFile(path("long.zip"), zipArchive({{name, "long"}, {wide, "wide"}})));
    RCTQ7zArchive object(path("long.zip"));
    QVERIFY(object.open());
    QVERIFY2(object.extract(path("out"), true), qPrintable(object.lastError()));
    QVERIFY2(object.extract(path("out"), true), qPrintable(object.lastError()));
    QCOMPARE(readFile(path("out/") + name), QByteArray("long"));
    QCOMPARE(readFile(path("out/") + wide), QByteArray("wide"));
    QCOMPARE(listTree(path("out")).size(), 2);
}

QTEST_GUILESS_MAIN(tst_RCTQ7zArchiveWhole)
#include "tst_rctq7zarchivewhole.moc"
