#ifndef RNTRANSTASK_H
#define RNTRANSTASK_H

#include <wexahttp.h>
#include <wexaobject.h>

#include <QtCore/QFile>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QScopedPointer>
#include <QtCore/QString>
#include <QtNetwork/QNetworkReply>

class EventDispatcher;
class RNFileManager;
class WEXASaveFile;

// One HTTP(S) transfer of the file manager: a download into a temporary file
// beside the target (the target plus ".pvd") that replaces the target only
// when the transfer succeeded, or an upload of a file's raw bytes in one
// POST. Progress, errors and the end go to the scripts as "trans_events".
//
// Thread: created by the file manager's script methods on the runtime's
// script thread; the reply, its signals and a deferred deletion are handled
// there. The file manager deletes the tasks left in its map after the
// script thread has ended (the reply is gone with that thread's HTTP client
// by then).
class RNTransTask : public QObject, public WEXAObject
{
    Q_OBJECT
public:
    RNTransTask(RNFileManager *manager, int taskId, const QString &url, const QString &path, bool download);
    ~RNTransTask() override;

    int taskId() const { return m_taskId; }
    // Whether the transfer started and has not ended ("finished" not sent,
    // not dropped).
    bool isRunning() const { return m_running; }

    // Whether this download, still running, writes a file that the download
    // other would write: its target or its temporary file, the folders
    // compared in their canonical form (two spellings of one path are one).
    bool writesInto(const RNTransTask &other) const;

    // Opens the file and issues the request; false when the file does not open.
    bool start();
    // Ends a running transfer early; it then fails like any cancelled
    // request. The reply goes at once. Script thread, never from a reply's
    // signal.
    void stop();
    // Forgets the file manager: the destruction then leaves its map alone.
    void detach() { m_manager = nullptr; }
    // Drops the transfer at once without more events (its reply aborted, a
    // download's temporary file closed and kept), before the task itself
    // goes: from here on it writes nothing. Script thread.
    void abandon();

private Q_SLOTS:
    void readyRead();
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void error(QNetworkReply::NetworkError code);
    void finished();
    void uploadProgress(qint64 bytesSent, qint64 bytesTotal);

private:
    // Moves what the reply has buffered into the temporary file (a
    // download) or drops it (an upload's answer).
    void drainReply();
    // Ends the transfer with an error of its own (a write or a status
    // failure), reported in place of the reply's.
    void failLocally(int code, const QString &text);
    void sendEvent(const char *event, int code, const QString &errorString);
    // The "error" event of a failure, and the warning "network error: N"
    // with the event's number.
    void reportError(int code, const QString &errorString);
    // Replaces the target with the finished temporary file in one step.
    bool replaceTarget(QString *errorString);
    // The end of the transfer with code (0 for success): the file let go,
    // the download delivered or its temporary file removed, "finished" sent.
    void windUp(int code, QString errorString);

    QPointer<WEXAHttpReply> m_reply;
    // Download: the temporary file, owned by m_target. Upload: the source,
    // owned by the reply, which may read it until it is deleted (even after
    // it finished). Null once the transfer ended.
    QPointer<QFile> m_file;
    // Download: the temporary file and the folder it replaces the target
    // in, until the transfer ended.
    QScopedPointer<WEXASaveFile> m_target;
    RNFileManager *m_manager;
    EventDispatcher *m_dispatcher = nullptr;
    const int m_taskId;
    const QString m_taskKey;
    const QString m_url;
    const QString m_path;
    QString m_tempPath;
    // A download's target with its folder in canonical form (the folder as
    // given when it has none), and whether the task still writes there.
    QString m_canonicalPath;
    bool m_writing = false;
    bool m_running = false;
    const bool m_download;
    bool m_closing = false;
    // A failure found by the task itself; 0 while there is none.
    int m_localError = 0;
    // The last count reported.
    qint64 m_reported = 0;
    QString m_localErrorString;
    QByteArray m_buffer; // reused by each drain
};

#endif // RNTRANSTASK_H
