// Received UTF-8 as script text: every byte, a leading U+FEFF kept (one or
// several), malformed input replaced as QString::fromUtf8() replaces it.
#include <wexatext.h>

#include <QtTest/QtTest>

class tst_WexaText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fromUtf8_data();
    void fromUtf8();
};

namespace {

// UTF-16 units as a text, NULs included.
QString units(std::initializer_list<ushort> list)
{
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
    QTest::newRow("NULs") << QByteArray("\0a\0\0", 4) << units({0, 'a', 0, 0});
    QTest::newRow("mark, NUL, text") << QByteArray("\xef\xbb\xbf\0x", 5) << units({Mark, 0, 'x'});
    QTest::newRow("mark and NULs only") << QByteArray("\xef\xbb\xbf\0\0", 5) << units({Mark, 0, 0});
    QTest::newRow("mark and other characters")
        << QByteArray("\xef\xbb\xbf\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80")
        << units({Mark, 0xe9, 0x20ac, 0xd83d, 0xde00});
    QTest::newRow("invalid byte") << QByteArray("a\xff" "b") << units({'a', Replacement, 'b'});
    QTest::newRow("mark, invalid byte") << QByteArray("\xef\xbb\xbf\xff") << units({Mark, Replacement});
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
    if (utf8.startsWith("\xef\xbb\xbf"))
        QCOMPARE(QString(QChar(Mark)) + qt, text);
    else
        QCOMPARE(qt, text);
    // Text that came in whole goes back out as the same bytes.
    if (!text.contains(QChar(Replacement)))
        QCOMPARE(got.toUtf8(), utf8);
}

QTEST_GUILESS_MAIN(tst_WexaText)
#include "tst_wexatext.moc"
