#include "pvdownload.h"

#include <wexahttp.h>
#include <wexautils.h>

#include <QtCore/QDebug>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkRequest>

PvDownload::PvDownload(QObject *parent)
    : QObject(parent),
      WEXAObject("PvDownload"),
      m_stallTimer(new QTimer(this))
{
    m_stallTimer->setSingleShot(true);
    // A coarse timer may end a transfer early by a twentieth of the time.
    m_stallTimer->setTimerType(Qt::PreciseTimer);
    m_stallTimer->setInterval(StallTimeoutMs);
    connect(m_stallTimer, &QTimer::timeout, this, &PvDownload::onStalled);
    static const bool registered = [] {
        qRegisterMetaType<QNetworkReply::NetworkError>("QNetworkReply::NetworkError");
        return true;
    }();
    Q_UNUSED(registered);
}

PvDownload::~PvDownload()
{
    // Deleting the reply ends a transfer still under way; an unfinished
    // download leaves the target file as it was, and its new file goes.
    if (m_reply) {
        m_reply->disconnect(this);
        delete m_reply.data();
    }
    delete m_file;
}

bool PvDownload::startDownload(WEXAHttpClient *client, const QString &url, const QString &path,
                               qint64 maxBytes)
{
    if (m_reply) {
        qWarning("pending download reply!!!");
        return false;
    }
    if (!client) {
        qWarning() << "download error: no HTTP client for" << url;
        return false;
    }
    delete m_file;
    m_file = new WEXASaveFile;
    m_written = 0;
    m_ownError.clear();
    m_ownCode = 0;
    QString reason;
    // A package that replaces one is on the disk before it does.
    if (!m_file->open(path, WEXASaveFile::SyncToDisk, &reason)) {
        qWarning() << "open local file error:" << path << reason;
        delete m_file;
        m_file = nullptr;
        return false;
    }

    // A URL holding a control character fails the reply at once (see
    // WEXAHttpClient::urlFromText).
    m_reply = client->get(QNetworkRequest(WEXAHttpClient::urlFromText(url)));
    // Both before the answer comes: the transfer runs on this thread's
    // event loop.
    m_reply->setReadBufferSize(ReadBufferSize);
    m_reply->setMaxBodySize(maxBytes);
    connect(m_reply.data(), &WEXAHttpReply::downloadProgress, this, &PvDownload::onDownloadProgress);
    connect(m_reply.data(), &WEXAHttpReply::errorOccurred, this, &PvDownload::onError);
    connect(m_reply.data(), &WEXAHttpReply::finished, this, &PvDownload::onFinished);
    // Every byte that arrives (of a TLS handshake, a header line, a
    // redirect, the body) runs the time again.
    connect(m_reply.data(), &WEXAHttpReply::bytesArrived, m_stallTimer, [this] { m_stallTimer->start(); });
    // The body goes to the file as it comes, not only with the progress
    // (which needs a length).
    connect(m_reply.data(), &WEXAHttpReply::readyRead, this, &PvDownload::writeBuffered);
    m_stallTimer->start();
    return true;
}

void PvDownload::abortWith(int code, const QString &text)
{
    m_ownError = text;
    m_ownCode = code;
    m_stallTimer->stop();
    // The transfer ends now, and its end reports this failure before
    // abort() returns.
    if (m_reply && !m_reply->isFinished())
        m_reply->abort();
}

void PvDownload::writeBuffered()
{
    if (!m_file || !m_reply || !m_ownError.isEmpty())
        return;
    const QByteArray data = m_reply->readAll();
    if (data.isEmpty())
        return;
    QString reason;
    if (!m_file->write(data, &reason)) {
        // The rest of the body has nowhere to go.
        abortWith(QNetworkReply::UnknownContentError, QStringLiteral("write file error: ") + reason);
        return;
    }
    m_written += data.size();
}

int PvDownload::failureCode() const
{
    if (!m_ownError.isEmpty())
        return m_ownCode;
    return m_reply ? int(m_reply->error()) : int(QNetworkReply::UnknownNetworkError);
}

QString PvDownload::failureText() const
{
    if (!m_ownError.isEmpty())
        return m_ownError;
    return m_reply ? m_reply->errorString() : QString();
}

void PvDownload::onStalled()
{
    if (!m_reply || m_reply->isFinished() || !m_ownError.isEmpty())
        return;
    abortWith(QNetworkReply::TimeoutError,
              QStringLiteral("no data received for %1 s").arg(StallTimeoutMs / 1000));
}

void PvDownload::onDownloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    writeBuffered();
    // A failed write has ended the download.
    if (!m_file || !m_ownError.isEmpty())
        return;
    Q_EMIT downloadProgress(bytesReceived, bytesTotal);
}

void PvDownload::onError(QNetworkReply::NetworkError code)
{
    Q_UNUSED(code);
    m_stallTimer->stop();
    // After a failure of ours, the reply ends as aborted: ours is the one
    // reported.
    const QString text = failureText();
    qWarning() << "download error:" << text;
    Q_EMIT downloadFinished(failureCode(), text);
}

void PvDownload::onFinished()
{
    m_stallTimer->stop();
    if (!m_reply || !m_file)
        return;
    int code = failureCode();
    QString text = failureText();
    if (code == QNetworkReply::NoError) {
        writeBuffered();
        if (!m_ownError.isEmpty()) {
            code = failureCode();
            text = failureText();
            qWarning() << "download error:" << text;
        }
    } else if (!m_ownError.isEmpty() && m_reply->error() == QNetworkReply::NoError) {
        // The write failed as the whole body had come: no error of the
        // reply's has said so.
        qWarning() << "download error:" << text;
    }
    // The target is replaced only by a complete, fully written body.
    QString reason;
    if (code == QNetworkReply::NoError && !m_file->commit(&reason)) {
        code = QNetworkReply::UnknownContentError;
        text = QStringLiteral("write local file error: ") + reason;
        qWarning() << "download error:" << text;
    }
    // An uncommitted new file goes with it.
    delete m_file;
    m_file = nullptr;
    Q_EMIT downloadFinished(code, text);
}
