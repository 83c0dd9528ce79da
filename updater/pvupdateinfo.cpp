// The update-info document, the update decision and the package checks.
// Everything here runs on the GUI thread, called by the update dialog.

#include "pvupdateinfo.h"

#include <wexautils.h>

#include <QtCore/QCryptographicHash>
#include <QtCore/QDebug>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// An integral JSON number in the 32-bit range; anything else reads as 0.
int integralValue(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double d = value.toDouble();
    // The range is tested before the cast because converting an out-of-range double to int is
    // undefined. So 2.5 and 3000000000 both read as 0, while 30.0 reads as 30.
    if (std::floor(d) != d || d < double(std::numeric_limits<int>::min())
        || d > double(std::numeric_limits<int>::max()))
        return 0;
    return int(d);
}

// A value of another type gives a null string, which readCheckText() tells apart from a string
// that is present but empty.
QString textValue(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QString();
}

// An absent key leaves the field as it was; a key present with a value that is not a string
// overwrites it with a null string.
void readText(const QJsonObject &data, const char *key, QString *field)
{
    const QString name = QLatin1String(key);
    if (data.contains(name))
        *field = textValue(data.value(name));
}

// A digest or signature key that is present is never null, whatever its
// value, so that its check cannot be skipped by giving it a wrong type.
void readCheckText(const QJsonObject &data, const char *key, QString *field)
{
    const QString name = QLatin1String(key);
    if (!data.contains(name))
        return;
    // For example, a sha256 given as the number 5 becomes an empty but non-null string, which
    // verifyPackageExtras() rejects rather than skips.
    const QString text = textValue(data.value(name));
    *field = text.isNull() ? QStringLiteral("") : text;
}

// Accepts only a single path component, so that joining the name to a folder cannot lead out of
// it. Both separators are refused on every platform. Used for the version and for the package's
// file name.
bool isDirectoryName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
            && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

struct PkeyDeleter { void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); } };
struct MdCtxDeleter { void operator()(EVP_MD_CTX *ctx) const { EVP_MD_CTX_free(ctx); } };
using Pkey = std::unique_ptr<EVP_PKEY, PkeyDeleter>;

// The configured key: Base64 of the 32 raw key bytes or of a DER
// SubjectPublicKeyInfo (the body of a PEM public key).
Pkey ed25519Key(const QString &base64)
{
    // Spaces around the configured key are tolerated, but an invalid character inside it makes the
    // result empty. That is not 32 bytes long and does not parse as DER either, so the caller gets
    // a null key.
    const QByteArray der = QByteArray::fromBase64(base64.trimmed().toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (der.size() == 32) {
        return Pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                                reinterpret_cast<const unsigned char *>(der.constData()),
                                                size_t(der.size())));
    }
    // d2i_PUBKEY() advances the pointer it is given, so it gets a separate variable.
    const unsigned char *p = reinterpret_cast<const unsigned char *>(der.constData());
    Pkey key(d2i_PUBKEY(nullptr, &p, long(der.size())));
    // The DER form names its own algorithm, so a well-formed key of another kind, such as RSA,
    // also parses and has to be turned away here.
    if (key && EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519)
        key.reset();
    return key;
}

bool verifySignature(const QString &path, const QString &signature, const QString &publicKey)
{
    const Pkey key = ed25519Key(publicKey);
    if (!key) {
        qWarning("invalid update public key");
        return false;
    }
    if (signature.isEmpty()) {
        qWarning("package signature missing");
        return false;
    }
    // Unlike the key, the signature is not trimmed: a space or line break around it makes decoding
    // fail, and the empty result then fails the length test below.
    const QByteArray sig = QByteArray::fromBase64(signature.toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    // Only a regular file is read (see wexa_open_regular): a FIFO would hold
    // the updater for good.
    QFile file;
    QString reason;
    if (!wexa_open_regular_file(&file, path, QIODevice::ReadOnly, &reason)) {
        qWarning() << "open package error:" << path << reason;
        return false;
    }
    // Ed25519 signs the whole message at once; the file is mapped, not read.
    const qint64 size = file.size();
    // An empty file cannot be mapped, so null data is an error only when size is above 0. The
    // mapping belongs to file, which must stay open until the verification is over.
    const uchar *data = size > 0 ? file.map(0, size) : nullptr;
    if (size > 0 && !data) {
        qWarning() << "map package error:" << path << file.errorString();
        return false;
    }
    // Gives the verification a valid pointer for an empty message, of which it reads 0 bytes.
    static const unsigned char empty = 0;
    std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> ctx(EVP_MD_CTX_new());
    // The digest argument stays null because Ed25519 does its own hashing. Results are compared
    // with 1, since OpenSSL can also report errors as negative values, which would count as true.
    const bool ok = ctx && sig.size() == 64
            && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1
            && EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(sig.constData()),
                                size_t(sig.size()), data ? data : &empty, size_t(size)) == 1;
    if (!ok)
        qWarning() << "package signature mismatch:" << path;
    return ok;
}

} // namespace

// Every check comes before the first write to info, so a failed read leaves it unchanged.
bool readUpdateInfo(const QString &path, UpdateInfo *info)
{
    QFile file;
    QString reason;
    if (!wexa_open_regular_file(&file, path, QIODevice::ReadOnly, &reason)) {
        qWarning() << "open update info error:" << path << reason;
        return false;
    }
    // Tested before the read, so that an oversized file is never taken into memory; a file of
    // exactly the limit passes.
    if (file.size() > MaxUpdateInfoBytes) {
        qWarning() << "read update info error:" << path
                   << QStringLiteral("file too large: more than %1 bytes").arg(MaxUpdateInfoBytes);
        return false;
    }
    QByteArray json;
    if (!wexa_read_whole(&file, &json, &reason)) {
        qWarning() << "read update info error:" << path << reason;
        return false;
    }
    file.close();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) {
        qWarning("parse update json error!");
        return false;
    }
    // A document whose top level is an array gives an empty object here and ends at the next test.
    // The nested toObject() calls behave the same way for values of another type.
    const QJsonObject top = doc.object();
    if (!top.contains(QLatin1String("response"))) {
        qWarning("invalid json response");
        return false;
    }
    const QJsonObject response = top.value(QLatin1String("response")).toObject();
    // The key must be present: integralValue() would turn a missing one into 0, which counts as
    // success below.
    if (!response.contains(QLatin1String("error"))) {
        qWarning("invalid json error");
        return false;
    }
    const int code = integralValue(response.value(QLatin1String("error")));
    if (code != 0) {
        qWarning() << "json response error:" << code;
        return false;
    }
    if (!response.contains(QLatin1String("data"))) {
        qWarning("invalid json data");
        return false;
    }
    const QJsonObject data = response.value(QLatin1String("data")).toObject();
    const QString ver = textValue(data.value(QLatin1String("ver")));
    // The version names the directory the install creates.
    if (!data.contains(QLatin1String("ver")) || !isDirectoryName(ver)) {
        qWarning("invalid json ver");
        return false;
    }
    info->ver = ver;
    // A missing or non-integral ratio becomes 0, for which decideUpdate() offers no update.
    info->ratio = integralValue(data.value(QLatin1String("ratio")));
    readText(data, "date", &info->date);
    readText(data, "url", &info->url);
    readText(data, "desc", &info->desc);
    readText(data, "force_ver", &info->force_ver);
    readText(data, "install_url", &info->install_url);
    readText(data, "install_md5", &info->install_md5);
    readText(data, "update_ver", &info->update_ver);
    readText(data, "update_url", &info->update_url);
    readText(data, "update_md5", &info->update_md5);
    readCheckText(data, "install_sha256", &info->install_sha256);
    readCheckText(data, "update_sha256", &info->update_sha256);
    readCheckText(data, "install_sig", &info->install_sig);
    readCheckText(data, "update_sig", &info->update_sig);
    return true;
}

// The order of the tests matters: a ratio of 0 or less stops even a forced update, and being
// forced lifts only the rollout limit, not the need for a newer version.
UpdateDecision decideUpdate(const UpdateInfo &info, const QString &appVer, bool silent,
                            bool autoRun, int installCode)
{
    const bool forced = ZUDCompareVersion(appVer, info.force_ver) <= 0;
    if (info.ratio <= 0) {
        qDebug() << "no update: ratio" << info.ratio;
        return UpdateDecision::NoUpdate;
    }
    // The rollout limit applies to silent runs only. With a ratio of 30, install code 1234 leaves
    // 34 and is held back, while 1207 leaves 7 and goes on; a ratio of 99 or more holds nobody
    // back.
    if (!forced && silent && installCode % 100 > info.ratio) {
        qDebug() << "no update: outside the rollout, code" << installCode << "ratio" << info.ratio;
        return UpdateDecision::NoUpdate;
    }
    if (ZUDCompareVersion(appVer, info.ver) >= 0) {
        qDebug() << "no update: running version" << appVer << "offered" << info.ver;
        return UpdateDecision::NoUpdate;
    }
    qDebug() << "update to" << info.ver << "from" << appVer << "forced:" << forced
             << "autorun:" << autoRun;
    // Download makes the dialog start the transfer without asking the user.
    return forced || autoRun ? UpdateDecision::Download : UpdateDecision::Ask;
}

// Takes what follows the last slash: "a/b/pkg.zip" gives "pkg.zip", and a text without a slash is
// taken whole, as lastIndexOf() then returns -1. A url ending in a slash gives a null string. The
// name "profile" is refused because the dialog stores the update-info document under it.
QString packageFileName(const QString &url)
{
    const QString name = url.mid(url.lastIndexOf(QLatin1Char('/')) + 1);
    if (!isDirectoryName(name) || name == QLatin1String("profile"))
        return QString();
    return name;
}

bool choosePackage(const UpdateInfo &info, const QString &appVer, PackageChoice *choice)
{
    *choice = PackageChoice();
    // The incremental package needs a running version of at least update_ver. The url and its
    // digests and signature are taken from the same set, so that the checks match the file
    // downloaded.
    if (!info.update_url.isEmpty() && ZUDCompareVersion(appVer, info.update_ver) >= 0) {
        choice->incremental = true;
        choice->url = info.update_url;
        choice->md5 = info.update_md5;
        choice->sha256 = info.update_sha256;
        choice->signature = info.update_sig;
    } else if (info.install_url.isEmpty()) {
        return false;
    } else {
        choice->url = info.install_url;
        choice->md5 = info.install_md5;
        choice->sha256 = info.install_sha256;
        choice->signature = info.install_sig;
    }
    choice->fileName = packageFileName(choice->url);
    // An unusable name ends the choice, also for the incremental package: there is no fallback to
    // the full one. The choice is then partly filled and must not be used.
    if (choice->fileName.isEmpty()) {
        qWarning() << "invalid package name:" << choice->url;
        return false;
    }
    return true;
}

bool verifyPackageExtras(const QString &path, const PackageChoice &choice,
                         const QString &publicKey)
{
    // Null means that the document had no such key, and the digest is not checked; an empty value
    // fails below.
    if (!choice.sha256.isNull()) {
        QFile file;
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (!wexa_open_regular_file(&file, path, QIODevice::ReadOnly) || !hash.addData(&file)) {
            qWarning() << "read package error:" << path;
            return false;
        }
        const QString digest = QString::fromLatin1(hash.result().toHex());
        // toHex() writes lower-case digits, so the document's digest is lowered to match in either
        // case.
        if (choice.sha256.isEmpty() || digest != choice.sha256.toLower()) {
            qWarning() << "package sha256 mismatch:" << path;
            return false;
        }
    }
    // The signature is checked only when a public key is configured; from then on a package
    // without one is refused.
    if (!publicKey.isEmpty() && !verifySignature(path, choice.signature, publicKey))
        return false;
    return true;
}
