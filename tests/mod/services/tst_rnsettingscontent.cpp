// Settings files of every content a user may hand the module, in wexa-host
// as a user runs it: a file that begins with UTF-8's byte order mark,
// values another program wrote that Qt's own reader takes on trust (a list
// declaring a huge count, lists nested without end, a date and time of a
// time spec Qt cannot write back), lines of a section without its ']', and
// formats other than the numbers 0 and 1.
#include "rnsettingshost.h"
#include "rnsettingsvalues.h"

#include <QtCore/QDataStream>
#include <QtCore/QDateTime>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>
#include <QtTest/QtTest>

using RNSettingsHost::runCalls;
using RNSettingsHost::syncError;

namespace {

using namespace RNSettingsValues;

bool writeFile(const QString &file, const QByteArray &data)
{
    QFile f(file);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

QByteArray readFile(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArrayLiteral("<missing>");
}

// "@DateTime(...)" of a UTC date and time whose time spec byte is spec,
// followed by zone (a QTimeZone's stream) when one is given.
QByteArray dateTime(int spec, const QByteArray &zone = QByteArray())
{
    QByteArray bytes = streamed(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC), QDataStream::Qt_5_6);
    bytes[bytes.size() - 1] = char(spec);
    return "@DateTime(" + escaped(bytes + zone) + ')';
}

QByteArray zoneNamed(const QString &id)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_6);
    stream << id;
    return bytes;
}

} // namespace

class tst_RNSettingsContent : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void byteOrderMark_data();
    void byteOrderMark();
    void hostileValues_data();
    void hostileValues();
    void sectionsWithoutEnd();
    void formatNumbers_data();
    void formatNumbers();

private:
    QString path(const char *name) const { return m_dir->filePath(QLatin1String(name)); }

    QScopedPointer<QTemporaryDir> m_dir;
};

void tst_RNSettingsContent::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

void tst_RNSettingsContent::cleanup()
{
    m_dir.reset();
}

void tst_RNSettingsContent::byteOrderMark_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("calls");
    QTest::addColumn<QList<QByteArray>>("answers");
    QTest::addColumn<QByteArray>("written");
    // The mark was read as part of the first key ("\xef\xbb\xbfk"), which
    // a write kept beside the new one; and a file beginning with a section
    // read as malformed, so that its first write answered false.
    QTest::newRow("a key first") << QByteArray("\xef\xbb\xbfk=old\n[s]\nx=1\n")
                                 << QByteArray("[[\"read\", 1, {\"k\": \"d\"}], [\"write\", 1, {\"k\": \"new\"}]]")
                                 << QList<QByteArray>{"read {\"k\":\"old\"}", "write true"}
                                 << QByteArray("[General]\nk=new\n\n[s]\nx=1\n");
    QTest::newRow("a section first") << QByteArray("\xef\xbb\xbf[s]\nx=caf\xc3\xa9\n")
                                     << QByteArray("[[\"read\", 1, {\"s/x\": \"d\"}], [\"write\", 1, {\"y\": \"1\"}]]")
                                     << QList<QByteArray>{"read {\"s/x\":\"caf\xc3\xa9\"}", "write true"}
                                     << QByteArray("[General]\ny=1\n\n[s]\nx=caf\\xe9\n");
}

void tst_RNSettingsContent::byteOrderMark()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, calls);
    QFETCH(QList<QByteArray>, answers);
    QFETCH(QByteArray, written);
    const QString name = path("app.ini");
    QVERIFY(writeFile(name, file));
    const RNSettingsHost::Run run = runCalls(name, calls, false, m_dir->path());
    QVERIFY2(run.ended && run.code == 0, run.context().constData());
    QCOMPARE(run.answers(), answers);
    QVERIFY2(!run.err.contains("settings sync error"), run.context().constData());
    QCOMPARE(readFile(name), written);
}

void tst_RNSettingsContent::hostileValues_data()
{
    QTest::addColumn<QByteArray>("value"); // key t's text
    QTest::addColumn<QByteArray>("read");  // what a read of t gives
    QTest::addColumn<QByteArray>("kept");  // t's line after a write
    QTest::addColumn<QByteArray>("warning");
    const QByteArray notRead("\": t: ");

    // Qt's reader reserved the list's 805 306 368 items before it read
    // one: every read of the file crashed. Read as Qt reads a stream cut
    // short: an empty list; a write of other keys keeps it as the file
    // held it, byte for byte.
    const QByteArray hugeList("@Variant(\\0\\0\\0\\t0\\0\\0\\0\\x1\\0\\0\\0\\x1\\0)");
    QTest::newRow("a list of a huge count") << hugeList << QByteArray("[]") << "t=" + hugeList + '\n' << QByteArray();
    const QByteArray hugeMap("@Variant(\\0\\0\\0\\b\\x7f\\xff\\xff\\xff\\0\\0)");
    QTest::newRow("a map of a huge count") << hugeMap << QByteArray("{}") << "t=" + hugeMap + '\n' << QByteArray();
    const QByteArray listAsDate = "@DateTime(" + escaped(QByteArray("\0\0\0\x09\0\x7f\xff\xff\xff\0", 10)) + ')';
    QTest::newRow("a list in a date and time's format")
        << listAsDate << QByteArray("[]") << "t=" + listAsDate + '\n' << QByteArray();
    // Qt's reader recursed once for each list: the stack ran out.
    QByteArray nested;
    for (int i = 0; i < 200000; ++i)
        nested += "\\0\\0\\0\\t\\0\\0\\0\\x1";
    const QByteArray deep = "@Variant(" + nested + "\\0\\0\\0\\x2\\0\\0\\0\\x5)";
    QTest::newRow("lists nested 200 000 deep") << deep << QByteArray("\"d\"") << "t=" + deep + '\n'
                                               << notRead + "nested deeper than 100 lists or maps";
    // Read without trouble; the next write crashed in Qt's streaming of
    // the time zone the value did not have.
    QTest::newRow("a date and time of time spec 7") << dateTime(7) << QByteArray("\"d\"") << "t=" + dateTime(7) + '\n'
                                                    << notRead + "a date and time of time spec 7, which Qt cannot write";
    QTest::newRow("a date and time in no known zone")
        << dateTime(Qt::TimeZone, zoneNamed(QStringLiteral("Nowhere/Zone"))) << QByteArray("\"d\"")
        << "t=" + dateTime(Qt::TimeZone, zoneNamed(QStringLiteral("Nowhere/Zone"))) + '\n'
        << notRead + "a date and time in a time zone that is not known";
    QTest::newRow("a date and time in a known zone")
        << dateTime(Qt::TimeZone, zoneNamed(QStringLiteral("Europe/Paris"))) << QByteArray("\"2024-05-06T05:08:09.000Z\"")
        << QByteArray("t=@DateTime(") << QByteArray();
}

// A file of another program's values: the read answers, the keys whose
// values are not carried read as their defaults with a warning, and a
// write of another key stores the file anew, those values as they were.
void tst_RNSettingsContent::hostileValues()
{
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, read);
    QFETCH(QByteArray, kept);
    QFETCH(QByteArray, warning);
    const QString name = path("app.ini");
    QVERIFY(writeFile(name, "[General]\nb=1\nt=" + value + '\n'));
    const RNSettingsHost::Run run = runCalls(
        name, "[[\"read\", 1, {\"b\": \"d\", \"t\": \"d\"}], [\"write\", 1, {\"c\": \"new\"}], [\"read\", 1, {\"c\": \"d\"}]]",
        false, m_dir->path());
    QVERIFY2(run.ended && run.code == 0, run.context().constData());
    QCOMPARE(run.answers(), (QList<QByteArray>{"read {\"b\":\"1\",\"t\":" + read + '}', "write true",
                                               "read {\"c\":\"new\"}"}));
    if (!warning.isEmpty())
        QVERIFY2(run.err.contains("settings value not read: \"" + name.toUtf8() + warning), run.context().constData());
    const QByteArray file = readFile(name);
    QVERIFY2(file.startsWith("[General]\nb=1\nc=new\n"), file.left(200).constData());
    QVERIFY2(file.contains('\n' + kept), file.left(200).constData());
}

// Lines that open a section and never close it: each looked for its ']'
// to the end of the file, a time that grows with the square of the size
// (1 MB took a minute). The host's own time-out bounds the run; a read
// takes a fraction of it.
void tst_RNSettingsContent::sectionsWithoutEnd()
{
    const QString name = path("app.ini");
    QByteArray file;
    file.reserve(4 << 20);
    while (file.size() < (4 << 20))
        file += "[a\n";
    QVERIFY(writeFile(name, file + "[b]\nk=1\n"));
    const RNSettingsHost::Run run =
        runCalls(name, "[[\"read\", 1, {\"b/k\": \"d\", \"a/k\": \"d\"}]]", false, m_dir->path(), 120);
    QVERIFY2(run.ended && run.code == 0, run.context().constData());
    QCOMPARE(run.answers(), QList<QByteArray>{"read {\"a/k\":\"d\",\"b/k\":\"1\"}"});
}

void tst_RNSettingsContent::formatNumbers_data()
{
    QTest::addColumn<QByteArray>("format");
    // Acted as the INI format: QSettings takes a number below 0 for it.
    QTest::newRow("-1") << QByteArray("-1");
    QTest::newRow("-2") << QByteArray("-2");
    QTest::newRow("2") << QByteArray("2");
    QTest::newRow("0.5") << QByteArray("0.5");
    QTest::newRow("1.5") << QByteArray("1.5");
    // Acted as the INI format: taken as the numbers they convert to.
    QTest::newRow("the text 1") << QByteArray("\"1\"");
    QTest::newRow("the text 0") << QByteArray("\"0\"");
    QTest::newRow("true") << QByteArray("true");
    QTest::newRow("false") << QByteArray("false");
}

// A value other than the numbers 0 and 1 names no format: a write answers
// false and makes nothing, a read answers the defaults, whatever another
// format's call of the same run read or wrote (QSettings keeps a file's
// keys by its name for the process, and answered them to a format that
// reads nothing).
void tst_RNSettingsContent::formatNumbers()
{
    QFETCH(QByteArray, format);
    const QString name = path("app.ini");
    const QString other = path("other.ini");
    RNSettingsHost::Run run = runCalls(
        name, "[[\"write\", " + format + ", {\"k\": \"v\"}], [\"read\", " + format + ", {\"k\": \"d\"}]]", false,
        m_dir->path());
    QVERIFY2(run.ended && run.code == 0, run.context().constData());
    QCOMPARE(run.answers(), (QList<QByteArray>{"write false", "read {\"k\":\"d\"}"}));
    QVERIFY2(run.err.contains(syncError(name, QByteArray()) + '\n'), run.context().constData());
    QVERIFY(!QFile::exists(name));

    run = runCalls(other,
                   "[[\"write\", 1, {\"k\": \"v\"}], [\"read\", " + format + ", {\"k\": \"d\"}], [\"read\", 0, {\"k\": \"d\"}]]",
                   false, m_dir->path());
    QVERIFY2(run.ended && run.code == 0, run.context().constData());
    QCOMPARE(run.answers(), (QList<QByteArray>{"write true", "read {\"k\":\"d\"}", "read {\"k\":\"v\"}"}));
}

QTEST_GUILESS_MAIN(tst_RNSettingsContent)
#include "tst_rnsettingscontent.moc"
