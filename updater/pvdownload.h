#ifndef PVDOWNLOAD_H
#define PVDOWNLOAD_H

#include <wexahttp.h>
#include <wexaobject.h>

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtNetwork/QNetworkReply>

class QTimer;
class WEXAHttpClient;
class WEXASaveFile;

// Fetches one URL with GET into one local file and reports progress and a
// single result. Redirects are followed unless they lead from HTTPS to
// another scheme; an HTTP status outside 200-299, and a body cut short,
// framed or coded badly, are failures (see WEXAHttpReply). The file at the target
// path is replaced only when the whole body has arrived and was written
// (through WEXASaveFile). A write that fails (a full disk) ends the
// transfer at once with the system's reason, "write file error: No space
// left on device"; what was written goes, and the target stays as it was.
// A transfer that receives nothing for StallTimeoutMs (not a byte on its
// connection: a header's part counts as a body's does; a server that stops
// sending without closing) ends the same way, with
// QNetworkReply::TimeoutError and "no data received for 30 s".
// The body passes through a read buffer of ReadBufferSize bytes (decoded
// there as it comes, where it is coded): while that much waits to be
// written the transfer pauses, so memory holds that and what one piece
// from the connection decodes to, whatever the body's length or coding. A
// download given a largest size fails at once
// when the answer announces more, and as soon as more has come otherwise
// (UnknownContentError, "body too large: more than N bytes"), leaving
// nothing of its body behind.
// A worker serves one download. Lives on the GUI thread, with its reply
// and its timer.
class PvDownload : public QObject, public WEXAObject
{
    Q_OBJECT
public:
    // How long a transfer may receive nothing before it ends.
    static constexpr int StallTimeoutMs = 30000;
    // Body bytes held in memory at most before the transfer waits for the
    // disk (a coded body's one piece from the connection, 16 KiB, may
    // decode past it: see WEXAHttpReply::setReadBufferSize).
    static constexpr qint64 ReadBufferSize = 1024 * 1024;

    explicit PvDownload(QObject *parent = nullptr);
    ~PvDownload() override;

    // False when refused, with a warning that says why: this worker has
    // started a download before (finished or not), client is null, or the
    // local file cannot be made. Nothing is emitted then. maxBytes: the
    // largest body taken (decoded), -1 for any.
    bool startDownload(WEXAHttpClient *client, const QString &url, const QString &path,
                       qint64 maxBytes = -1);

Q_SIGNALS:
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    // code is a QNetworkReply::NetworkError, 0 on success. On failure it is
    // emitted twice (error, then finish); receivers act on the first.
    void downloadFinished(int code, const QString &error);

private Q_SLOTS:
    void onDownloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void onError(QNetworkReply::NetworkError code);
    void onFinished();
    void onStalled();

private:
    // Ends the transfer for a failure of ours (a write, a stall): the
    // reply's end reports it.
    void abortWith(int code, const QString &text);
    void writeBuffered();
    // The failure that ends this download: the reply's, or ours.
    int failureCode() const;
    QString failureText() const;

    QPointer<WEXAHttpReply> m_reply;
    WEXASaveFile *m_file = nullptr;
    qint64 m_written = 0;
    // Runs from the request and again with each byte the reply hears.
    QTimer *m_stallTimer = nullptr;
    // The failure of ours that ended the transfer: why a write failed
    // ("write file error: ...") or that nothing came; empty while none did.
    QString m_ownError;
    int m_ownCode = 0;
};

#endif // PVDOWNLOAD_H
