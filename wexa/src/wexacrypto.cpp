#include "wexautils.h"

// AES helpers: see wexautils.h for the format.
//
// AES-256-GCM with a key derived from the key text by PBKDF2-HMAC-SHA256
// over a random salt. Every encryption draws a fresh salt and nonce, so two
// encryptions of one text differ. The tag authenticates the salt, nonce and
// cipher text together with the key: a wrong key, a changed byte or a cut
// text all decrypt to an empty result, never to garbage.

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>

namespace {

constexpr int SaltSize = 16;
constexpr int NonceSize = 12;
constexpr int TagSize = 16;
constexpr int KeySize = 32;
constexpr int Rounds = 10000;
constexpr int Overhead = SaltSize + NonceSize + TagSize;

// The derived key, wiped when it goes.
class DerivedKey
{
public:
    DerivedKey(const char *key, const unsigned char *salt)
    {
        m_ok = PKCS5_PBKDF2_HMAC(key, int(std::strlen(key)), salt, SaltSize, Rounds, EVP_sha256(), KeySize,
                                 m_key) == 1;
    }
    ~DerivedKey() { OPENSSL_cleanse(m_key, sizeof m_key); }
    bool isValid() const { return m_ok; }
    const unsigned char *data() const { return m_key; }

private:
    Q_DISABLE_COPY(DerivedKey)
    unsigned char m_key[KeySize];
    bool m_ok = false;
};

class CipherContext
{
public:
    CipherContext() : m_ctx(EVP_CIPHER_CTX_new()) {}
    ~CipherContext() { EVP_CIPHER_CTX_free(m_ctx); }
    EVP_CIPHER_CTX *get() const { return m_ctx; }

private:
    Q_DISABLE_COPY(CipherContext)
    EVP_CIPHER_CTX *m_ctx;
};

unsigned char *bytes(QByteArray &data) { return reinterpret_cast<unsigned char *>(data.data()); }
const unsigned char *bytes(const QByteArray &data) { return reinterpret_cast<const unsigned char *>(data.constData()); }

} // namespace

QByteArray hbAesEncryptBin(const QByteArray &data, const char *key)
{
    if (!key)
        return QByteArray();
    QByteArray out(Overhead + data.size(), Qt::Uninitialized);
    unsigned char *salt = bytes(out);
    unsigned char *nonce = salt + SaltSize;
    unsigned char *cipher = nonce + NonceSize;
    unsigned char *tag = cipher + data.size();
    if (RAND_bytes(salt, SaltSize + NonceSize) != 1)
        return QByteArray();
    const DerivedKey derived(key, salt);
    CipherContext ctx;
    if (!derived.isValid() || !ctx.get())
        return QByteArray();
    int written = 0;
    int last = 0;
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, NonceSize, nullptr) != 1
        || EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, derived.data(), nonce) != 1)
        return QByteArray();
    if (!data.isEmpty() && EVP_EncryptUpdate(ctx.get(), cipher, &written, bytes(data), data.size()) != 1)
        return QByteArray();
    if (EVP_EncryptFinal_ex(ctx.get(), cipher + written, &last) != 1 || written + last != data.size()
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TagSize, tag) != 1)
        return QByteArray();
    return out;
}

// The flag is accepted for callers of the older padded forms; the
// authenticated form has no padding to strip.
QByteArray hbAesDecryptBin(const QByteArray &data, const char *key, bool flag)
{
    Q_UNUSED(flag);
    if (!key || data.size() < Overhead)
        return QByteArray();
    const unsigned char *salt = bytes(data);
    const unsigned char *nonce = salt + SaltSize;
    const unsigned char *cipher = nonce + NonceSize;
    const int cipherSize = data.size() - Overhead;
    QByteArray tag = data.right(TagSize);
    const DerivedKey derived(key, salt);
    CipherContext ctx;
    if (!derived.isValid() || !ctx.get())
        return QByteArray();
    QByteArray plain(cipherSize, Qt::Uninitialized);
    int written = 0;
    int last = 0;
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, NonceSize, nullptr) != 1
        || EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, derived.data(), nonce) != 1)
        return QByteArray();
    if (cipherSize > 0 && EVP_DecryptUpdate(ctx.get(), bytes(plain), &written, cipher, cipherSize) != 1)
        return QByteArray();
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TagSize, bytes(tag)) != 1
        || EVP_DecryptFinal_ex(ctx.get(), bytes(plain) + written, &last) != 1 || written + last != cipherSize) {
        // Not authentic: nothing of the unverified text leaves this function.
        OPENSSL_cleanse(plain.data(), size_t(plain.size()));
        return QByteArray();
    }
    return plain;
}

QString hbAesEncryptStr(const QString &text, const char *key)
{
    return QString::fromLatin1(hbAesEncryptBin(text.toUtf8(), key).toBase64());
}

QString hbAesDecryptStr(const QString &text, const char *key, bool flag)
{
    // Characters outside the Base64 alphabet (line breaks, spaces) are skipped.
    const QByteArray plain = hbAesDecryptBin(QByteArray::fromBase64(text.toUtf8()), key, flag);
    const int zero = plain.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? plain : plain.left(zero));
}
