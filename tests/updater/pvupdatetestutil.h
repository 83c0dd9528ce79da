#ifndef PVUPDATETESTUTIL_H
#define PVUPDATETESTUTIL_H

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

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

#endif // PVUPDATETESTUTIL_H
