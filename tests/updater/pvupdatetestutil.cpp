/*
 * Builds what the updater tests feed to the code under test: update documents, digests,
 * signatures, a server that stalls and a gzip stream of any length. The signing key and the gzip
 * parts are made once in their constructors, and a failure there leaves them empty, which
 * isValid() reports. The server handles its connections through signals, so its thread needs a
 * running event loop.
 */
#include "pvupdatetestutil.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtNetwork/QTcpSocket>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <zlib.h>

QByteArray updateDocument(const QVariantMap &data, int error)
{
    QJsonObject response;
    response.insert(QStringLiteral("error"), error);
    response.insert(QStringLiteral("data"), QJsonObject::fromVariantMap(data));
    QJsonObject top;
    top.insert(QStringLiteral("response"), response);
    return QJsonDocument(top).toJson(QJsonDocument::Compact);
}

QString md5Hex(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

QString sha256Hex(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

TestSigningKey::TestSigningKey()
{
    EVP_PKEY *key = nullptr;
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    // m_key is set when all steps succeed; otherwise it stays null, and the methods that use it
    // return an empty string.
    if (ctx && EVP_PKEY_keygen_init(ctx) == 1 && EVP_PKEY_keygen(ctx, &key) == 1)
        m_key = key;
    EVP_PKEY_CTX_free(ctx);
}

TestSigningKey::~TestSigningKey()
{
    EVP_PKEY_free(static_cast<EVP_PKEY *>(m_key));
}

QString TestSigningKey::publicKeyBase64() const
{
    unsigned char raw[32];
    size_t size = sizeof raw;
    if (!m_key || EVP_PKEY_get_raw_public_key(static_cast<EVP_PKEY *>(m_key), raw, &size) != 1)
        return QString();
    return QString::fromLatin1(QByteArray(reinterpret_cast<char *>(raw), int(size)).toBase64());
}

QString TestSigningKey::publicKeyDerBase64() const
{
    unsigned char *der = nullptr;
    // With der null, i2d_PUBKEY() allocates the buffer itself and returns its length, so the
    // buffer has to be released with OPENSSL_free() after the copy to text.
    const int size = m_key ? i2d_PUBKEY(static_cast<EVP_PKEY *>(m_key), &der) : -1;
    if (size <= 0)
        return QString();
    const QString text = QString::fromLatin1(QByteArray(reinterpret_cast<char *>(der), size).toBase64());
    OPENSSL_free(der);
    return text;
}

QString TestSigningKey::sign(const QByteArray &data) const
{
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    unsigned char sig[64];
    size_t size = sizeof sig;
    // Ed25519 hashes inside the signature scheme, so no digest is named, and it signs the whole
    // message in one call rather than in pieces. A signature is 64 bytes.
    const bool ok = ctx && m_key
            && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, static_cast<EVP_PKEY *>(m_key)) == 1
            && EVP_DigestSign(ctx, sig, &size, reinterpret_cast<const unsigned char *>(data.constData()),
                              size_t(data.size())) == 1;
    EVP_MD_CTX_free(ctx);
    return ok ? QString::fromLatin1(QByteArray(reinterpret_cast<char *>(sig), int(size)).toBase64())
              : QString();
}

StallingHttpServer::StallingHttpServer(qint64 bodySize, qint64 sentBytes)
    : m_bodySize(bodySize),
      m_sentBytes(sentBytes)
{
}

bool StallingHttpServer::listenLocal()
{
    return listen(QHostAddress::LocalHost);
}

QUrl StallingHttpServer::url(const QByteArray &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(QString::fromLatin1(path)));
}

void StallingHttpServer::incomingConnection(qintptr descriptor)
{
    // A child of the server: it stays open until the server goes.
    QTcpSocket *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
        // peek() leaves the bytes in the socket, so a request that arrives in pieces is looked at
        // again as a whole on the next readyRead, until the blank line that ends its headers is
        // there.
        const QByteArray request = socket->peek(socket->bytesAvailable());
        if (!request.contains("\r\n\r\n") || socket->property("answered").toBool())
            return;
        socket->readAll();
        // The mark belongs to the connection: a second request on the same socket gets no answer
        // and is not counted.
        socket->setProperty("answered", true);
        ++m_answered;
        if (m_sentBytes < 0)
            return;
        QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                + QByteArray::number(m_bodySize) + "\r\n\r\n";
        // With fewer bytes here than Content-Length announced, the client goes on waiting: a size
        // of 4096 with 1000 sent leaves 3096 outstanding.
        answer.append(QByteArray(int(m_sentBytes), 'p'));
        socket->write(answer);
    });
}

GzipZeros::GzipZeros()
{
    z_stream z = {};
    // Window bits of 31 are 15 for the largest window plus 16, which asks zlib for a gzip header
    // and trailer.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return;
    const QByteArray zeros(int(PartBytes), '\0');
    m_partCrc = quint32(crc32(0, reinterpret_cast<const Bytef *>(zeros.constData()), uInt(zeros.size())));
    // A full flush ends each part on a byte with nothing it refers back
    // to: every part after the first (which carries the header) comes out
    // the same.
    const auto part = [&z, &zeros](int flush, bool withInput) {
        QByteArray out(int(PartBytes), Qt::Uninitialized);
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
        z.avail_in = withInput ? uInt(zeros.size()) : 0;
        z.next_out = reinterpret_cast<Bytef *>(out.data());
        z.avail_out = uInt(out.size());
        const int result = deflate(&z, flush);
        // Input left over means that the output buffer ran full; the part is then given up as
        // empty, which the check below turns into an invalid object.
        if (z.avail_in != 0 || (result != Z_OK && result != Z_STREAM_END))
            return QByteArray();
        out.resize(out.size() - int(z.avail_out));
        return out;
    };
    const QByteArray start = part(Z_FULL_FLUSH, true);
    const QByteArray middle = part(Z_FULL_FLUSH, true);
    const QByteArray again = part(Z_FULL_FLUSH, true);
    const QByteArray last = part(Z_FINISH, false);
    deflateEnd(&z);
    // The third part proves that the second one repeats byte for byte. The last part must hold
    // more than the 8 bytes of trailer.
    if (start.isEmpty() || middle.isEmpty() || middle != again || last.size() <= 8)
        return;
    m_start = start;
    m_middle = middle;
    // The trailer zlib wrote counts three parts, so it is cut off and end() makes one for the real
    // number.
    m_last = last.left(last.size() - 8);
}

QByteArray GzipZeros::end(qint64 middles) const
{
    // crc32_combine() gets the check of two joined pieces from their own checks and the second
    // one's length, so no zeros are hashed again. The start is one part and each middle adds one.
    quint32 crc = m_partCrc;
    for (qint64 i = 0; i < middles; ++i)
        crc = quint32(crc32_combine(crc, m_partCrc, z_off_t(PartBytes)));
    // Gzip keeps the length modulo 2^32: 4095 middles make 4096 MiB, which is stored as 0.
    const quint32 size = quint32((middles + 1) * PartBytes);
    QByteArray trailer(8, Qt::Uninitialized);
    for (int i = 0; i < 4; ++i) {
        // Both trailer fields are little-endian, the check first and then the length.
        trailer[i] = char(crc >> (8 * i));
        trailer[4 + i] = char(size >> (8 * i));
    }
    return m_last + trailer;
}

QByteArray GzipZeros::whole(qint64 middles) const
{
    // The whole stream is held in memory, and its size must fit an int.
    QByteArray out = m_start;
    out.reserve(int(m_start.size() + middles * m_middle.size() + m_last.size() + 8));
    for (qint64 i = 0; i < middles; ++i)
        out += m_middle;
    return out + end(middles);
}
