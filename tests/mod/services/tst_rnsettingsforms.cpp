// Settings files another Qt program wrote (plain QSettings, Qt's INI
// format), read and given back by a script in wexa-host as a user runs it:
// each value keeps its form for that program, patterns are read without
// being built, and a file the module cannot read (UTF-16) is left as it
// is. The host runs in a time zone with an offset, so that local time,
// UTC and an offset differ.
#include "rnsettingshost.h"
#include "rnsettingsvalues.h"

#include <QtCore/QBitArray>
#include <QtCore/QDataStream>
#include <QtCore/QDateTime>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLine>
#include <QtCore/QLocale>
#include <QtCore/QRect>
#include <QtCore/QRegExp>
#include <QtCore/QRegularExpression>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTextCodec>
#include <QtCore/QTimeZone>
#include <QtCore/QUrl>
#include <QtCore/QUuid>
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
    void rawUtf8Text();
    void otherSpellingsGivenBack_data();
    void otherSpellingsGivenBack();
    void valuesNoScriptHolds_data();
    void valuesNoScriptHolds();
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
    // More kinds Qt streams as "@Variant(...)", each as the script holds it
    // (not compared where the engine hands it over as an object of its own).
    QTest::newRow("a list of one boolean") << QVariant(QVariantList{true}) << QByteArray("[true]");
    QTest::newRow("a map of a 64-bit number") << QVariant(QVariantMap{{"n", qint64(1) << 60 | 1}})
                                              << QByteArray("{\"n\":1152921504606847000}");
    QTest::newRow("a hash") << QVariant(QVariantHash{{"h", 1}}) << QByteArray("{\"h\":1}");
    QTest::newRow("a float") << QVariant::fromValue(1.5f) << QByteArray("1.5");
    QTest::newRow("a short") << QVariant::fromValue(short(-3)) << QByteArray("-3");
    QTest::newRow("an unsigned char") << QVariant::fromValue(uchar(200)) << QByteArray("200");
    QTest::newRow("a character") << QVariant(QChar(0x4e2d)) << QByteArray("\"\u4e2d\"");
    QTest::newRow("null") << QVariant::fromValue(nullptr) << QByteArray("null");
    QTest::newRow("the last day a script's Date holds") << QVariant(QDate(275760, 9, 13))
                                                       << QByteArray("\"+275760-09-13T00:00:00.000Z\"");
    QTest::newRow("QLine") << QVariant(QLine(1, 2, 3, 4)) << QByteArray();
    QTest::newRow("QLineF") << QVariant(QLineF(1, 2, 3, 4.5)) << QByteArray();
    QTest::newRow("QUuid") << QVariant(QUuid(QStringLiteral("{67c8770b-44f1-410a-ab9a-f9b5446f13ee}"))) << QByteArray();
    QTest::newRow("QUrl") << QVariant(QUrl(QStringLiteral("https://example.org/a b"))) << QByteArray();
    QTest::newRow("QBitArray") << QVariant(QBitArray(5, true)) << QByteArray();
    QTest::newRow("QByteArrayList") << QVariant::fromValue(QByteArrayList{"a", "b"}) << QByteArray();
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
    if (!shown.isEmpty())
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

// A file of raw UTF-8 text, as a Qt 5 program with a UTF-8 codec writes it
// (and any Qt 6 program): a write of another key, and the text read and
// given back, keep its bytes, and that program reads the text it wrote.
// They were escaped as Latin-1 ("h\\xc3\\xa9llo"), which that program
// then read as "h\u00c3\u00a9llo".
void tst_RNSettingsForms::rawUtf8Text()
{
    const QString name = path("app.ini");
    const QString text = QString::fromUtf8("h\xc3\xa9llo");
    const QStringList list{QString::fromUtf8("\xc3\xa9t\xc3\xa9"), QStringLiteral("hiver")};
    const QString cjk = QString::fromUtf8("\xe6\x97\xa5\xe6\x9c\xac");
    {
        QSettings qt(name, QSettings::IniFormat);
        qt.setIniCodec("UTF-8");
        qt.setValue(QStringLiteral("b"), 1);
        qt.setValue(QStringLiteral("t"), text);
        qt.setValue(QStringLiteral("l"), list);
        qt.setValue(QStringLiteral("z"), cjk);
    }
    const QByteArray before = readFile(name);
    QVERIFY2(before.contains("\nt=h\xc3\xa9llo\n"), before.constData());
    const RNSettingsHost::Run run = runCalls(
        name, "[[\"write\", 1, {\"c\": \"new\"}], [\"giveback\", 1, {\"t\": \"d\", \"l\": \"d\"}]]", false,
        m_dir->path());
    QVERIFY2(run.ended && run.code == 0, run.context().constData());
    const QList<QByteArray> answers = run.answers();
    QCOMPARE(answers.size(), 3);
    QCOMPARE(answers.at(0), QByteArray("write true"));
    // Read as Qt 5 reads a file without a byte order mark: as Latin-1.
    QCOMPARE(readAnswer(answers.at(1)),
             readAnswer("read {\"l\":[\"\xc3\x83\xc2\xa9t\xc3\x83\xc2\xa9\",\"hiver\"],\"t\":\"h\xc3\x83\xc2\xa9llo\"}"));
    QCOMPARE(answers.at(2), QByteArray("write true"));
    const QByteArray after = readFile(name);
    for (const char *key : {"t", "l", "z"})
        QCOMPARE(lineOf(after, key), lineOf(before, key));
    QVERIFY2(after.contains("\nc=new\n"), after.constData());
    QSettings qt(name, QSettings::IniFormat);
    qt.setIniCodec("UTF-8");
    QCOMPARE(qt.value(QStringLiteral("t")).toString(), text);
    QCOMPARE(qt.value(QStringLiteral("l")).toStringList(), list);
    QCOMPARE(qt.value(QStringLiteral("z")).toString(), cjk);
}

void tst_RNSettingsForms::otherSpellingsGivenBack_data()
{
    QTest::addColumn<QByteArray>("value"); // v's text
    QTest::addColumn<QVariant>("byQt");    // what Qt reads
    QTest::addColumn<QByteArray>("shown"); // what the script reads, as JSON
    const auto variant = [](const QVariant &value) {
        return "@Variant(" + escaped(streamed(value, QDataStream::Qt_4_0)) + ')';
    };
    // Stored as Qt writes them, as texts: "true", the number's digits,
    // which their program reads as texts.
    QTest::newRow("a boolean in @Variant") << variant(true) << QVariant(true) << QByteArray("true");
    QTest::newRow("a 64-bit number in @Variant")
        << variant(qint64(1) << 60 | 1) << QVariant(qint64(1) << 60 | 1) << QByteArray("1152921504606847000");
    QTest::newRow("the largest unsigned in @Variant")
        << variant(~quint64(0)) << QVariant(~quint64(0)) << QByteArray("18446744073709552000");
    QTest::newRow("a number in @Variant") << variant(0.1) << QVariant(0.1) << QByteArray("0.1");
    // Stored as "@Invalid()", "@ByteArray(ab)", "@Rect(1 2 3 4)".
    QTest::newRow("nothing in @Variant") << variant(QVariant()) << QVariant() << QByteArray("\"<undefined>\"");
    QTest::newRow("bytes in @Variant") << variant(QByteArray("ab")) << QVariant(QByteArray("ab")) << QByteArray("{}");
    QTest::newRow("a rectangle in @Variant")
        << variant(QRect(1, 2, 3, 4)) << QVariant(QRect(1, 2, 3, 4))
        << QByteArray("{\"bottom\":5,\"height\":4,\"left\":1,\"right\":3,\"top\":2,\"width\":3,\"x\":1,\"y\":2}");
}

// Values in another form than Qt's writer gives them, read by a script and
// given back: stored as the file held them, byte for byte, and their
// program reads what it wrote, of its type.
void tst_RNSettingsForms::otherSpellingsGivenBack()
{
    QFETCH(QByteArray, value);
    QFETCH(QVariant, byQt);
    QFETCH(QByteArray, shown);
    const QString name = path("app.ini");
    const QByteArray before = "[General]\nb=1\nv=" + value + '\n';
    QVERIFY(writeFile(name, before));
    const RNSettingsHost::Run run = runCalls(name, "[[\"giveback\", 1, {\"v\": \"d\"}]]", false, m_dir->path());
    QVERIFY2(run.ended && run.code == 0, run.context().constData());
    const QList<QByteArray> answers = run.answers();
    QCOMPARE(answers.size(), 2);
    QCOMPARE(readAnswer(answers.at(0)), readAnswer("read {\"v\":" + shown + '}'));
    QCOMPARE(answers.at(1), QByteArray("write true"));
    QCOMPARE(readFile(name), before);
    QSettings qt(name, QSettings::IniFormat);
    const QVariant read = qt.value(QStringLiteral("v"));
    QCOMPARE(read.userType(), byQt.userType());
    QCOMPARE(read, byQt);
}

void tst_RNSettingsForms::valuesNoScriptHolds_data()
{
    QTest::addColumn<QByteArray>("value"); // v's text
    QTest::addColumn<QString>("why");      // the warning's reason
    const QString pastDates = QStringLiteral("a date past the range of a script's Date");
    // Came back as an empty map: stored as one.
    QTest::newRow("QSizePolicy") << "@Variant(" + escaped(QByteArray("\0\0\0K\0\0\0\x07", 8)) + ')'
                                 << QStringLiteral("a value of type QSizePolicy, which is not read");
    // Came back as an invalid Date: stored invalid, lost.
    const QDate far(300000, 1, 1);
    QTest::newRow("a date and time past a script's range")
        << "@DateTime(" + escaped(streamed(QDateTime(far, QTime(1, 2, 3), Qt::UTC), QDataStream::Qt_5_6)) + ')' << pastDates;
    QTest::newRow("a date past a script's range") << "@Variant(" + escaped(streamed(far, QDataStream::Qt_4_0)) + ')'
                                                  << pastDates;
    QTest::newRow("a date and time before a script's range")
        << "@DateTime(" + escaped(streamed(QDateTime(QDate(-300000, 1, 1), QTime(0, 0), Qt::UTC), QDataStream::Qt_5_6))
               + ')'
        << pastDates;
    QTest::newRow("in a list") << "@Variant(" + escaped(streamed(QVariantList{far}, QDataStream::Qt_4_0)) + ')'
                               << pastDates;
}

// A value a script cannot hold is not read: the key reads as its default,
// with a warning, and a write of another key keeps it byte for byte.
void tst_RNSettingsForms::valuesNoScriptHolds()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, why);
    const QString name = path("app.ini");
    QVERIFY(writeFile(name, "[General]\nb=1\nv=" + value + '\n'));
    const RNSettingsHost::Run run = runCalls(
        name, "[[\"read\", 1, {\"b\": \"d\", \"v\": \"d\"}], [\"write\", 1, {\"c\": \"new\"}]]", false,
        m_dir->path());
    QVERIFY2(run.ended && run.code == 0, run.context().constData());
    QCOMPARE(run.answers(), (QList<QByteArray>{"read {\"b\":\"1\",\"v\":\"d\"}", "write true"}));
    QVERIFY2(run.err.contains("settings value not read: \"" + name.toUtf8() + "\": v: " + why.toUtf8()),
             run.context().constData());
    QCOMPARE(readFile(name), "[General]\nb=1\nc=new\nv=" + value + '\n');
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
