// Seeded fuzzing of the settings' INI format: the reader of streamed values
// ("@Variant(...)", "@DateTime(...)") and of whole files, and the writer's
// text of every value the reader gives. Seeds: the values another program
// may write that Qt's own reader took on trust (counts and sizes beyond
// the bytes, lists nested without end, a date and time Qt cannot write
// back), values of every type the reader carries (patterns as their
// texts), and the files of the same cases. Every mutant must be read, its
// value written and read again until the text no longer changes, in
// bounded memory (a count that asked for gigabytes crashed the process)
// and without a crash (the sanitizer build runs the same). The seeds are
// fixed: a run is repeatable.
#include "services/rnsettingsini.h"
#include "rnsettingsvalues.h"

#include <QtCore/QBitArray>
#include <QtCore/QDataStream>
#include <QtCore/QDateTime>
#include <QtCore/QEasingCurve>
#include <QtCore/QLine>
#include <QtCore/QLocale>
#include <QtCore/QRandomGenerator>
#include <QtCore/QRegExp>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>
#include <QtCore/QUrl>
#include <QtCore/QUuid>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QMatrix4x4>
#include <QtGui/QPolygon>
#include <QtGui/QQuaternion>
#include <QtGui/QTransform>
#include <QtGui/QVector2D>
#include <QtTest/QtTest>

#include <cmath>
#include <utility>

using RNSettingsIni::decode;
using RNSettingsIni::encode;

namespace {

using namespace RNSettingsValues;

// The map as a read answers it: a value that the format keeps as the file
// held it (spelt otherwise than its writer spells it), as the value it
// reads as.
QSettings::SettingsMap asRead(QSettings::SettingsMap map)
{
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (RNSettingsIni::isKeptValue(it.value()))
            it.value() = it.value().value<RNSettingsIni::KeptValue>().shown;
    }
    return map;
}

// Mutants of a seed: fewer of a large one, each of which takes longer.
int mutantsOf(const QByteArray &seed)
{
    return qBound(300, 2000000 / qMax(1, seed.size()), 3000);
}

QByteArray u32(quint32 n)
{
    const char raw[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    return QByteArray(raw, 4);
}

// A type header of a variant at version: its number, and the null flag.
QByteArray header(quint32 type, QDataStream::Version version)
{
    return u32(type) + (version >= QDataStream::Qt_4_2 ? QByteArray(1, '\0') : QByteArray());
}

// A value's text as a file holds it: every byte escaped.
QByteArray valueLine(const char *key, const QByteArray &bytes, QDataStream::Version version)
{
    return QByteArray(key) + (version == QDataStream::Qt_4_0 ? "=@Variant(" : "=@DateTime(") + escaped(bytes) + ")\n";
}

// Reads text, writes what it read and reads that again, until the text
// no longer changes (a date and time in a list, say, keeps less than its
// time zone through Qt 4's format, once). False with *why when it keeps
// changing.
bool reachesFixedPoint(const QByteArray &text, QByteArray *why)
{
    QSettings::SettingsMap map;
    decode(text, &map);
    QByteArray written = encode(map);
    for (int round = 0; round < 3; ++round) {
        QSettings::SettingsMap again;
        QStringList notRead;
        decode(written, &again, &notRead);
        const QByteArray rewritten = encode(again);
        if (rewritten == written)
            return true;
        *why = "written:\n" + written.toPercentEncoding(" =[]\n@()") + "\nthen:\n"
               + rewritten.toPercentEncoding(" =[]\n@()") + "\nnot read: " + notRead.join(QLatin1Char(';')).toUtf8();
        written = rewritten;
    }
    return false;
}

class Mutator
{
public:
    explicit Mutator(quint32 seed) : m_random(seed) {}

    int below(int n) { return n > 0 ? int(m_random.bounded(quint32(n))) : 0; }

    QByteArray stream(QByteArray b, QDataStream::Version version)
    {
        static const quint32 numbers[] = {0, 1, 2, 4, 5, 0x7f, 0xff, 0x10000, 0x7fffffff, 0x80000000,
                                          0xfffffffe, 0xffffffff, 0x30000000};
        static const quint32 types[] = {0, 1, 2, 6, 7, 8, 9, 10, 11, 12, 13, 16, 17, 18, 27, 28, 29, 41, 44, 49,
                                        51, 64, 67, 70, 71, 86, 121, 127, 128, 138, 146, 1024};
        const int steps = 1 + below(4);
        for (int step = 0; step < steps; ++step) {
            const int at = below(b.size() + 1);
            switch (below(8)) {
            case 0:
                if (!b.isEmpty())
                    b[at % b.size()] = char(b[at % b.size()] ^ (1 << below(8)));
                break;
            case 1:
                if (!b.isEmpty())
                    b[at % b.size()] = "\x00\x01\x7f\x80\xff"[below(5)];
                break;
            case 2: {
                const QByteArray n = u32(numbers[below(int(sizeof numbers / sizeof *numbers))]);
                b.replace(at, qMin(4, b.size() - at), n);
                break;
            }
            case 3:
                for (int i = below(8) + 1; i > 0; --i)
                    b.insert(at, char(below(256)));
                break;
            case 4:
                b.remove(at, below(16) + 1);
                break;
            case 5:
                b.truncate(at);
                break;
            case 6: {
                const QByteArray part = b.mid(below(b.size() + 1), below(32) + 1);
                b.insert(at, part);
                break;
            }
            default:
                b.insert(at, header(types[below(int(sizeof types / sizeof *types))], version)
                                 + u32(numbers[below(int(sizeof numbers / sizeof *numbers))]));
            }
        }
        return b;
    }

    QByteArray text(QByteArray t)
    {
        static const char *const pieces[] = {"[", "]", "[a", "\n", "\r\n", "=", "\\", ";", ",", "\"", "\xef\xbb\xbf",
                                             "@Variant(", "@DateTime(", ")", "\\0", "\\x7f\\xff\\xff\\xff", "\\t",
                                             "\\xe", "@Invalid()", "%U", "%", "k=", "\n[a]\n",
                                             "@Rect(2147483647 -2147483648 9 -9)", "@Size(-1 2147483647)",
                                             "@Point(1 -2147483648)", "@String(", "@ByteArray("};
        const int steps = 1 + below(4);
        for (int step = 0; step < steps; ++step) {
            const int at = below(t.size() + 1);
            switch (below(3)) {
            case 0:
                t.insert(at, pieces[below(int(sizeof pieces / sizeof *pieces))]);
                break;
            case 1:
                t.remove(at, below(8) + 1);
                break;
            default:
                t.insert(at, t.mid(below(t.size() + 1), below(64) + 1));
            }
        }
        return t;
    }

private:
    QRandomGenerator m_random;
};

// Patterns, which the reader carries as their texts (patternsAsText()).
QVariantMap everyPattern()
{
    QVariantMap v;
    v["regexp"] = QRegExp(QStringLiteral("a+b"), Qt::CaseInsensitive, QRegExp::Wildcard);
    v["regularexpression"] = QRegularExpression(QStringLiteral("x(y)?"), QRegularExpression::MultilineOption);
    return v;
}

// Values of every type the reader carries as Qt reads them, as a map of
// one key each.
QVariantMap everyCarriedValue()
{
    const QDate date(2024, 2, 29);
    const QTime time(23, 59, 58, 999);
    QVariantMap v;
    v["bool"] = true;
    v["int"] = -7;
    v["uint"] = 4000000000u;
    v["longlong"] = -(qint64(1) << 60);
    v["ulonglong"] = ~quint64(0);
    v["double"] = 1.0 / 3;
    v["nan"] = std::nan("");
    v["infinity"] = -HUGE_VAL;
    v["char"] = QChar(0x4e2d);
    v["string"] = QStringLiteral("caf\u00e9, \"quoted\"; =");
    v["null string"] = QString();
    v["bytes"] = QByteArray("\0\x01\xff", 3);
    v["bits"] = QBitArray(13, true);
    v["date"] = date;
    // The last day a script's Date holds.
    v["latest date"] = QDate(275760, 9, 13);
    v["time"] = time;
    v["local"] = QDateTime(date, time, Qt::LocalTime);
    v["utc"] = QDateTime(date, time, Qt::UTC);
    v["offset"] = QDateTime(date, time, Qt::OffsetFromUTC, -3600 * 5);
    v["zone"] = QDateTime(date, time, QTimeZone("Europe/Paris"));
    v["utc zone"] = QDateTime(date, time, QTimeZone("UTC"));
    v["url"] = QUrl(QStringLiteral("https://example.org/a b?c=d#e"));
    v["locale"] = QLocale(QLocale::French, QLocale::Canada);
    v["rect"] = QRect(1, -2, 3, 4);
    v["rectf"] = QRectF(0.5, 1.5, -2.5, 3.5);
    v["size"] = QSize(-1, 5);
    v["sizef"] = QSizeF(1.25, 2.5);
    v["line"] = QLine(1, 2, 3, 4);
    v["linef"] = QLineF(1.5, 2.5, 3.5, 4.5);
    v["point"] = QPoint(-9, 9);
    v["pointf"] = QPointF(0.1, 0.2);
    v["uuid"] = QUuid(QStringLiteral("{67c8770b-44f1-410a-ab9a-f9b5446f13ee}"));
    v["long"] = QVariant::fromValue(long(-123456789));
    v["short"] = QVariant::fromValue(short(-12345));
    v["signed char"] = QVariant::fromValue(static_cast<signed char>(-5));
    v["ulong"] = QVariant::fromValue(ulong(123456789));
    v["ushort"] = QVariant::fromValue(ushort(54321));
    v["uchar"] = QVariant::fromValue(uchar(250));
    v["float"] = QVariant::fromValue(1.5f);
    v["nullptr"] = QVariant::fromValue(nullptr);
    v["color"] = QColor(1, 2, 3, 4);
    v["transform"] = QTransform(1, 2, 3, 4, 5, 6);
    v["matrix4x4"] = QMatrix4x4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    v["vector2d"] = QVector2D(1, 2);
    v["quaternion"] = QQuaternion(1, 2, 3, 4);
    v["string list"] = QStringList{"a", "", QString()};
    v["byte array list"] = QVariant::fromValue(QByteArrayList{"x", QByteArray()});
    v["hash"] = QVariantHash{{"h", 1}};
    v["variant in a variant"] = QVariant(QMetaType::QVariant, &v["int"]);
    QVariantList list;
    for (auto it = v.cbegin(); it != v.cend(); ++it)
        list.append(it.value());
    v["list of every one"] = list;
    v["map of every one"] = QVariantMap(v);
    v["empty list"] = QVariantList();
    v["list of one"] = QVariantList{QVariantMap{{"m", QVariantList{1}}}};
    return v;
}

} // namespace

class tst_RNSettingsFuzz : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void carriedValues();
    void valuesNotCarried_data();
    void valuesNotCarried();
    void patternsAsText_data();
    void patternsAsText();
    void streams_data();
    void streams();
    void files_data();
    void files();
};

// Every type the reader carries: what Qt's own reader reads from the text
// the writer gives, ours reads; read and written again, the text stays.
void tst_RNSettingsFuzz::carriedValues()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QVariantMap values = everyCarriedValue();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QByteArray text = encode({{it.key(), it.value()}, {QStringLiteral("in a list"), QVariantList{it.value(), 1}}});
        const QString file = dir.filePath(QStringLiteral("%1.ini").arg(qHash(it.key())));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(text) == text.size());
        f.close();
        QSettings qt(file, QSettings::IniFormat);
        QSettings::SettingsMap byQt;
        for (const QString &key : qt.allKeys())
            byQt.insert(key, qt.value(key));
        QSettings::SettingsMap ours;
        QStringList notRead;
        QVERIFY(decode(text, &ours, &notRead));
        QVERIFY2(notRead.isEmpty(), qPrintable(it.key() + QLatin1String(": ") + notRead.join(QLatin1Char(';'))));
        ours = asRead(ours);
        QVERIFY2(describe(ours) == describe(byQt),
                 (it.key().toUtf8() + "\n" + text + "\nQt:\n" + describe(byQt) + "ours:\n" + describe(ours)).constData());
        QByteArray why;
        QVERIFY2(reachesFixedPoint(text, &why), (it.key().toUtf8() + "\n" + why).constData());
    }
}

void tst_RNSettingsFuzz::valuesNotCarried_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("why");
    const QString notRead = QStringLiteral("a value of type %1, which is not read");
    // Its stream holds a function's address, which Qt would call.
    QTest::newRow("easing curve") << QVariant(QEasingCurve(QEasingCurve::OutBounce)) << notRead.arg("QEasingCurve");
    // Qt decodes a picture of any size the file declares.
    QTest::newRow("image") << QVariant(QImage(2, 2, QImage::Format_ARGB32)) << notRead.arg("QImage");
    // A count Qt's reader reserves.
    QTest::newRow("polygon") << QVariant(QPolygon(2)) << notRead.arg("QPolygon");
    QTest::newRow("in a list") << QVariant(QVariantList{1, QVariant(QPolygon(2))}) << notRead.arg("QPolygon");
    // Values a script cannot hold: a size policy reaches it as an empty
    // object, a date past a script Date's range as an invalid Date.
    QTest::newRow("size policy") << QVariant(QMetaType::QSizePolicy, nullptr) << notRead.arg("QSizePolicy");
    const QString pastDates = QStringLiteral("a date past the range of a script's Date");
    QTest::newRow("date after a script's range") << QVariant(QDate(275760, 9, 14)) << pastDates;
    // Qt has no year 0: its year -271822 is a script's -271821, whose 20
    // April is the first day a script's Date holds.
    QTest::newRow("date and time before a script's range")
        << QVariant(QDateTime(QDate(-271822, 4, 19), QTime(23, 59, 59, 999), Qt::UTC)) << pastDates;
    QTest::newRow("date and time in a map")
        << QVariant(QVariantMap{{"d", QDateTime(QDate(300000, 1, 1), QTime(1, 2, 3), Qt::LocalTime)}}) << pastDates;
}

// A value of a type the reader does not carry is not read, its key named,
// and written back as the file held it.
void tst_RNSettingsFuzz::valuesNotCarried()
{
    QFETCH(QVariant, value);
    QFETCH(QString, why);
    const QByteArray text = encode({{QStringLiteral("k"), value}, {QStringLiteral("other"), 1}});
    QSettings::SettingsMap map;
    QStringList notRead;
    QVERIFY(decode(text, &map, &notRead));
    QCOMPARE(map.keys(), (QStringList{QStringLiteral("k"), QStringLiteral("other")}));
    QVERIFY(RNSettingsIni::isKeptText(map.value(QStringLiteral("k"))));
    QCOMPARE(notRead, QStringList{QStringLiteral("k: ") + why});
    QCOMPARE(encode(map), text);
}

void tst_RNSettingsFuzz::patternsAsText_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("shown");
    const QVariantMap patterns = everyPattern();
    const QVariant regExp = patterns.value("regexp");
    const QVariant regular = patterns.value("regularexpression");
    QTest::newRow("QRegExp") << regExp << QVariant(QStringLiteral("a+b"));
    QTest::newRow("QRegularExpression") << regular << QVariant(QStringLiteral("x(y)?"));
    // A list of two items is written as their texts, one of one item and
    // a map as one stream.
    QTest::newRow("in a list of two") << QVariant(QVariantList{regExp, 1})
                                      << QVariant(QVariantList{QStringLiteral("a+b"), QStringLiteral("1")});
    QTest::newRow("in a list of one") << QVariant(QVariantList{regular}) << QVariant(QVariantList{QStringLiteral("x(y)?")});
    QTest::newRow("in a map") << QVariant(QVariantMap{{"p", regular}, {"n", 2}})
                              << QVariant(QVariantMap{{"p", QStringLiteral("x(y)?")}, {"n", 2}});
}

// A pattern is never built from a file (Qt compiles a QRegExp as it copies
// one, and the script engine a pattern as it reaches a script): its text
// stands in its place, and the value is written back as the file held it.
void tst_RNSettingsFuzz::patternsAsText()
{
    QFETCH(QVariant, value);
    QFETCH(QVariant, shown);
    const QByteArray text = encode({{QStringLiteral("k"), value}, {QStringLiteral("other"), 1}});
    QSettings::SettingsMap map;
    QStringList notRead;
    QVERIFY(decode(text, &map, &notRead));
    QCOMPARE(notRead, QStringList());
    const QVariant read = map.value(QStringLiteral("k"));
    QVERIFY(RNSettingsIni::isKeptValue(read));
    QCOMPARE(read.value<RNSettingsIni::KeptValue>().shown, shown);
    QCOMPARE(encode(map), text);
}

void tst_RNSettingsFuzz::streams_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QByteArray>("bytes");
    const auto row = [](const char *name, QDataStream::Version version, const QByteArray &bytes) {
        QTest::newRow(name) << int(version) << bytes;
    };
    for (const QDataStream::Version version : {QDataStream::Qt_4_0, QDataStream::Qt_5_6}) {
        const bool old = version == QDataStream::Qt_4_0;
        const auto named = [old](const char *name) { return QByteArray(name) + (old ? " (@Variant)" : " (@DateTime)"); };
        // Counts and sizes no bytes hold, of every kind Qt's reader takes.
        for (const auto &[name, type] : {std::make_pair("list", 9), std::make_pair("string list", 11),
                                         std::make_pair("map", 8), std::make_pair("hash", 28),
                                         std::make_pair("text", 10), std::make_pair("bytes", 12),
                                         std::make_pair("bits", 13), std::make_pair("url", 17)}) {
            const QByteArray count = named(name) + " of a huge count";
            row(count.constData(), version, header(quint32(type), version) + u32(0x30000000) + u32(1) + u32(1));
        }
        const QByteArray user = named("a user type of a huge name");
        row(user.constData(), version, header(old ? 127 : 1024, version) + u32(0x7fffffff) + "QPoint");
        QByteArray nested;
        for (int i = 0; i < 150; ++i)
            nested += header(9, version) + u32(1);
        const QByteArray deep = named("lists nested 150 deep");
        row(deep.constData(), version, nested + header(2, version) + u32(5));
        QByteArray variants;
        for (int i = 0; i < 150; ++i)
            variants += header(old ? 138 : 41, version);
        const QByteArray wrapped = named("variants nested 150 deep");
        row(wrapped.constData(), version, variants + header(2, version) + u32(5));
        const QVariantMap values = everyCarriedValue();
        const QByteArray every = named("every carried value");
        row(every.constData(), version, streamed(QVariant(values), version));
        const QByteArray patterns = named("patterns");
        row(patterns.constData(), version, streamed(QVariant(everyPattern()), version));
    }
    QByteArray spec = streamed(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC), QDataStream::Qt_5_6);
    for (const int value : {3, 4, 7, 255}) {
        spec[spec.size() - 1] = char(value);
        const QByteArray name = "a date and time of time spec " + QByteArray::number(value);
        row(name.constData(), QDataStream::Qt_5_6, spec);
    }
    QByteArray zone = spec;
    zone[zone.size() - 1] = char(Qt::TimeZone);
    row("a date and time in an unknown zone", QDataStream::Qt_5_6, zone + streamed(QString("Nowhere/Zone"), QDataStream::Qt_5_6).mid(5));
    row("a date and time of a zone of a huge name", QDataStream::Qt_5_6, zone + u32(0x7ffffffe));
    row("a date and time in an offset zone", QDataStream::Qt_5_6,
        streamed(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), QTimeZone(3600)), QDataStream::Qt_5_6));
}

// The seed and its mutants as streamed values: each one read (or refused)
// and, read, written and read again until the text stays.
void tst_RNSettingsFuzz::streams()
{
    QFETCH(int, version);
    QFETCH(QByteArray, bytes);
    Mutator mutator(qHash(QByteArray(QTest::currentDataTag())));
    const int mutants = mutantsOf(bytes);
    for (int i = 0; i <= mutants; ++i) {
        const QByteArray mutant = i == 0 ? bytes : mutator.stream(bytes, QDataStream::Version(version));
        QVariant value;
        QString why;
        // As the file's text gives it: with the closing parenthesis, which
        // Qt's reader takes in too.
        const bool carried =
            RNSettingsIni::streamedValue(mutant + ')', QDataStream::Version(version), &value, &why);
        QVERIFY2(carried || !why.isEmpty(), "a refusal without a reason");
        const QByteArray text = "[General]\nb=1\n" + valueLine("k", mutant, QDataStream::Version(version));
        QSettings::SettingsMap map;
        QStringList notRead;
        QVERIFY(decode(text, &map, &notRead));
        QVERIFY(map.contains(QStringLiteral("k")));
        QCOMPARE(!RNSettingsIni::isKeptText(map.value(QStringLiteral("k"))), carried);
        QByteArray fault;
        QVERIFY2(reachesFixedPoint(text, &fault),
                 ("mutant " + QByteArray::number(i) + ": " + mutant.toHex() + "\n" + fault).constData());
    }
}

void tst_RNSettingsFuzz::files_data()
{
    QTest::addColumn<QByteArray>("text");
    QByteArray open;
    for (int i = 0; i < 3000; ++i)
        open += "[a\n";
    QTest::newRow("sections without their end") << open + "[b]\nk=1\n";
    QTest::newRow("a byte order mark and a key") << QByteArray("\xef\xbb\xbfk=old\n[s]\nx=caf\xc3\xa9\n");
    QTest::newRow("a byte order mark and a section") << QByteArray("\xef\xbb\xbf[s]\nx=1\n");
    QTest::newRow("a list of a huge count") << QByteArray("a=@Variant(\\0\\0\\0\\t0\\0\\0\\0\\x1\\0\\0\\0\\x1\\0)\nb=1\n");
    QTest::newRow("values in lists") << QByteArray("l=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5), x, @Invalid()\n"
                                                   "m=@DateTime(\\0\\0\\0\\x10\\0), @@y\n");
    QTest::newRow("every carried value") << encode(everyCarriedValue());
    QTest::newRow("patterns") << encode(everyPattern());
}

// The seed and its mutants as whole files: each one read, written and read
// again until the text stays.
void tst_RNSettingsFuzz::files()
{
    QFETCH(QByteArray, text);
    Mutator mutator(qHash(QByteArray(QTest::currentDataTag())));
    const int mutants = mutantsOf(text);
    for (int i = 0; i <= mutants; ++i) {
        const QByteArray mutant = i == 0 ? text : mutator.text(text);
        QByteArray fault;
        QVERIFY2(reachesFixedPoint(mutant, &fault),
                 ("mutant " + QByteArray::number(i) + ": " + mutant.left(2000).toPercentEncoding(" =[]\n@()") + "\n"
                  + fault).constData());
    }
}

QTEST_GUILESS_MAIN(tst_RNSettingsFuzz)
#include "tst_rnsettingsfuzz.moc"
