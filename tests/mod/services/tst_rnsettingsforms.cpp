// Settings files another Qt program wrote (plain QSettings, Qt's INI
// format), read and given back by a script in wexa-host as a user runs it:
// each value keeps its form for that program, patterns are read without
// being built, and a file the module cannot read (UTF-16) is left as it
// is. The host runs in a time zone with an offset, so that local time,
// UTC and an offset differ.
#include "rnsettingshost.h"
#include "rnsettingsvalues.h"

#include <QtCore/QDataStream>
#include <QtCore/QDateTime>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLocale>
#include <QtCore/QRect>
#include <QtCore/QRegExp>
#include <QtCore/QRegularExpression>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTextCodec>
#include <QtCore/QTimeZone>
#include <QtTest/QtTest>

#include <ctime>

using RNSettingsHost::runCalls;

namespace {

using namespace RNSettingsValues;

QByteArray readFile(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArrayLiteral("<missing>");
}

bool writeFile(const QString &file, const QByteArray &data)
{
    QFile f(file);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// The line of key in an INI text.
QByteArray lineOf(const QByteArray &text, const QByteArray &key)
{
    for (const QByteArray &line : text.split('\n')) {
        if (line.startsWith(key + '='))
            return line;
    }
    return QByteArray();
}

// A "read" answer's map, as a JSON object (its keys in any order).
QJsonObject readAnswer(const QByteArray &line)
{
    return line.startsWith("read ") ? QJsonDocument::fromJson(line.mid(5)).object() : QJsonObject();
}

// A file of Qt's INI format, written by QSettings: b=1, a window geometry
// of another key, and v.
void writeWithQt(const QString &file, const QVariant &value)
{
    QSettings qt(file, QSettings::IniFormat);
    qt.setValue(QStringLiteral("b"), 1);
    qt.setValue(QStringLiteral("geometry"), QRect(10, 20, 640, 480));
    qt.setValue(QStringLiteral("v"), value);
}

// A pattern's value as QVariant streams it (version Qt_4_0, as QSettings
// writes it) without a pattern object, which Qt compiles as it copies a
// QRegExp (a value in a QVariant is one): QRegExp's type, its text, case
// sensitivity, syntax and minimal flag; QRegularExpression's type (Qt 4's
// number: Qt 5's plus 97), its text and options.
QByteArray patternStream(bool regExp, const QString &text)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_4_0);
    if (regExp)
        stream << quint32(QMetaType::QRegExp) << text << quint8(Qt::CaseSensitive) << quint8(QRegExp::RegExp)
               << quint8(0);
    else
        stream << quint32(QMetaType::QRegularExpression + 97) << text << quint32(0);
    return bytes;
}

QString nestedGroups(int depth)
{
    return QString(depth, QLatin1Char('(')) + QLatin1Char('a') + QString(depth, QLatin1Char(')'));
}

} // namespace

class tst_RNSettingsForms : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void valuesGivenBack_data();
    void valuesGivenBack();
    void patterns_data();
    void patterns();
    void utf16Files_data();
    void utf16Files();

private:
    QString path(const char *name) const { return m_dir->filePath(QLatin1String(name)); }

    QScopedPointer<QTemporaryDir> m_dir;
};

void tst_RNSettingsForms::initTestCase()
{
    // This process's and the host's (which inherits it): central European
    // time, two hours ahead of UTC in May.
    qputenv("TZ", "Europe/Paris");
    ::tzset();
    QCOMPARE(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)).offsetFromUtc(), 7200);
    // The stream written by hand is the one Qt writes.
    QCOMPARE(patternStream(true, QStringLiteral("a(b)c")), streamed(QRegExp(QStringLiteral("a(b)c")), QDataStream::Qt_4_0));
    QCOMPARE(patternStream(false, QStringLiteral("a(b)c")),
             streamed(QRegularExpression(QStringLiteral("a(b)c")), QDataStream::Qt_4_0));
}

void tst_RNSettingsForms::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

void tst_RNSettingsForms::cleanup()
{
    m_dir.reset();
}

void tst_RNSettingsForms::valuesGivenBack_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("shown"); // what the script reads, as JSON
    const QDate date(2024, 5, 6);
    const QTime time(7, 8, 9);
    // Came back as maps, which the other program reads as invalid.
    QTest::newRow("QSize") << QVariant(QSize(640, 480)) << QByteArray("{\"height\":480,\"width\":640}");
    QTest::newRow("QPoint") << QVariant(QPoint(-5, 7)) << QByteArray("{\"x\":-5,\"y\":7}");
    QTest::newRow("QRect") << QVariant(QRect(10, 20, 640, 480))
                           << QByteArray("{\"bottom\":499,\"height\":480,\"left\":10,\"right\":649,\"top\":20,"
                                         "\"width\":640,\"x\":10,\"y\":20}");
    QTest::newRow("QRectF") << QVariant(QRectF(0.5, 1.5, 2.25, 3))
                            << QByteArray("{\"bottom\":4.5,\"height\":3,\"left\":0.5,\"right\":2.75,\"top\":1.5,"
                                          "\"width\":2.25,\"x\":0.5,\"y\":1.5}");
    QTest::newRow("QSizeF") << QVariant(QSizeF(1.5, 2)) << QByteArray("{\"height\":2,\"width\":1.5}");
    QTest::newRow("QPointF") << QVariant(QPointF(1.5, -2)) << QByteArray("{\"x\":1.5,\"y\":-2}");
    // Came back as a date and time in local time.
    QTest::newRow("QDate") << QVariant(QDate(2024, 2, 29)) << QByteArray("\"2024-02-29T00:00:00.000Z\"");
    QTest::newRow("QTime") << QVariant(time) << QByteArray("\"1971-04-01T06:08:09.000Z\"");
    QTest::newRow("QDateTime in UTC") << QVariant(QDateTime(date, QTime(7, 8, 9, 10), Qt::UTC))
                                      << QByteArray("\"2024-05-06T07:08:09.010Z\"");
    QTest::newRow("QDateTime with an offset") << QVariant(QDateTime(date, time, Qt::OffsetFromUTC, 5400))
                                              << QByteArray("\"2024-05-06T05:38:09.000Z\"");
    QTest::newRow("QDateTime in a time zone") << QVariant(QDateTime(date, time, QTimeZone("America/New_York")))
                                              << QByteArray("\"2024-05-06T11:08:09.000Z\"");
    QTest::newRow("QDateTime in local time") << QVariant(QDateTime(date, time, Qt::LocalTime))
                                             << QByteArray("\"2024-05-06T05:08:09.000Z\"");
    // Came back as an empty map.
    QTest::newRow("QLocale") << QVariant(QLocale(QLocale::French, QLocale::Canada)) << QByteArray("\"fr_CA\"");
    // Qt writes a list of two items as their texts.
    QTest::newRow("a list of a size and a date")
        << QVariant(QVariantList{QSize(3, 4), QDate(2024, 2, 29)})
        << QByteArray("[{\"height\":4,\"width\":3},\"2024-02-29T00:00:00.000Z\"]");
    QTest::newRow("a map of a point and a date and time")
        << QVariant(QVariantMap{{"at", QPoint(1, 2)}, {"when", QDateTime(date, time, Qt::UTC)}})
        << QByteArray("{\"at\":{\"x\":1,\"y\":2},\"when\":\"2024-05-06T07:08:09.000Z\"}");
}

// A value another program wrote, read by a script and written back as it
// was read (a preferences panel's Save with nothing edited): the file
// stays byte for byte, and that program reads the value it wrote, of the
// type it wrote.
void tst_RNSettingsForms::valuesGivenBack()
{
    QFETCH(QVariant, value);
    QFETCH(QByteArray, shown);
    const QString name = path("app.ini");
    writeWithQt(name, value);
    const QByteArray before = readFile(name);
    const RNSettingsHost::Run run = runCalls(name, "[[\"giveback\", 1, {\"v\": \"d\"}]]", false, m_dir->path());
    QVERIFY2(run.ended && run.code == 0, run.context().constData());
    const QList<QByteArray> answers = run.answers();
    QCOMPARE(answers.size(), 2);
    QCOMPARE(readAnswer(answers.at(0)), readAnswer("read {\"v\":" + shown + '}'));
    QCOMPARE(answers.at(1), QByteArray("write true"));
    QCOMPARE(readFile(name), before);
    QSettings qt(name, QSettings::IniFormat);
    const QVariant read = qt.value(QStringLiteral("v"));
    QCOMPARE(read.userType(), value.userType());
    QCOMPARE(read, value);
    QCOMPARE(qt.value(QStringLiteral("geometry")), QVariant(QRect(10, 20, 640, 480)));
}

void tst_RNSettingsForms::patterns_data()
{
    QTest::addColumn<QByteArray>("value"); // t's text
    QTest::addColumn<QByteArray>("shown"); // what the script reads
    QTest::addColumn<QVariant>("byQt");    // what Qt reads back (small patterns only)
    // Qt compiled the pattern as it copied the value: a read of any key of
    // the file ran out of stack (12 000 groups), or took tens of seconds
    // and hundreds of megabytes (4 000 times "a?"); the script engine ran
    // out of stack on the regular expression as it reached the script.
    const QByteArray nested = "@Variant(" + escaped(patternStream(true, nestedGroups(12000))) + ')';
    QTest::newRow("QRegExp nesting 12 000 groups") << nested << QByteArray("\"24001 characters\"") << QVariant();
    const QString optional = QString(QStringLiteral("a?")).repeated(4000) + QString(4000, QLatin1Char('a'));
    const QByteArray costly = "@Variant(" + escaped(patternStream(true, optional)) + ')';
    QTest::newRow("QRegExp of a? 4 000 times") << costly << QByteArray("\"12000 characters\"") << QVariant();
    const QByteArray deep = "@Variant(" + escaped(patternStream(false, nestedGroups(100000))) + ')';
    QTest::newRow("QRegularExpression nesting 100 000 groups")
        << deep << QByteArray("\"200001 characters\"") << QVariant();
    // Small ones as QSettings writes them: read as their texts.
    const QVariant regExp = QRegExp(QStringLiteral("a(b)c"), Qt::CaseInsensitive, QRegExp::Wildcard);
    const QVariant regular = QRegularExpression(QStringLiteral("x(y)?"), QRegularExpression::MultilineOption);
    const QVariant inList = QVariantList{QRegularExpression(QStringLiteral("z+")), QSize(1, 2)};
    QTest::newRow("QRegExp") << QByteArray() << QByteArray("\"a(b)c\"") << regExp;
    QTest::newRow("QRegularExpression") << QByteArray() << QByteArray("\"x(y)?\"") << regular;
    QTest::newRow("in a list") << QByteArray() << QByteArray("[\"z+\",{\"height\":2,\"width\":1}]") << inList;
}

// A file with a pattern: a read of another key and of the pattern's key
// finish, the script gets its text, and a write of another key, and of the
// text given back, keep the value byte for byte.
void tst_RNSettingsForms::patterns()
{
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, shown);
    QFETCH(QVariant, byQt);
    const QString name = path("app.ini");
    if (value.isEmpty()) {
        QSettings qt(name, QSettings::IniFormat);
        qt.setValue(QStringLiteral("b"), 1);
        qt.setValue(QStringLiteral("t"), byQt);
    } else {
        QVERIFY(writeFile(name, "[General]\nb=1\nt=" + value + '\n'));
    }
    const QByteArray line = lineOf(readFile(name), "t");
    QVERIFY(!line.isEmpty());
    const RNSettingsHost::Run run = runCalls(
        name, "[[\"read\", 1, {\"b\": \"d\"}], [\"giveback\", 1, {\"t\": \"d\"}], [\"write\", 1, {\"c\": \"new\"}]]",
        false, m_dir->path());
    QVERIFY2(run.ended && run.code == 0, run.context().constData());
    const QList<QByteArray> answers = run.answers();
    QCOMPARE(answers.size(), 4);
    QCOMPARE(answers.at(0), QByteArray("read {\"b\":\"1\"}"));
    QCOMPARE(readAnswer(answers.at(1)), readAnswer("read {\"t\":" + shown + '}'));
    QCOMPARE(answers.mid(2), (QList<QByteArray>{"write true", "write true"}));
    const QByteArray after = readFile(name);
    QVERIFY2(after.startsWith("[General]\nb=1\nc=new\n"), after.left(200).constData());
    QCOMPARE(lineOf(after, "t"), line);
    if (byQt.isValid()) {
        QSettings qt(name, QSettings::IniFormat);
        QCOMPARE(streamed(qt.value(QStringLiteral("t"))), streamed(byQt));
    }
}

void tst_RNSettingsForms::utf16Files_data()
{
    QTest::addColumn<QByteArray>("codec");
    QTest::addColumn<bool>("mark");
    QTest::newRow("UTF-16 with a byte order mark") << QByteArray("UTF-16LE") << true;
    QTest::newRow("UTF-16 without a mark") << QByteArray("UTF-16LE") << false;
    QTest::newRow("UTF-16 big-endian without a mark") << QByteArray("UTF-16BE") << false;
}

// Another program's file in UTF-16, of which the module reads nothing: a
// write answers false (status 2) and leaves the file byte for byte (it
// was written anew, in a form that program no longer read).
void tst_RNSettingsForms::utf16Files()
{
    QFETCH(QByteArray, codec);
    QFETCH(bool, mark);
    const QString name = path("app.ini");
    writeWithQt(name, QStringLiteral("caf\u00e9"));
    QTextCodec *utf16 = QTextCodec::codecForName(codec);
    QVERIFY(utf16);
    const QByteArray text =
        (mark ? QByteArray("\xff\xfe") : QByteArray()) + utf16->fromUnicode(QString::fromLatin1(readFile(name)));
    QVERIFY(writeFile(name, text));
    const RNSettingsHost::Run run =
        runCalls(name, "[[\"read\", 1, {\"b\": \"d\"}], [\"write\", 1, {\"k\": \"v\"}]]", false, m_dir->path());
    QVERIFY2(run.ended && run.code == 0, run.context().constData());
    QCOMPARE(run.answers(), (QList<QByteArray>{"read {\"b\":\"d\"}", "write false"}));
    QVERIFY2(run.err.contains("settings sync error: \"" + name.toUtf8() + "\" 2\n"), run.context().constData());
    QCOMPARE(readFile(name), text);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("app.ini")});
}

QTEST_GUILESS_MAIN(tst_RNSettingsForms)
#include "tst_rnsettingsforms.moc"
