#include "wexautils.h"
#include "wexatext.h"

// AES helpers: see wexautils.h for the format.
//
// AES-256-GCM with a key derived from the key text by PBKDF2-HMAC-SHA256
// over a random salt. Every encryption draws a fresh salt and nonce, so two
// encryptions of one text differ. The tag authenticates the salt, nonce and
// cipher text together with the key: a wrong key, a changed byte or a cut
// text all decrypt to an empty result, never to garbage.
//
// libcrypto is loaded with the first call, not with this library: most
// processes never encrypt, and loading it costs every start.

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>
#include <openssl/rand.h>

#include <cstring>

#include <voload.h>
#include <wexalog.h>

#include <dlfcn.h>

namespace {

#define WEXA_CRYPTO_FUNCTIONS(F)                                                                               \
    F(RAND_bytes) F(PKCS5_PBKDF2_HMAC) F(EVP_sha256) F(OPENSSL_cleanse) F(EVP_CIPHER_CTX_new)                  \
    F(EVP_CIPHER_CTX_free) F(EVP_CIPHER_CTX_ctrl) F(EVP_aes_256_gcm) F(EVP_EncryptInit_ex) F(EVP_EncryptUpdate) \
    F(EVP_EncryptFinal_ex) F(EVP_DecryptInit_ex) F(EVP_DecryptUpdate) F(EVP_DecryptFinal_ex)

// The functions of libcrypto this file calls, resolved once (thread-safe);
// null when the library or one of them is missing, and every call then
// fails as a failed cipher does.
struct Crypto
{
#define WEXA_CRYPTO_MEMBER(name) decltype(&::name) name = nullptr;
    WEXA_CRYPTO_FUNCTIONS(WEXA_CRYPTO_MEMBER)
#undef WEXA_CRYPTO_MEMBER
};

const char *const CryptoLibrary = "libcrypto.so." QT_STRINGIFY(OPENSSL_VERSION_MAJOR);

const Crypto *crypto()
{
    static const Crypto *const loaded = []() -> const Crypto * {
        // The library stays loaded for the rest of the process. A missing or
        // damaged one is said once, here: every call after it answers empty.
        QByteArray error;
        void *handle = voOpenLibrary(CryptoLibrary, RTLD_NOW | RTLD_LOCAL, &error);
        if (!handle) {
            wexa_warning("crypto", "cannot load %s: %s", CryptoLibrary, error.constData());
            return nullptr;
        }
        static Crypto functions;
        const char *missing = nullptr;
#define WEXA_CRYPTO_RESOLVE(name)                                                                              \
    functions.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));                                \
    if (!functions.name && !missing)                                                                           \
        missing = #name;
        WEXA_CRYPTO_FUNCTIONS(WEXA_CRYPTO_RESOLVE)
#undef WEXA_CRYPTO_RESOLVE
        if (missing) {
            wexa_warning("crypto", "%s has no %s", CryptoLibrary, missing);
            return nullptr;
        }
        return &functions;
    }();
    return loaded;
}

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
    DerivedKey(const Crypto *c, const char *key, const unsigned char *salt)
        : m_c(c)
    {
        m_ok = c->PKCS5_PBKDF2_HMAC(key, int(std::strlen(key)), salt, SaltSize, Rounds, c->EVP_sha256(), KeySize,
                                    m_key) == 1;
    }
    ~DerivedKey() { m_c->OPENSSL_cleanse(m_key, sizeof m_key); }
    bool isValid() const { return m_ok; }
    const unsigned char *data() const { return m_key; }

private:
    Q_DISABLE_COPY(DerivedKey)
    const Crypto *m_c;
    unsigned char m_key[KeySize];
    bool m_ok = false;
};

class CipherContext
{
public:
    explicit CipherContext(const Crypto *c) : m_c(c), m_ctx(c->EVP_CIPHER_CTX_new()) {}
    ~CipherContext() { m_c->EVP_CIPHER_CTX_free(m_ctx); }
    EVP_CIPHER_CTX *get() const { return m_ctx; }

private:
    Q_DISABLE_COPY(CipherContext)
    const Crypto *m_c;
    EVP_CIPHER_CTX *m_ctx;
};

unsigned char *bytes(QByteArray &data) { return reinterpret_cast<unsigned char *>(data.data()); }
const unsigned char *bytes(const QByteArray &data) { return reinterpret_cast<const unsigned char *>(data.constData()); }

} // namespace

QByteArray hbAesEncryptBin(const QByteArray &data, const char *key)
{
    const Crypto *c = crypto();
    if (!key || !c)
        return QByteArray();
    QByteArray out(Overhead + data.size(), Qt::Uninitialized);
    unsigned char *salt = bytes(out);
    unsigned char *nonce = salt + SaltSize;
    unsigned char *cipher = nonce + NonceSize;
    unsigned char *tag = cipher + data.size();
    if (c->RAND_bytes(salt, SaltSize + NonceSize) != 1)
        return QByteArray();
    const DerivedKey derived(c, key, salt);
    CipherContext ctx(c);
    if (!derived.isValid() || !ctx.get())
        return QByteArray();
    int written = 0;
    int last = 0;
    if (c->EVP_EncryptInit_ex(ctx.get(), c->EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || c->EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, NonceSize, nullptr) != 1
        || c->EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, derived.data(), nonce) != 1)
        return QByteArray();
    if (!data.isEmpty() && c->EVP_EncryptUpdate(ctx.get(), cipher, &written, bytes(data), data.size()) != 1)
        return QByteArray();
    if (c->EVP_EncryptFinal_ex(ctx.get(), cipher + written, &last) != 1 || written + last != data.size()
        || c->EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TagSize, tag) != 1)
        return QByteArray();
    return out;
}

// The flag is accepted for callers of the older padded forms; the
// authenticated form has no padding to strip.
QByteArray hbAesDecryptBin(const QByteArray &data, const char *key, bool flag)
{
    Q_UNUSED(flag);
    const Crypto *c = crypto();
    if (!key || data.size() < Overhead || !c)
        return QByteArray();
    const unsigned char *salt = bytes(data);
    const unsigned char *nonce = salt + SaltSize;
    const unsigned char *cipher = nonce + NonceSize;
    const int cipherSize = data.size() - Overhead;
    QByteArray tag = data.right(TagSize);
    const DerivedKey derived(c, key, salt);
    CipherContext ctx(c);
    if (!derived.isValid() || !ctx.get())
        return QByteArray();
    QByteArray plain(cipherSize, Qt::Uninitialized);
    int written = 0;
    int last = 0;
    if (c->EVP_DecryptInit_ex(ctx.get(), c->EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || c->EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, NonceSize, nullptr) != 1
        || c->EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, derived.data(), nonce) != 1)
        return QByteArray();
    if (cipherSize > 0 && c->EVP_DecryptUpdate(ctx.get(), bytes(plain), &written, cipher, cipherSize) != 1)
        return QByteArray();
    if (c->EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TagSize, bytes(tag)) != 1
        || c->EVP_DecryptFinal_ex(ctx.get(), bytes(plain) + written, &last) != 1 || written + last != cipherSize) {
        // Not authentic: nothing of the unverified text leaves this function.
        c->OPENSSL_cleanse(plain.data(), size_t(plain.size()));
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
    // The text as it was encrypted, a leading U+FEFF too.
    return wexa_text_from_utf8(zero < 0 ? plain : plain.left(zero));
}
