// Received UTF-8 as script text: every byte, a leading U+FEFF kept (one or
// several), malformed input replaced as QString::fromUtf8() replaces it;
// JSON text whose strings keep such a mark through Qt's parser.
#include <wexatext.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtTest/QtTest>

// Qt Test pairs the slots by name: a slot ending in _data fills a table, and the slot without that
// ending then runs once per row, reading the row with QFETCH. Renaming one of a pair means
// renaming the other.
class tst_WexaText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fromUtf8_data();
    void fromUtf8();
    void jsonMarks_data();
    void jsonMarks();
};

namespace {

// UTF-16 units as a text, NULs included.
QString units(std::initializer_list<ushort> list)
{
    // Built unit by unit because a text given as const char * would end at the first 0. Characters
    // above U+FFFF must come as their two surrogates.
    QString text;
    for (ushort u : list)
        text.append(QChar(u));
    return text;
}

const ushort Mark = 0xfeff;
const ushort Replacement = 0xfffd;

} // namespace

void tst_WexaText::fromUtf8_data()
{
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("only a mark") << QByteArray("\xef\xbb\xbf") << units({Mark});
    QTest::newRow("two marks") << QByteArray("\xef\xbb\xbf\xef\xbb\xbf") << units({Mark, Mark});
    QTest::newRow("three marks and text")
        << QByteArray("\xef\xbb\xbf\xef\xbb\xbf\xef\xbb\xbfx") << units({Mark, Mark, Mark, 'x'});
    QTest::newRow("mark and text") << QByteArray("\xef\xbb\xbfx") << units({Mark, 'x'});
    QTest::newRow("mark in the middle") << QByteArray("x\xef\xbb\xbfy") << units({'x', Mark, 'y'});
    QTest::newRow("mark at the end") << QByteArray("x\xef\xbb\xbf") << units({'x', Mark});
    // NULs need the explicit length 4: without it QByteArray takes the bytes up to the first NUL,
    // here none.
    QTest::newRow("NULs") << QByteArray("\0a\0\0", 4) << units({0, 'a', 0, 0});
    QTest::newRow("mark, NUL, text") << QByteArray("\xef\xbb\xbf\0x", 5) << units({Mark, 0, 'x'});
    QTest::newRow("mark and NULs only") << QByteArray("\xef\xbb\xbf\0\0", 5) << units({Mark, 0, 0});
    // UTF-8 sequences of two, three and four bytes after the mark. The last, F0 9F 98 80, is
    // U+1F600 and becomes the pair D83D DE00, so 12 bytes give five units.
    QTest::newRow("mark and other characters")
        << QByteArray("\xef\xbb\xbf\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80")
        << units({Mark, 0xe9, 0x20ac, 0xd83d, 0xde00});
    // The literal is split since b is a hex digit and would otherwise become part of the \xff
    // escape.
    QTest::newRow("invalid byte") << QByteArray("a\xff" "b") << units({'a', Replacement, 'b'});
    QTest::newRow("mark, invalid byte") << QByteArray("\xef\xbb\xbf\xff") << units({Mark, Replacement});
    // C0 AF would decode to U+002F in two bytes where one is enough. Each of the two bytes gives a
    // replacement of its own, as do the three of the surrogate form below.
    QTest::newRow("overlong form") << QByteArray("\xc0\xaf") << units({Replacement, Replacement});
    QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << units({Replacement, Replacement, Replacement});
    QTest::newRow("truncated sequence") << QByteArray("a\xe2\x82") << units({'a', Replacement, Replacement});
    QTest::newRow("truncated mark") << QByteArray("\xef\xbb") << units({Replacement, Replacement});
    QTest::newRow("truncated mark, text") << QByteArray("\xef\xbb" "x") << units({Replacement, Replacement, 'x'});
    QTest::newRow("mark, truncated sequence") << QByteArray("\xef\xbb\xbf\xe2\x82")
                                              << units({Mark, Replacement, Replacement});
    QTest::newRow("mark of UTF-16") << QByteArray("\xff\xfex") << units({Replacement, Replacement, 'x'});
}

void tst_WexaText::fromUtf8()
{
    QFETCH(QByteArray, utf8);
    QFETCH(QString, text);
    const QString got = wexa_text_from_utf8(utf8.constData(), utf8.size());
    QCOMPARE(got, text);
    QCOMPARE(got.size(), text.size());
    // The array form takes every byte too, NULs and all.
    QCOMPARE(wexa_text_from_utf8(utf8), text);
    // Without a leading mark it is QString::fromUtf8() exactly, malformed
    // input included; with one, fromUtf8() loses just that first mark.
    const QString qt = QString::fromUtf8(utf8.constData(), utf8.size());
    // For the row with two marks, fromUtf8() gives one mark, and the one put back in front makes
    // two again.
    if (utf8.startsWith("\xef\xbb\xbf"))
        QCOMPARE(QString(QChar(Mark)) + qt, text);
    else
        QCOMPARE(qt, text);
    // Text that came in whole goes back out as the same bytes.
    if (!text.contains(QChar(Replacement)))
        QCOMPARE(got.toUtf8(), utf8);
}

namespace {

// The strings of a parsed document: an array's items, an object's member
// names and values, in order.
QStringList jsonStrings(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // A parse failure comes back as one marker string, so a row can expect broken JSON through the
    // same list comparison as the others.
    if (error.error != QJsonParseError::NoError)
        return {QStringLiteral("(not JSON)")};
    QStringList strings;
    if (document.isArray()) {
        const QJsonArray array = document.array();
        for (const QJsonValue &value : array)
            strings << value.toString();
    }
    // For an array, object() is empty and the loop adds nothing, so no else is needed.
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it)
        strings << it.key() << it.value().toString();
    return strings;
}

} // namespace

void tst_WexaText::jsonMarks_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("escaped");
    QTest::addColumn<QStringList>("strings"); // as the parser gives them from escaped
    const QString mark = QString(QChar(Mark));
    QTest::newRow("no mark") << QByteArray(R"(["x","y"])") << QByteArray(R"(["x","y"])") << QStringList{"x", "y"};
    QTest::newRow("a value") << QByteArray("{\"k\":\"\xef\xbb\xbfx\"}") << QByteArray(R"({"k":"\ufeffx"})")
                             << QStringList{"k", mark + "x"};
    QTest::newRow("a member name") << QByteArray("{\"\xef\xbb\xbfk\":\"x\"}") << QByteArray(R"({"\ufeffk":"x"})")
                                   << QStringList{mark + "k", "x"};
    // Only the first mark is escaped: after that the second is no longer at the start of its
    // string and stays as bytes.
    QTest::newRow("two marks") << QByteArray("[\"\xef\xbb\xbf\xef\xbb\xbf\"]")
                               << QByteArray("[\"\\ufeff\xef\xbb\xbf\"]") << QStringList{mark + mark};
    QTest::newRow("a mark alone") << QByteArray("[\"\xef\xbb\xbf\"]") << QByteArray(R"(["\ufeff"])")
                                  << QStringList{mark};
    QTest::newRow("in the middle") << QByteArray("[\"x\xef\xbb\xbf\"]") << QByteArray("[\"x\xef\xbb\xbf\"]")
                                   << QStringList{"x" + mark};
    // The first string's mark follows an escaped quote, which opens nothing, so it stays. The
    // second string ends in an escaped backslash, so the quote after it does close it, and the
    // third string's mark counts as leading again.
    QTest::newRow("after an escaped quote")
        << QByteArray("[\"a\\\"\xef\xbb\xbf\",\"\xef\xbb\xbf\\\\\",\"\xef\xbb\xbf\"]")
        << QByteArray("[\"a\\\"\xef\xbb\xbf\",\"\\ufeff\\\\\",\"\\ufeff\"]")
        << QStringList{"a\"" + mark, mark + "\\", mark};
    QTest::newRow("before the document") << QByteArray("\xef\xbb\xbf[\"\xef\xbb\xbfx\"]")
                                         << QByteArray("\xef\xbb\xbf[\"\\ufeffx\"]") << QStringList{mark + "x"};
    // The text ends inside an escape here and right after a closing quote in the next row, so the
    // scan has to stop at the end both times.
    QTest::newRow("cut after a backslash") << QByteArray("[\"\xef\xbb\xbf\\") << QByteArray("[\"\\ufeff\\")
                                           << QStringList{"(not JSON)"};
    QTest::newRow("cut after a quote") << QByteArray("[\"x\xef\xbb\xbf\"") << QByteArray("[\"x\xef\xbb\xbf\"")
                                       << QStringList{"(not JSON)"};
}

void tst_WexaText::jsonMarks()
{
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, escaped);
    QFETCH(QStringList, strings);
    const QByteArray got = wexa_json_escape_leading_marks(json);
    QCOMPARE(got, escaped);
    // The bytes alone would not show that the marks survive, so the result also goes through Qt's
    // parser.
    QCOMPARE(jsonStrings(got), strings);
}

QTEST_GUILESS_MAIN(tst_WexaText)
#include "tst_wexatext.moc"
