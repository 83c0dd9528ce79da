/*
 * Checks password-based encryption of bytes and of text: what is sealed opens again with the same
 * key, and anything altered or opened with another key yields an empty result. The binary tests
 * rely on the fixed field layout to work out sizes and to pick the byte to damage. The text tests
 * cover the Base64 form on top of it. The last test exchanges data with a Python script in both
 * directions, so an error made alike in encryption and decryption would still show. Slot order
 * matters for the first test, which needs a process that has not encrypted yet.
 */
#include <wexautils.h>

#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <dlfcn.h>

// Layout of the binary form: salt(16) | nonce(12) | cipher text | tag(16).
static const int Overhead = 16 + 12 + 16;

class tst_WexaCrypto : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Keep this slot first: Qt Test runs slots in the order of their declaration, and once
    // libcrypto has been loaded the opening check cannot hold.
    void libraryLoadsWithFirstUse();
    void roundTrip_data();
    void roundTrip();
    void freshSaltAndNonce();
    void refused_data();
    void refused();
    void textRoundTrip_data();
    void textRoundTrip();
    void textRefused();
    void matchesIndependentImplementation();
};

static QByteArray randomBytes(int n)
{
    // The array starts uninitialized, so the loop has to write all n bytes. bounded(256) excludes
    // its limit and gives 0 to 255.
    QByteArray data(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        data[i] = char(QRandomGenerator::global()->bounded(256));
    return data;
}

// libcrypto is loaded by the first encryption, not with the runtime library.
// Runs before any other test encrypts.
void tst_WexaCrypto::libraryLoadsWithFirstUse()
{
    const auto cryptoLoaded = [] {
        // RTLD_NOLOAD loads nothing: it returns a handle only if the library is already in the
        // process. That handle counts as a reference, which dlclose() gives back.
        void *handle = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_NOLOAD);
        if (handle)
            dlclose(handle);
        return handle != nullptr;
    };
    QVERIFY(!cryptoLoaded());
    // 44 bytes are just enough for salt, nonce and tag around an empty cipher text. The call is
    // refused, yet it must have loaded the library.
    QVERIFY(hbAesDecryptBin(QByteArray(Overhead, 'x'), "k", false).isEmpty());
    QVERIFY(cryptoLoaded());
    const QByteArray sealed = hbAesEncryptBin("data", "k");
    // GCM adds no padding, so four bytes of data give 44 + 4 = 48.
    QCOMPARE(sealed.size(), Overhead + 4);
    QCOMPARE(hbAesDecryptBin(sealed, "k", false), QByteArray("data"));
}

void tst_WexaCrypto::roundTrip_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("key");
    QTest::newRow("empty") << QByteArray() << QByteArray("k");
    QTest::newRow("text") << QByteArray("hello world") << QByteArray("secret");
    // The explicit length 5 keeps the zero bytes; without it the constructor would stop at the
    // first one and store just "a".
    QTest::newRow("zero bytes kept") << QByteArray("a\0b\0\0", 5) << QByteArray("secret");
    QTest::newRow("empty key") << QByteArray("data") << QByteArray("");
    QTest::newRow("utf-8 key") << QByteArray("data") << QString::fromUtf8("schlüssel 键").toUtf8();
    QTest::newRow("random 1 MiB") << randomBytes(1 << 20) << QByteArray("k2");
}

void tst_WexaCrypto::roundTrip()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, key);
    const QByteArray cipher = hbAesEncryptBin(data, key.constData());
    QCOMPARE(cipher.size(), Overhead + data.size());
    // The same cipher text must open with either value of the last argument.
    QCOMPARE(hbAesDecryptBin(cipher, key.constData(), true), data);
    QCOMPARE(hbAesDecryptBin(cipher, key.constData(), false), data);
}

// The salt feeds the key derivation, and GCM must not reuse a nonce under one key. Equal input
// therefore has to differ in all three ranges: bytes 0 to 15, 16 to 27, and the rest with the tag.
void tst_WexaCrypto::freshSaltAndNonce()
{
    const QByteArray a = hbAesEncryptBin("same text", "key");
    const QByteArray b = hbAesEncryptBin("same text", "key");
    QVERIFY(a.left(16) != b.left(16));
    QVERIFY(a.mid(16, 12) != b.mid(16, 12));
    QVERIFY(a.mid(28) != b.mid(28));
}

void tst_WexaCrypto::refused_data()
{
    QTest::addColumn<QByteArray>("cipher");
    QTest::addColumn<QByteArray>("key");
    const QByteArray good = hbAesEncryptBin("attack at dawn", "right key");
    // Flips the lowest bit of one byte in a copy, leaving good intact for the other rows. Offsets
    // 0, 16 and 28 are the first bytes of salt, nonce and cipher text; the last byte belongs to
    // the tag.
    auto flipped = [&](int at) {
        QByteArray c = good;
        c[at] = char(c.at(at) ^ 0x01);
        return c;
    };
    QTest::newRow("wrong key") << good << QByteArray("wrong key");
    QTest::newRow("key prefix") << good << QByteArray("right");
    QTest::newRow("salt changed") << flipped(0) << QByteArray("right key");
    QTest::newRow("nonce changed") << flipped(16) << QByteArray("right key");
    QTest::newRow("cipher changed") << flipped(28) << QByteArray("right key");
    QTest::newRow("tag changed") << flipped(good.size() - 1) << QByteArray("right key");
    // The tag is found from the end, so dropping or adding one byte shifts where it is read and
    // authentication fails.
    QTest::newRow("cut short") << good.left(good.size() - 1) << QByteArray("right key");
    QTest::newRow("byte added") << good + 'x' << QByteArray("right key");
    QTest::newRow("shorter than the overhead") << good.left(Overhead - 1) << QByteArray("right key");
    QTest::newRow("empty") << QByteArray() << QByteArray("right key");
}

void tst_WexaCrypto::refused()
{
    QFETCH(QByteArray, cipher);
    QFETCH(QByteArray, key);
    // An empty result is the sign of refusal, which is why the sealed text in these rows is not
    // empty itself.
    QCOMPARE(hbAesDecryptBin(cipher, key.constData(), true), QByteArray());
}

void tst_WexaCrypto::textRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << QStringLiteral("hello") << QStringLiteral("hello");
    QTest::newRow("unicode") << QString::fromUtf8("Grüße 你好 🙂") << QString::fromUtf8("Grüße 你好 🙂");
    QTest::newRow("empty") << QString() << QString();
    // A leading byte order mark is a character of the text like any other.
    const QString marked = QChar(0xFEFF) + QStringLiteral("x");
    QTest::newRow("leading byte order mark") << marked << marked;
    // The zero is appended as a QChar so that it becomes part of the string: seven characters go
    // in and "abc" comes back.
    QString withZero = QStringLiteral("abc");
    withZero += QChar(0);
    withZero += QStringLiteral("def");
    QTest::newRow("ends at the first zero") << withZero << QStringLiteral("abc");
}

void tst_WexaCrypto::textRoundTrip()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QString cipher = hbAesEncryptStr(text, "key");
    QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9+/]+={0,2}$")).match(cipher).hasMatch());
    QCOMPARE(hbAesDecryptStr(cipher, "key", true), expected);
    // Line breaks and spaces around the Base64 text are skipped.
    QString wrapped = cipher;
    // Position 10 is inside the text for every row: even an empty text seals to 44 bytes, which
    // make 60 Base64 characters.
    wrapped.insert(10, QStringLiteral("\n "));
    QCOMPARE(hbAesDecryptStr(wrapped + QLatin1Char('\n'), "key", true), expected);
}

void tst_WexaCrypto::textRefused()
{
    const QString cipher = hbAesEncryptStr(QStringLiteral("secret text"), "key");
    QCOMPARE(hbAesDecryptStr(cipher, "other", true), QString());
    QCOMPARE(hbAesDecryptStr(QStringLiteral("not base64 at all!"), "key", true), QString());
    // A null key is refused in both directions with an empty string.
    QCOMPARE(hbAesEncryptStr(QStringLiteral("x"), nullptr), QString());
    QCOMPARE(hbAesDecryptStr(cipher, nullptr, true), QString());
}

// The format as documented, read and written by Python's cryptography
// package: PBKDF2-HMAC-SHA256 (10000 rounds) and AES-256-GCM.
void tst_WexaCrypto::matchesIndependentImplementation()
{
    // The script takes the mode and the password as arguments and the data on standard input.
    // AESGCM's encrypt() puts the tag after the cipher text, so prefixing salt and nonce gives the
    // same layout as the library's.
    static const char script[] = R"(
import sys, base64
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.kdf.pbkdf2 import PBKDF2HMAC
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
def key(salt):
    return PBKDF2HMAC(algorithm=hashes.SHA256(), length=32, salt=salt, iterations=10000).derive(sys.argv[2].encode())
data = base64.b64decode(sys.stdin.read())
if sys.argv[1] == "decrypt":
    salt, nonce, rest = data[:16], data[16:28], data[28:]
    sys.stdout.write(base64.b64encode(AESGCM(key(salt)).decrypt(nonce, rest, None)).decode())
else:
    salt, nonce = b"S" * 16, b"N" * 12
    sys.stdout.write(base64.b64encode(salt + nonce + AESGCM(key(salt)).encrypt(nonce, data, None)).decode())
)";
    // Base64 in both directions carries arbitrary bytes, zeros included, through Python's text
    // streams.
    auto python = [&](const QString &mode, const QByteArray &input, bool *ok) {
        QProcess p;
        p.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(script), mode,
                                            QStringLiteral("pässword")});
        if (!p.waitForStarted()) {
            *ok = false;
            return QByteArray();
        }
        p.write(input.toBase64());
        // The script reads standard input to its end, so it would wait on without this.
        p.closeWriteChannel();
        p.waitForFinished(30000);
        *ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        return QByteArray::fromBase64(p.readAllStandardOutput());
    };
    const QByteArray key = QString::fromUtf8("pässword").toUtf8();
    const QByteArray plain = randomBytes(1000) + QByteArray("\0tail", 5);
    bool ok = false;
    const QByteArray decrypted = python(QStringLiteral("decrypt"), hbAesEncryptBin(plain, key.constData()), &ok);
    // Only the first run may skip the test; once it has worked, the helper is known to be usable
    // and a later failure counts as an error.
    if (!ok)
        QSKIP("python3 with the cryptography package is not available");
    QCOMPARE(decrypted, plain);
    const QByteArray encrypted = python(QStringLiteral("encrypt"), plain, &ok);
    QVERIFY(ok);
    // The Python side is held to the same size: 1005 bytes of plain text and 44 more give 1049.
    QCOMPARE(encrypted.size(), Overhead + plain.size());
    QCOMPARE(hbAesDecryptBin(encrypted, key.constData(), true), plain);
}

QTEST_GUILESS_MAIN(tst_WexaCrypto)
#include "tst_wexacrypto.moc"
