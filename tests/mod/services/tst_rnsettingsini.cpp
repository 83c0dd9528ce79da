// The settings' INI format against Qt's own IniFormat: the same maps give
// the same bytes, and the same bytes the same values, on random maps of
// every kind of key and value, on random INI text and on hand-written
// files. Each file is read at a name of its own: QSettings keeps a read
// file's keys by name for the process.
#include "services/rnsettingsini.h"
#include "rnsettingsvalues.h"

#include <QtCore/QDataStream>
#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>
#include <QtCore/QRect>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

namespace {

using namespace RNSettingsValues;

// The map as QSettings shows it: a key read at the name QSettings makes of
// it (no slash at its ends, none doubled: "/" reads the key ""), nothing
// for the empty key itself.
QSettings::SettingsMap asShown(const QSettings::SettingsMap &map)
{
    QSettings::SettingsMap shown;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QString name = it.key().split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
        shown.insert(it.key(), it.key().isEmpty() ? QVariant() : map.value(name));
    }
    return shown;
}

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

// What a QSettings of format reads from file: every key, and its status;
// the values' bytes as UTF-8 with utf8.
QSettings::SettingsMap readWith(const QString &file, QSettings::Format format, QSettings::Status *status = nullptr,
                                bool utf8 = false)
{
    QSettings settings(file, format);
    if (utf8)
        settings.setIniCodec("UTF-8");
    QSettings::SettingsMap map;
    const QStringList keys = settings.allKeys();
    for (const QString &key : keys)
        map.insert(key, settings.value(key));
    if (status)
        *status = settings.status();
    return map;
}

bool writeBytes(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The file's bytes; none when there is no file (QSettings makes none for
// no keys).
QByteArray readBytes(const QString &file)
{
    QFile f(file);
    if (!f.exists())
        return QByteArray();
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

// Random keys and values of every kind the format writes.
class Random
{
public:
    explicit Random(quint32 seed) : m_random(seed) {}

    int below(int n) { return int(m_random.bounded(quint32(n))); }

    // A character of a text: ASCII (the format's own signs among them),
    // a control character, Latin-1, the BMP, or a surrogate pair.
    void addChar(QString *text)
    {
        static const char signs[] = " ;,=\"\\@%/[]#$\t'?xXuU0123456789abcdefABCDEF";
        switch (below(8)) {
        case 0: text->append(QChar(ushort(below(0x20)))); break;
        case 1: text->append(QChar(ushort(0x7f + below(0x81)))); break;
        case 2: text->append(QChar(ushort(0x100 + below(0xd800 - 0x100)))); break;
        case 3: {
            const uint code = 0x10000 + uint(below(0x100000));
            text->append(QChar(QChar::highSurrogate(code)));
            text->append(QChar(QChar::lowSurrogate(code)));
            break;
        }
        case 4:
        case 5: text->append(QLatin1Char(signs[below(sizeof(signs) - 1)])); break;
        default: text->append(QLatin1Char(char(0x20 + below(0x5f))));
        }
    }
    QString text(int maxLength)
    {
        QString t;
        const int n = below(maxLength + 1);
        for (int i = 0; i < n; ++i)
            addChar(&t);
        if (below(6) == 0)
            t.prepend(below(2) ? QStringLiteral("@") : QStringLiteral("@@"));
        if (below(8) == 0)
            t.append(QLatin1Char(' '));
        if (below(8) == 0)
            t.prepend(QLatin1Char(' '));
        if (below(10) == 0)
            t = QStringLiteral("@ByteArray(%1)").arg(t);
        return t;
    }
    // A key of one to three parts without empty ones (QSettings drops
    // those); now and then "General" in any case as the group.
    QString key()
    {
        const int parts = 1 + below(3);
        QStringList names;
        for (int i = 0; i < parts; ++i) {
            QString name = i == 0 && below(10) == 0 ? QStringLiteral("GeNeral") : text(6);
            name.remove(QLatin1Char('/'));
            if (name.isEmpty())
                name = QString(QLatin1Char(char('a' + below(26))));
            names.append(name);
        }
        return names.join(QLatin1Char('/'));
    }
    QVariant simple()
    {
        switch (below(12)) {
        case 0: return text(12);
        case 1: return below(1 << 30) - (1 << 29);
        case 2: return qint64(m_random.generate64());
        case 3: return quint32(m_random.generate());
        case 4: return (m_random.generateDouble() - 0.5) * std::pow(10.0, below(40) - 20);
        case 5: return bool(below(2));
        case 6: return QRect(below(2000) - 1000, below(2000) - 1000, below(2000) - 1000, below(2000) - 1000);
        case 7: return QSize(below(2000) - 1000, below(2000) - 1000);
        case 8: return QPoint(below(2000) - 1000, below(2000) - 1000);
        case 9: {
            QByteArray bytes;
            const int n = below(20);
            for (int i = 0; i < n; ++i)
                bytes.append(char(below(256)));
            return bytes;
        }
        case 10: return QVariant();
        default: return float(m_random.generateDouble());
        }
    }
    QVariant value()
    {
        switch (below(10)) {
        case 0: {
            QStringList list;
            const int n = below(2) ? below(2) : below(5);
            for (int i = 0; i < n; ++i)
                list.append(text(8));
            return list;
        }
        case 1: {
            QVariantList list;
            const int n = below(2) ? below(2) : below(5);
            for (int i = 0; i < n; ++i)
                list.append(below(3) ? simple() : QVariant(text(6)));
            return list;
        }
        case 2: {
            QVariantMap map;
            const int n = below(4);
            for (int i = 0; i < n; ++i)
                map.insert(text(5), simple());
            return map;
        }
        case 3: return QDateTime::fromMSecsSinceEpoch(qint64(m_random.bounded(1u << 31)) * 1000, Qt::UTC);
        case 4:
        case 5: return text(20);
        default: return simple();
        }
    }
    // INI text from the format's own signs and lines of every kind.
    QByteArray iniText()
    {
        static const char *const pieces[] = {
            "[", "]", "=", ";", "\"", "\\", "\n", "\r", "\r\n", " ", "\t", ",", "%", "%U", "%4", "%41", "%U00e9",
            "\\x", "\\x4e2d", "\\0", "\\07", "\\n", "\\\n", "\\\r\n", "\\q", "@", "@@", "@ByteArray(", "@Rect(",
            "@Size(1 2)", "@Point(1)2 3)", "@Invalid()", "@String(", ")", "general", "%General", "[General]\n",
            "[a]\n", "[a\\b]\n", "a\\b=", "k=", "key", "1", "x", "\xc3\xa9", "\xff", "\xef\xbb\xbf", "\"a, b\"",
            "@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)", "[%47eneral]"};
        QByteArray out;
        if (below(8) == 0)
            out = "\xef\xbb\xbf";
        const int n = below(40);
        for (int i = 0; i < n; ++i)
            out += pieces[below(int(sizeof(pieces) / sizeof(pieces[0])))];
        return out;
    }

private:
    QRandomGenerator m_random;
};

} // namespace

class tst_RNSettingsIni : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void randomMaps();
    void randomText();
    void handWritten_data();
    void handWritten();
    void rewrite();
    void rewriteAfterByteOrderMark();
    void rewriteKeepsOtherSpellings_data();
    void rewriteKeepsOtherSpellings();

private:
    // A new name in the test's folder.
    QString newFile()
    {
        return m_dir->filePath(QStringLiteral("f%1.ini").arg(++m_files));
    }
    // Reads bytes with Qt's IniFormat and with ours (each at a name of its
    // own) and through decode(); fails the test where they differ.
    void compareReads(const QByteArray &bytes, const QByteArray &context);

    QScopedPointer<QTemporaryDir> m_dir;
    int m_files = 0;
    quint32 m_seed = 0;
};

void tst_RNSettingsIni::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    m_seed = QRandomGenerator::global()->generate();
}

void tst_RNSettingsIni::cleanup()
{
    m_dir.reset();
}

void tst_RNSettingsIni::compareReads(const QByteArray &bytes, const QByteArray &context)
{
    const QString forQt = newFile();
    const QString forUs = newFile();
    // A byte order mark is no part of the text: Qt's reader kept it in
    // the first key (and so read a file beginning with a section as
    // malformed). Qt reads the text after it as UTF-8, as it reads the
    // text of a file that has one; a blank line in its place keeps a
    // second mark from being taken for one.
    const bool bom = bytes.startsWith("\xef\xbb\xbf");
    QVERIFY(writeBytes(forQt, bom ? '\n' + bytes.mid(3) : bytes) && writeBytes(forUs, bytes));
    QSettings::Status qtStatus = QSettings::NoError;
    const QSettings::SettingsMap qt = readWith(forQt, QSettings::IniFormat, &qtStatus, bom);
    const QSettings::SettingsMap ours = asRead(readWith(forUs, RNSettingsIni::format()));
    QSettings::SettingsMap decoded;
    const bool wellFormed = RNSettingsIni::decode(bytes, &decoded);
    decoded = asShown(asRead(decoded));
    const QByteArray what = context + "\nfile: " + bytes.toPercentEncoding(" =[];,\"@") + "\nQt:\n" + describe(qt);
    QVERIFY2(describe(ours) == describe(qt), (what + "ours:\n" + describe(ours)).constData());
    QVERIFY2(describe(decoded) == describe(qt), (what + "decoded:\n" + describe(decoded)).constData());
    QVERIFY2(wellFormed == (qtStatus == QSettings::NoError), (what + "status " + QByteArray::number(qtStatus)).constData());
    QCOMPARE(RNSettingsIni::isMalformed(QFileInfo(forUs).absoluteFilePath()), !wellFormed);
}

// Random maps written by Qt's INI and by ours: the same bytes, which each
// side reads as the other does.
void tst_RNSettingsIni::randomMaps()
{
    Random random(m_seed);
    for (int round = 0; round < 200; ++round) {
        QSettings::SettingsMap map;
        const int keys = random.below(2) ? random.below(4) : random.below(30);
        for (int i = 0; i < keys; ++i)
            map.insert(random.key(), random.value());
        const QByteArray context = "seed " + QByteArray::number(m_seed) + ", round " + QByteArray::number(round);

        const QString byQt = newFile();
        const QString byUs = newFile();
        {
            QSettings qt(byQt, QSettings::IniFormat);
            QSettings ours(byUs, RNSettingsIni::format());
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                qt.setValue(it.key(), it.value());
                ours.setValue(it.key(), it.value());
            }
            qt.sync();
            ours.sync();
            QCOMPARE(qt.status(), QSettings::NoError);
            QCOMPARE(ours.status(), QSettings::NoError);
        }
        const QByteArray qtBytes = readBytes(byQt);
        QVERIFY2(readBytes(byUs) == qtBytes, (context + "\nQt:\n" + qtBytes + "\nours:\n" + readBytes(byUs)).constData());
        QVERIFY2(RNSettingsIni::encode(map) == qtBytes,
                 (context + "\nQt:\n" + qtBytes.toPercentEncoding(" =[]\n") + "\nencoded:\n"
                  + RNSettingsIni::encode(map).toPercentEncoding(" =[]\n")).constData());
        compareReads(qtBytes, context);
        if (QTest::currentTestFailed())
            return;
    }
}

// Random INI text, malformed too: what Qt's reader reads, ours reads.
void tst_RNSettingsIni::randomText()
{
    Random random(m_seed);
    for (int round = 0; round < 2000; ++round) {
        compareReads(random.iniText(), "seed " + QByteArray::number(m_seed) + ", round " + QByteArray::number(round));
        if (QTest::currentTestFailed())
            return;
    }
}

void tst_RNSettingsIni::handWritten_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("keys before a section") << QByteArray("a=1\nb = two words \n[s]\nc=3\n");
    QTest::newRow("comments") << QByteArray("; top\n[s] ; after\n  ; indented\nk=v ; tail\nq=\"a;b\" ; c\n");
    QTest::newRow("quotes") << QByteArray("[q]\na=\" x \"\nb=\"a\" \"b\"\nc=\"unterminated\nd=e\n");
    QTest::newRow("lists") << QByteArray("l=a, b ,c\ne=\"\", \"\"\none=x,\nq=\"a,b\", c\nat=@@a, b\nv=@Invalid(), x\n");
    QTest::newRow("continuation") << QByteArray("k=a\\\nb\nm=c\\\r\nd\nn=e\\\n\rf\n");
    QTest::newRow("CR LF") << QByteArray("[s]\r\na=1\r\nb=\"x\r\ny\"\r\n\r\n[t]\rc=2\r");
    QTest::newRow("BOM") << QByteArray("\xef\xbb\xbf[s]\nk=caf\xc3\xa9\n");
    QTest::newRow("BOM before a key") << QByteArray("\xef\xbb\xbfk=\xe4\xb8\xad\n");
    QTest::newRow("Latin-1 bytes") << QByteArray("k=caf\xc3\xa9 \xff\n");
    QTest::newRow("escapes") << QByteArray("k=\\a\\b\\f\\n\\r\\t\\v\\0\\\"\\\\\\?\\'\\q\\x4e2d\\x41g\\101\\7777\\x\n"
                                          "t=\\x\nu=\\\nw=\\x41");
    QTest::newRow("trailing spaces kept by an escape") << QByteArray("k=a  \\t  \nm=b \\\nn=c  \\");
    QTest::newRow("escaped keys") << QByteArray("[%C3%A9]\n%U4e2D=1\n%4=2\n%GG=3\n%U12=4\na\\b=5\n%=6\n% 1=7\n");
    QTest::newRow("General sections") << QByteArray("[general]\na=1\n[%GENERAL]\nb=2\n[ General ]\nc=3\n[%General]\nd=4\n");
    QTest::newRow("duplicate sections") << QByteArray("[s]\na=1\nb=1\n[t]\nx=0\n[s]\na=2\n");
    QTest::newRow("one key spelt twice") << QByteArray("a\\b=general\n[a]\nb=section\n[a\\c]\nd=1\n[a]\nc\\d=2\n");
    QTest::newRow("malformed lines") << QByteArray("[s]\nno equals\nk=v\n=empty key\n[unterminated\nx=1\n]\n");
    QTest::newRow("section with a comment") << QByteArray("[a;b]\nk=1\n[c]d\nm=2\n");
    QTest::newRow("at forms") << QByteArray("r=@Rect(1 2 3 4)\ns=@Size(5 6)\np=@Point(7 8)\nbad=@Rect(1 2)\n"
                                           "odd=@Point(1)2 3)\nb=@ByteArray(\\0\\x1\\xff)\ni=@Invalid()\n"
                                           "at=@@x\nn=@nothing\ns0=@String(a\\0b)\nv=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\n");
    QTest::newRow("empty section name") << QByteArray("[]\nk=1\n[ ]\nm=2\n");
    QTest::newRow("empty keys") << QByteArray("=top\n[]\n=slash\n[s]\n=in s\n");
    QTest::newRow("equals in quotes") << QByteArray("\"a=b\"=c\nk=\"=\"=\n");
}

void tst_RNSettingsIni::handWritten()
{
    QFETCH(QByteArray, bytes);
    compareReads(bytes, QTest::currentDataTag());
}

// A file written anew over one with its keys in another order: Qt on Unix
// keeps no order of a file's keys, and neither do we.
void tst_RNSettingsIni::rewrite()
{
    const QByteArray old("[z]\nb=1\na=2\n[General]\ny=3\nx=4\n[%General]\nq=5\n");
    const QString byQt = newFile();
    const QString byUs = newFile();
    QVERIFY(writeBytes(byQt, old) && writeBytes(byUs, old));
    for (const auto &[file, format] : {qMakePair(byQt, QSettings::IniFormat), qMakePair(byUs, RNSettingsIni::format())}) {
        QSettings settings(file, format);
        settings.setValue(QStringLiteral("m/n"), 6);
        settings.sync();
        QCOMPARE(settings.status(), QSettings::NoError);
    }
    QCOMPARE(readBytes(byUs), readBytes(byQt));
}

// A file that begins with UTF-8's byte order mark, written anew: Qt writes
// its non-ASCII characters as raw UTF-8 without the mark (and reads them
// back as Latin-1); ours escapes them as in any file, which both read back.
void tst_RNSettingsIni::rewriteAfterByteOrderMark()
{
    const QString file = newFile();
    QVERIFY(writeBytes(file, "\xef\xbb\xbf[s]\nk=caf\xc3\xa9\n"));
    {
        QSettings settings(file, RNSettingsIni::format());
        QCOMPARE(settings.value(QStringLiteral("s/k")).toString(), QString::fromUtf8("caf\xc3\xa9"));
        settings.setValue(QStringLiteral("s/m"), QString::fromUtf8("\xe4\xb8\xad"));
        settings.sync();
        QCOMPARE(settings.status(), QSettings::NoError);
    }
    const QByteArray written = readBytes(file);
    QCOMPARE(written, QByteArray("[s]\nk=caf\\xe9\nm=\\x4e2d\n"));
    const QString copy = newFile();
    QVERIFY(writeBytes(copy, written));
    const QSettings::SettingsMap qt = readWith(copy, QSettings::IniFormat);
    QCOMPARE(qt.value(QStringLiteral("s/k")).toString(), QString::fromUtf8("caf\xc3\xa9"));
    QCOMPARE(qt.value(QStringLiteral("s/m")).toString(), QString::fromUtf8("\xe4\xb8\xad"));
}

void tst_RNSettingsIni::rewriteKeepsOtherSpellings_data()
{
    QTest::addColumn<QByteArray>("line"); // t's line, as another program wrote it
    QTest::addColumn<QVariant>("read");   // what t reads as
    const auto variant = [](const QVariant &value) { return "t=@Variant(" + escaped(streamed(value, QDataStream::Qt_4_0)) + ')'; };
    // Qt 5 with a UTF-8 codec and Qt 6 write text as raw UTF-8; read as
    // Latin-1 (as Qt 5 without a codec reads it), and written escaped as
    // such, its program read "h\u00c3\u00a9llo".
    QTest::newRow("raw UTF-8 text") << QByteArray("t=h\xc3\xa9llo") << QVariant(QString::fromLatin1("h\xc3\xa9llo"));
    QTest::newRow("raw UTF-8 list") << QByteArray("t=\xc3\xa9t\xc3\xa9, hiver")
                                    << QVariant(QStringList{QString::fromLatin1("\xc3\xa9t\xc3\xa9"), QStringLiteral("hiver")});
    // Qt writes these as texts ("true", a number), which their program
    // reads as texts.
    QTest::newRow("a boolean in @Variant") << variant(true) << QVariant(true);
    QTest::newRow("a 64-bit number in @Variant") << variant(qint64(1) << 60 | 1) << QVariant(qint64(1) << 60 | 1);
    QTest::newRow("the largest unsigned in @Variant") << variant(~quint64(0)) << QVariant(~quint64(0));
    QTest::newRow("a rectangle in @Variant") << variant(QRect(1, 2, 3, 4)) << QVariant(QRect(1, 2, 3, 4));
    QTest::newRow("nothing in @Variant") << variant(QVariant()) << QVariant();
    QTest::newRow("a text in @Variant") << variant(QStringLiteral("x")) << QVariant(QStringLiteral("x"));
    // Escapes Qt spells otherwise.
    QTest::newRow("bytes escaped otherwise") << QByteArray("t=@ByteArray(\\x0\\x61)") << QVariant(QByteArray("\0a", 2));
}

// A file of another program's: a write of another key keeps every other
// value as the file held it, byte for byte, however it reads.
void tst_RNSettingsIni::rewriteKeepsOtherSpellings()
{
    QFETCH(QByteArray, line);
    QFETCH(QVariant, read);
    const QString file = newFile();
    QVERIFY(writeBytes(file, "[General]\nb=1\n" + line + '\n'));
    {
        QSettings settings(file, RNSettingsIni::format());
        QVariant value = settings.value(QStringLiteral("t"));
        if (RNSettingsIni::isKeptValue(value))
            value = value.value<RNSettingsIni::KeptValue>().shown;
        QCOMPARE(streamed(value), streamed(read));
        settings.setValue(QStringLiteral("c"), QStringLiteral("new"));
        settings.sync();
        QCOMPARE(settings.status(), QSettings::NoError);
    }
    QCOMPARE(readBytes(file), "[General]\nb=1\nc=new\n" + line + '\n');
}

QTEST_GUILESS_MAIN(tst_RNSettingsIni)
#include "tst_rnsettingsini.moc"
