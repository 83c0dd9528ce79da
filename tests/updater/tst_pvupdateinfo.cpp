/*
 * Checks reading an update document, deciding whether to update, choosing and naming the package,
 * and verifying its digest and signature. Each _data() method fills a table, and Qt Test calls the
 * method of the same name once per row, which fetches the columns and compares the results.
 * Documents and packages are written to one temporary directory that the tests share. Warnings go
 * through a message handler into a global list, which is emptied before each row, so a row can
 * also check how many warnings it caused.
 */
#include "pvupdateinfo.h"
#include "pvupdatetestutil.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

namespace {

// Filled by collectWarnings and emptied by init(). load() and accepted rows of extras() need it
// empty, while loadFailures() needs exactly one entry.
QStringList g_warnings;

void collectWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg)
        g_warnings << message;
}

// Reports success only if the whole array was written. The file closes when the function returns,
// so the caller can read it back at once. Truncation matters because rows reuse file names: a
// short document written after the 1 MiB one must not keep its tail.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// Builds just the fields that decideUpdate() is tested on. Leaving out forceVer gives a null
// force_ver, which stands for a document without that key.
UpdateInfo info(const QString &ver, int ratio, const QString &forceVer = QString())
{
    UpdateInfo i;
    i.ver = ver;
    i.ratio = ratio;
    i.force_ver = forceVer;
    return i;
}

} // namespace

// QTest::addColumn and QFETCH need these types known to the meta-type system. The macro has to
// stand at global scope, so it cannot move into the anonymous namespace.
Q_DECLARE_METATYPE(UpdateDecision)
Q_DECLARE_METATYPE(UpdateInfo)

class tst_PvUpdateInfo : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    // Runs before every data row, not just once per test method. Without it, the second failing
    // row of loadFailures() would count two warnings instead of one.
    void init() { g_warnings.clear(); }
    void load_data();
    void load();
    void loadKeepsMissingTexts();
    void loadFailures_data();
    void loadFailures();
    void decision_data();
    void decision();
    void packageChoice_data();
    void packageChoice();
    void packageName_data();
    void packageName();
    void extras_data();
    void extras();

private:
    // Lives as long as the test object and removes its files when destroyed.
    QTemporaryDir m_dir;
};

void tst_PvUpdateInfo::initTestCase()
{
    // A failure here stops the whole run, so the later tests can build paths in m_dir without
    // checking it again.
    QVERIFY(m_dir.isValid());
    qInstallMessageHandler(collectWarnings);
}

void tst_PvUpdateInfo::load_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("ratio");
    QTest::addColumn<QString>("desc");
    // QCOMPARE treats a null and an empty QString as equal, so whether desc is null needs a column
    // of its own.
    QTest::addColumn<bool>("descNull");
    QTest::newRow("full") << QByteArray(R"({"response":{"error":0,"data":{"ver":"2.0","ratio":50,"desc":"<b>new</b>"}}})")
                          << 50 << "<b>new</b>" << false;
    // The text "3" is not a number, so it reads as error 0 and the document is accepted. The
    // numeric 3 in loadFailures_data() is refused.
    QTest::newRow("error as string reads as 0")
            << QByteArray(R"({"response":{"error":"3","data":{"ver":"2.0","ratio":7}}})") << 7 << QString() << true;
    // A ratio that is not a whole number becomes 0 and is not rounded to 7. decideUpdate() offers
    // nothing at ratio 0.
    QTest::newRow("fractional ratio")
            << QByteArray(R"({"response":{"error":0,"data":{"ver":"2.0","ratio":7.5}}})") << 0 << QString() << true;
    // 4294967296 is 2^32, too large for an int, so this also falls back to 0.
    QTest::newRow("ratio beyond 32 bits")
            << QByteArray(R"({"response":{"error":0,"data":{"ver":"2.0","ratio":4294967296}}})") << 0 << QString() << true;
    QTest::newRow("desc of another type is null")
            << QByteArray(R"({"response":{"error":0,"data":{"ver":"2.0","ratio":1,"desc":12}}})") << 1 << QString() << true;
    // JSON allows trailing spaces, so padding changes only the size. This text has 55 bytes, and
    // 1048521 spaces bring it to exactly 1048576, the largest size still read.
    const QByteArray small(R"({"response":{"error":0,"data":{"ver":"2.0","ratio":3}}})");
    QTest::newRow("1 MiB, the largest")
            << small + QByteArray(int(MaxUpdateInfoBytes) - small.size(), ' ') << 3 << QString() << true;
}

void tst_PvUpdateInfo::load()
{
    QFETCH(QByteArray, json);
    QFETCH(int, ratio);
    QFETCH(QString, desc);
    QFETCH(bool, descNull);
    const QString path = m_dir.filePath(QStringLiteral("profile"));
    QVERIFY(writeFile(path, json));
    UpdateInfo i;
    QVERIFY(readUpdateInfo(path, &i));
    QCOMPARE(i.ver, QStringLiteral("2.0"));
    QCOMPARE(i.ratio, ratio);
    QCOMPARE(i.desc, desc);
    QCOMPARE(i.desc.isNull(), descNull);
    // Null means that no digest was given, which verifyPackageExtras() accepts when no key is set
    // either.
    QVERIFY(i.install_sha256.isNull());
    QVERIFY(g_warnings.isEmpty());
}

// A missing key keeps its text; a present digest key of the wrong type is
// never null, so that its check cannot be skipped.
void tst_PvUpdateInfo::loadKeepsMissingTexts()
{
    const QString path = m_dir.filePath(QStringLiteral("profile"));
    QVERIFY(writeFile(path, updateDocument({{"ver", "3.0"}, {"install_sha256", 5}})));
    UpdateInfo i;
    // Values set before the read show which fields survive a document that lacks their keys.
    i.desc = QStringLiteral("kept");
    i.ratio = 9;
    QVERIFY(readUpdateInfo(path, &i));
    QCOMPARE(i.desc, QStringLiteral("kept"));
    // Unlike a text, a missing number does not keep its old value: the 9 is replaced by 0.
    QCOMPARE(i.ratio, 0);
    // Empty but not null is the form that the "sha256 empty" row of extras_data() expects to be
    // rejected.
    QVERIFY(!i.install_sha256.isNull());
    QVERIFY(i.install_sha256.isEmpty());
}

void tst_PvUpdateInfo::loadFailures_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("warning");
    // A null array tells loadFailures() to write no file at all.
    QTest::newRow("missing file") << QByteArray() << "open update info error:";
    QTest::newRow("not json") << QByteArray("<html>") << "parse update json error!";
    QTest::newRow("array") << QByteArray(R"([{"response":{}}])") << "invalid json response";
    QTest::newRow("no response") << QByteArray(R"({"data":{"ver":"2"}})") << "invalid json response";
    QTest::newRow("no error") << QByteArray(R"({"response":{"data":{"ver":"2"}}})") << "invalid json error";
    QTest::newRow("error 3") << updateDocument({{"ver", "2"}}, 3) << "json response error: 3";
    QTest::newRow("no data") << QByteArray(R"({"response":{"error":0}})") << "invalid json data";
    QTest::newRow("no ver") << updateDocument({{"ratio", 1}}) << "invalid json ver";
    // A version must be non-empty text, must not be ".." and must not contain a slash or
    // backslash. The number 2 is refused too, not converted to "2".
    QTest::newRow("ver ..") << updateDocument({{"ver", ".."}}) << "invalid json ver";
    QTest::newRow("ver with slash") << updateDocument({{"ver", "2/../x"}}) << "invalid json ver";
    QTest::newRow("ver with backslash") << updateDocument({{"ver", "a\\b"}}) << "invalid json ver";
    QTest::newRow("ver empty") << updateDocument({{"ver", ""}}) << "invalid json ver";
    QTest::newRow("ver not text") << updateDocument({{"ver", 2}}) << "invalid json ver";
    // Valid JSON padded to one byte past the limit. The expected warning is the read error, not
    // the parse error, so size alone must cause the refusal.
    const QByteArray small = updateDocument({{"ver", "2.0"}, {"ratio", 3}});
    QTest::newRow("past 1 MiB, not read") << small + QByteArray(int(MaxUpdateInfoBytes) + 1 - small.size(), ' ')
                                          << "read update info error:";
}

void tst_PvUpdateInfo::loadFailures()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, warning);
    const QString path = m_dir.filePath(QStringLiteral("bad-profile"));
    // Clears what an earlier row left, so a row with null json cannot find an old document.
    QFile::remove(path);
    if (!json.isNull())
        QVERIFY(writeFile(path, json));
    UpdateInfo i;
    QVERIFY(!readUpdateInfo(path, &i));
    // Checked before first() is called, which needs a non-empty list. It also requires that
    // reading reports one problem and no follow-up warnings.
    QCOMPARE(g_warnings.size(), 1);
    QVERIFY2(g_warnings.first().startsWith(warning), qPrintable(g_warnings.first()));
    // A failed read must leave ver untouched, even where the document holds a usable one, as in
    // the "error 3" row.
    QVERIFY(i.ver.isNull());
}

void tst_PvUpdateInfo::decision_data()
{
    QTest::addColumn<UpdateInfo>("doc");
    QTest::addColumn<QString>("appVer");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<bool>("autoRun");
    // The number compared with ratio for a silent check: with ratio 5, code 5 is inside the
    // rollout and code 6 is outside.
    QTest::addColumn<int>("code");
    QTest::addColumn<UpdateDecision>("expected");
    const auto no = UpdateDecision::NoUpdate;
    const auto ask = UpdateDecision::Ask;
    const auto now = UpdateDecision::Download;
    QTest::newRow("newer offered") << info("2.0", 100) << "1.0" << false << false << 50 << ask;
    QTest::newRow("equal version") << info("2.0", 100) << "2.0" << false << false << 50 << no;
    QTest::newRow("older offered") << info("1.5", 100) << "2.0" << false << false << 50 << no;
    // Ratio 0 switches the update off even for a version that force_ver covers.
    QTest::newRow("no ratio, forced") << info("2.0", 0, "3.0") << "1.0" << false << false << 1 << no;
    QTest::newRow("negative ratio") << info("2.0", -5) << "1.0" << false << true << 1 << no;
    QTest::newRow("autorun") << info("2.0", 100) << "1.0" << false << true << 50 << now;
    // An app version equal to force_ver counts as forced. Forcing skips both the question and the
    // rollout: code 80 is far beyond ratio 1, yet the result is Download.
    QTest::newRow("forced, equal force_ver") << info("2.0", 1, "1.0") << "1.0" << true << false << 80 << now;
    QTest::newRow("forced but current") << info("2.0", 100, "2.0") << "2.0" << true << false << 1 << no;
    QTest::newRow("not forced, newer than force_ver") << info("2.0", 100, "0.9") << "1.0" << false << false << 1 << ask;
    QTest::newRow("missing force_ver is not forced") << info("2.0", 100) << "1.0" << true << false << 1 << ask;
    QTest::newRow("silent inside rollout") << info("2.0", 5) << "1.0" << true << false << 5 << ask;
    QTest::newRow("silent outside rollout") << info("2.0", 5) << "1.0" << true << false << 6 << no;
    QTest::newRow("silent code 100 counts as 0") << info("2.0", 1) << "1.0" << true << false << 100 << ask;
    // autoRun replaces the question with a download but does not get round the rollout of a silent
    // check, as 2 is above 1.
    QTest::newRow("silent ratio 1 code 2") << info("2.0", 1) << "1.0" << true << true << 2 << no;
    QTest::newRow("silent ratio 100") << info("2.0", 100) << "1.0" << true << true << 99 << now;
    QTest::newRow("not silent ignores rollout") << info("2.0", 5) << "1.0" << false << false << 80 << ask;
    // Compared as text, "1.10" would sort before "1.9" and no update would be offered.
    QTest::newRow("dotted numeric order") << info("1.10", 100) << "1.9" << false << false << 1 << ask;
}

void tst_PvUpdateInfo::decision()
{
    QFETCH(UpdateInfo, doc);
    QFETCH(QString, appVer);
    QFETCH(bool, silent);
    QFETCH(bool, autoRun);
    QFETCH(int, code);
    QFETCH(UpdateDecision, expected);
    QCOMPARE(decideUpdate(doc, appVer, silent, autoRun, code), expected);
}

void tst_PvUpdateInfo::packageChoice_data()
{
    QTest::addColumn<QString>("appVer");
    QTest::addColumn<QString>("updateUrl");
    QTest::addColumn<QString>("installUrl");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("incremental");
    QTest::addColumn<QString>("fileName");
    const QString inc = QStringLiteral("http://127.0.0.1/p/inc.zip");
    const QString full = QStringLiteral("http://127.0.0.1/p/full.zip");
    // packageChoice() sets update_ver to 1.5, the oldest app version that the incremental package
    // fits. Version 1.4 needs the full package, and without one the choice fails.
    QTest::newRow("both, equal to update_ver") << "1.5" << inc << full << true << true << "inc.zip";
    QTest::newRow("both, newer than update_ver") << "1.7" << inc << full << true << true << "inc.zip";
    QTest::newRow("both, older than update_ver") << "1.4" << inc << full << true << false << "full.zip";
    QTest::newRow("incremental only, too old") << "1.4" << inc << QString() << false << false << QString();
    QTest::newRow("full only") << "1.0" << QString() << full << true << false << "full.zip";
    QTest::newRow("none") << "1.0" << QString() << QString() << false << false << QString();
    // The name is everything after the last slash, query included.
    QTest::newRow("query stays in the name") << "1.0" << QString()
            << "http://127.0.0.1/get/full.zip?token=a&x=1" << true << false << "full.zip?token=a&x=1";
    QTest::newRow("name profile refused") << "1.0" << QString() << "http://127.0.0.1/profile" << false << false << QString();
    QTest::newRow("name .. refused") << "1.0" << QString() << "http://127.0.0.1/a/.." << false << false << QString();
    QTest::newRow("empty name refused") << "1.0" << QString() << "http://127.0.0.1/a/" << false << false << QString();
}

void tst_PvUpdateInfo::packageChoice()
{
    QFETCH(QString, appVer);
    QFETCH(QString, updateUrl);
    QFETCH(QString, installUrl);
    QFETCH(bool, ok);
    QFETCH(bool, incremental);
    QFETCH(QString, fileName);
    UpdateInfo i = info("2.0", 100);
    i.update_ver = QStringLiteral("1.5");
    i.update_url = updateUrl;
    // Each value names its package, so a mix-up shows. Only the incremental one has a signature
    // and only the full one a SHA-256, which proves that the other package's value is not carried
    // over.
    i.update_md5 = QStringLiteral("inc-md5");
    i.update_sig = QStringLiteral("inc-sig");
    i.install_url = installUrl;
    i.install_md5 = QStringLiteral("full-md5");
    i.install_sha256 = QStringLiteral("full-sha");
    PackageChoice choice;
    QCOMPARE(choosePackage(i, appVer, &choice), ok);
    // After a refusal the contents of choice are not checked.
    if (!ok)
        return;
    QCOMPARE(choice.incremental, incremental);
    QCOMPARE(choice.fileName, fileName);
    QCOMPARE(choice.url, incremental ? updateUrl : installUrl);
    QCOMPARE(choice.md5, incremental ? QStringLiteral("inc-md5") : QStringLiteral("full-md5"));
    QCOMPARE(choice.sha256, incremental ? QString() : QStringLiteral("full-sha"));
    QCOMPARE(choice.signature, incremental ? QStringLiteral("inc-sig") : QString());
}

void tst_PvUpdateInfo::packageName_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "https://h/x/pkg.7z" << "pkg.7z";
    QTest::newRow("no slash") << "pkg.zip" << "pkg.zip";
    QTest::newRow("dot") << "https://h/x/." << QString();
    QTest::newRow("dot dot") << "https://h/x/.." << QString();
    QTest::newRow("profile") << "https://h/profile" << QString();
    // The last slash comes before the first "..", so the backslashes remain in the name and cause
    // the refusal. Windows would treat them as path separators.
    QTest::newRow("backslash") << "https://h/x/..\\..\\evil" << QString();
    QTest::newRow("empty") << "https://h/" << QString();
}

void tst_PvUpdateInfo::packageName()
{
    QFETCH(QString, url);
    QFETCH(QString, name);
    QCOMPARE(packageFileName(url), name);
}

void tst_PvUpdateInfo::extras_data()
{
    QTest::addColumn<QString>("sha256");      // "right", "wrong", "upper" or null
    QTest::addColumn<int>("keyForm");         // 0 none, 1 raw, 2 DER, 3 someone else's, 4 garbage
    QTest::addColumn<QString>("signature");   // "right", "wrong", "missing", "other file"
    QTest::addColumn<bool>("ok");
    QTest::newRow("nothing extra") << QString() << 0 << "missing" << true;
    QTest::newRow("sha256 right") << "right" << 0 << "missing" << true;
    QTest::newRow("sha256 upper case") << "upper" << 0 << "missing" << true;
    QTest::newRow("sha256 wrong") << "wrong" << 0 << "right" << false;
    // Streams an empty, non-null string, unlike the null QString() of the first row. Null skips
    // the digest check, while empty fails it.
    QTest::newRow("sha256 empty") << "" << 0 << "missing" << false;
    QTest::newRow("signed, raw key") << QString() << 1 << "right" << true;
    QTest::newRow("signed, DER key") << "right" << 2 << "right" << true;
    // Once a key is given, a signature is required. Without a key, the first row passes with none.
    QTest::newRow("signature missing") << QString() << 1 << "missing" << false;
    QTest::newRow("signature of another file") << QString() << 1 << "other file" << false;
    QTest::newRow("signature garbage") << QString() << 1 << "wrong" << false;
    QTest::newRow("another key") << QString() << 3 << "right" << false;
    QTest::newRow("unusable key") << QString() << 4 << "right" << false;
    // A valid signature does not make up for a wrong digest: both checks must pass.
    QTest::newRow("sha256 wrong, signed") << "wrong" << 1 << "right" << false;
}

void tst_PvUpdateInfo::extras()
{
    QFETCH(QString, sha256);
    QFETCH(int, keyForm);
    QFETCH(QString, signature);
    QFETCH(bool, ok);
    // Static, so both key objects are built at the first row and shared by the later ones.
    static TestSigningKey key;
    static TestSigningKey otherKey;
    QVERIFY(key.isValid() && otherKey.isValid());
    const QByteArray data = QByteArray("package bytes ").repeated(5000);
    const QString path = m_dir.filePath(QStringLiteral("pkg.zip"));
    QVERIFY(writeFile(path, data));

    PackageChoice choice;
    // A null sha256 matches no branch and leaves the digest unset. The last branch catches the
    // remaining non-null value, the empty string.
    if (sha256 == QLatin1String("right"))
        choice.sha256 = sha256Hex(data);
    else if (sha256 == QLatin1String("upper"))
        choice.sha256 = sha256Hex(data).toUpper();
    else if (sha256 == QLatin1String("wrong"))
        choice.sha256 = sha256Hex(data + 'x');
    else if (!sha256.isNull())
        choice.sha256 = QStringLiteral("");
    // "missing" matches no branch and leaves the signature unset. "other file" is a genuine
    // signature by the right key, but over one more byte than the package has.
    if (signature == QLatin1String("right"))
        choice.signature = key.sign(data);
    else if (signature == QLatin1String("other file"))
        choice.signature = key.sign(data + 'x');
    else if (signature == QLatin1String("wrong"))
        choice.signature = QStringLiteral("not a signature");
    // Form 0 ends in a null string, meaning no key. Form 4 is well-formed Base64 that holds no
    // usable key.
    const QString publicKey = keyForm == 1 ? key.publicKeyBase64()
            : keyForm == 2 ? key.publicKeyDerBase64()
            : keyForm == 3 ? otherKey.publicKeyBase64()
            : keyForm == 4 ? QStringLiteral("AAAA") : QString();
    QCOMPARE(verifyPackageExtras(path, choice, publicKey), ok);
    // Every rejection must leave at least one warning, and acceptance must leave none.
    QCOMPARE(g_warnings.isEmpty(), ok);
}

// Supplies main() with a QCoreApplication, so the tests run without a display. The moc include
// after it is needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(tst_PvUpdateInfo)
#include "tst_pvupdateinfo.moc"
