#ifndef PVUPDATETESTUTIL_H
#define PVUPDATETESTUTIL_H

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>
#include <QtNetwork/QTcpServer>

// An update-info document: {"response":{"error":0,"data":data}}.
QByteArray updateDocument(const QVariantMap &data, int error = 0);
QString md5Hex(const QByteArray &data);
QString sha256Hex(const QByteArray &data);

// An Ed25519 key pair made with OpenSSL's libcrypto for one test.
class TestSigningKey
{
public:
    TestSigningKey();
    ~TestSigningKey();
    bool isValid() const { return m_key != nullptr; }
    // Base64 of the 32 raw public key bytes, as config.ini holds it.
    QString publicKeyBase64() const;
    // Base64 of the DER SubjectPublicKeyInfo (the body of a PEM key).
    QString publicKeyDerBase64() const;
    // Base64 of the signature of data.
    QString sign(const QByteArray &data) const;

private:
    void *m_key = nullptr;
};

// An HTTP server on 127.0.0.1 that stops in the middle of every answer:
// once a request has come whole, it sends the headers of a body of
// bodySize bytes (Content-Length) and the first sentBytes of it, then
// nothing more, and keeps the connection open until it is destroyed.
// sentBytes -1 sends not even the headers. Lives on the thread that
// creates it, with its connections.
class StallingHttpServer : public QTcpServer
{
public:
    StallingHttpServer(qint64 bodySize, qint64 sentBytes);
    bool listenLocal();
    QUrl url(const QByteArray &path) const;
    // Requests answered so far (as far as the answer goes).
    int answered() const { return m_answered; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    qint64 m_bodySize;
    qint64 m_sentBytes;
    int m_answered = 0;
};

// A gzip stream of zeros made of parts that repeat, so that a body that
// decodes to gigabytes is sent from a few KiB held: start, then middle any
// number of times (middle again and again for one without end), then
// end(n) after n middles, which closes the stream with the length and the
// check of what it holds. Each part decodes to PartBytes zeros from some
// 1 KiB.
class GzipZeros
{
public:
    static constexpr qint64 PartBytes = 1024 * 1024;

    GzipZeros();
    bool isValid() const { return !m_start.isEmpty(); }
    QByteArray start() const { return m_start; }
    QByteArray middle() const { return m_middle; }
    QByteArray end(qint64 middles) const;
    // start, middles times middle, end: a stream that decodes to
    // (middles + 1) * PartBytes zeros.
    QByteArray whole(qint64 middles) const;

private:
    QByteArray m_start;
    QByteArray m_middle;
    QByteArray m_last; // the last block, without the trailer
    quint32 m_partCrc = 0;
};

#endif // PVUPDATETESTUTIL_H
