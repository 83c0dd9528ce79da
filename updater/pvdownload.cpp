#include "pvdownload.h"

#include <QtCore/QDebug>
#include <QtCore/QSaveFile>
#include <wexanetworking.h>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkRequest>

PvDownload::PvDownload(QObject *parent)
    : QObject(parent),
      WEXAObject("PvDownload")
{
    static const bool registered = [] {
        qRegisterMetaType<QNetworkReply::NetworkError>("QNetworkReply::NetworkError");
        qRegisterMetaType<QList<QSslError>>("QList<QSslError>");
        return true;
    }();
    Q_UNUSED(registered);
}

PvDownload::~PvDownload()
{
    // Deleting the reply ends a transfer still under way; an unfinished
    // download leaves the target file as it was.
    if (m_reply) {
        m_reply->disconnect(this);
        delete m_reply.data();
    }
    delete m_file;
}

bool PvDownload::startDownload(QNetworkAccessManager *manager, const QString &url,
                               const QString &path)
{
    if (m_reply) {
        qWarning("pending download reply!!!");
        return false;
    }
    if (!manager) {
        qWarning() << "download error: no network manager for" << url;
        return false;
    }
    delete m_file;
    m_file = new QSaveFile(path);
    if (!m_file->open(QIODevice::WriteOnly)) {
        qWarning() << "open local file error:" << path << m_file->errorString();
        return false;
    }

    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    m_reply = manager->get(request);
    connect(m_reply.data(), &QNetworkReply::downloadProgress, this, &PvDownload::onDownloadProgress);
    connect(m_reply.data(), &QNetworkReply::errorOccurred, this, &PvDownload::onError);
    connect(m_reply.data(), &QNetworkReply::finished, this, &PvDownload::onFinished);
    connect(m_reply.data(), &QNetworkReply::sslErrors, this, &PvDownload::onSslErrors);
    return true;
}

void PvDownload::writeBuffered()
{
    if (!m_file || !m_reply)
        return;
    const QByteArray data = m_reply->readAll();
    if (!data.isEmpty())
        m_file->write(data);
}

void PvDownload::onDownloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    writeBuffered();
    Q_EMIT downloadProgress(bytesReceived, bytesTotal);
}

void PvDownload::onError(QNetworkReply::NetworkError code)
{
    const QString text = m_reply ? m_reply->errorString() : QString();
    qWarning() << "download error:" << text;
    Q_EMIT downloadFinished(int(code), text);
}

void PvDownload::onFinished()
{
    if (!m_reply)
        return;
    int code = int(m_reply->error());
    QString text = m_reply->errorString();
    if (code == QNetworkReply::NoError) {
        writeBuffered();
        code = Networking::replyCheckError(
            Networking::checkFinishedReply(m_reply, m_file ? m_file->size() : -1, &text));
        if (code != QNetworkReply::NoError)
            qWarning() << "download error:" << text;
    }
    if (m_file) {
        // The target is replaced only by a complete, fully written body.
        if (code == QNetworkReply::NoError && !m_file->commit()) {
            code = QNetworkReply::UnknownContentError;
            text = QStringLiteral("write local file error: ") + m_file->errorString();
            qWarning() << "download error:" << text;
        }
        delete m_file;
        m_file = nullptr;
    }
    Q_EMIT downloadFinished(code, text);
}

void PvDownload::onSslErrors(QList<QSslError> errors)
{
    // The errors stay in force: the handshake fails and the reply ends with
    // QNetworkReply::SslHandshakeFailedError.
    if (errors.isEmpty())
        qWarning("download sslErrors");
    else
        qWarning() << "download sslErrors:" << errors.size() << errors.first().errorString();
}
