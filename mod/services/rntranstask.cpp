#include "services/rntranstask.h"
#include "services/rnfilemanager.h"
#include "common/rnmodulecommon.h"

#include <wexabridge.h>
#include <wexahttp.h>
#include <wexalog.h>
#include <wexanetworking.h>
#include <wexautils.h>

#include <QtCore/QFile>
#include <QtNetwork/QNetworkRequest>

#include <cstdlib>

namespace {

// Error codes of failures the task finds itself; the others are
// QNetworkReply::NetworkError values.
enum LocalError {
    StartError = -1,   // the file did not open; the transfer never started
    ReplaceError = -2, // the finished download could not replace its target
    WriteError = -3,   // the temporary file could not take the data
};

// What the reply may hold before the network reading pauses: the body is
// streamed to the file, never collected in memory. Each drain writes up to
// one such chunk per call, so the file sees few large writes.
constexpr qint64 ReadBufferSize = 1024 * 1024;
constexpr qint64 DrainChunkSize = ReadBufferSize;

QByteArray utf8(const QString &text) { return text.toUtf8(); }

// The file a path names, its folder resolved by the system (symbolic links,
// "." and ".." as the kernel follows them, not as text): two spellings of
// one file give one text. The last part stays as it is: a download replaces
// a link of that name rather than writing where it points.
QString canonicalFile(const QString &path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : path.left(slash);
    QString resolved;
    if (char *real = ::realpath(QFile::encodeName(folder).constData(), nullptr)) {
        resolved = QFile::decodeName(real);
        ::free(real);
    } else {
        resolved = folder;
    }
    if (!resolved.endsWith(QLatin1Char('/')))
        resolved += QLatin1Char('/');
    return resolved + path.mid(slash + 1);
}

// The temporary file of a download into target.
QString temporaryOf(const QString &target) { return target + QStringLiteral(".pvd"); }

} // namespace

RNTransTask::RNTransTask(RNFileManager *manager, int taskId, const QString &url, const QString &path,
                         bool download)
    : WEXAObject("RNTransTask")
    , m_manager(manager)
    , m_taskId(taskId)
    , m_taskKey(rnCoalesceKey(taskId))
    , m_url(url)
    , m_path(path)
    , m_download(download)
{
    if (manager && manager->bridge())
        m_dispatcher = manager->bridge()->eventDispatcher();
    if (download)
        m_canonicalPath = canonicalFile(path);
}

RNTransTask::~RNTransTask()
{
    abandon();
    if (m_manager)
        m_manager->eraseTrans(m_taskId, this);
}

void RNTransTask::abandon()
{
    m_closing = true;
    m_writing = false;
    m_running = false;
    if (m_reply) {
        // Cut loose first: the abort reports to nothing here.
        disconnect(m_reply.data(), nullptr, this, nullptr);
        m_reply->abort();
        delete m_reply.data();
    }
    // An unfinished download keeps its temporary file, closed. An upload's
    // source went with its reply; one that never got a reply goes here.
    m_target.reset();
    if (m_file && !m_file->parent())
        delete m_file.data();
    m_file = nullptr;
}

bool RNTransTask::writesInto(const RNTransTask &other) const
{
    if (!m_writing || !other.m_download)
        return false;
    // Either one's target may be the other's temporary file.
    const QString &mine = m_canonicalPath;
    const QString &theirs = other.m_canonicalPath;
    return mine == theirs || temporaryOf(mine) == theirs || mine == temporaryOf(theirs);
}

bool RNTransTask::start()
{
    // Redirects are followed as long as they do not lead from https to
    // another scheme; the final answer decides the outcome. A URL holding a
    // control character is refused by the client, its reason in the events.
    const QNetworkRequest request(WEXAHttpClient::urlFromText(m_url));
    Networking *networking = m_manager && m_manager->bridge() ? m_manager->bridge()->networking() : nullptr;
    if (!networking) {
        wexa_warning(RNTag::TransTask, "no network access: %s", utf8(m_url).constData());
        return false;
    }
    WEXAHttpClient *client = networking->httpClient();
    // A download's temporary file is made new beside the target, relative
    // to the target folder's descriptor, never through a link or a second
    // name: a .pvd file planted by another user (in /tmp, say) is never
    // written, and only one of the user's own with one name, left by an
    // earlier download, is replaced. The download holds its file until it
    // ends: one that a running download of another program holds is
    // refused here, as a second task of this one is by the file manager,
    // and only this download's own file replaces the target. It stays when
    // the transfer is dropped or cannot replace its target. An upload reads only a regular file:
    // opening a FIFO would wait for a peer that may never come, and a
    // device never ends.
    const QString file = m_download ? temporaryOf(m_path) : m_path;
    QString reason;
    bool opened;
    if (m_download) {
        m_target.reset(new WEXASaveFile);
        m_target->setTemporarySuffix(QByteArrayLiteral(".pvd"));
        m_target->setAutoRemove(false);
        opened = m_target->open(m_path, WEXASaveFile::Options(), &reason);
        m_file = m_target->file();
    } else {
        m_file = new QFile;
        opened = wexa_open_regular_file(m_file.data(), file, QIODevice::ReadOnly, &reason);
    }
    if (!opened) {
        wexa_warning(RNTag::TransTask, "open file error: %s: %s", utf8(file).constData(), utf8(reason).constData());
        return false;
    }
    if (m_download) {
        m_tempPath = file;
        m_writing = true;
        m_reply = client->get(request);
        m_reply->setReadBufferSize(ReadBufferSize);
    } else {
        // The type from the name and the content of the file opened here.
        QNetworkRequest post(request);
        post.setHeader(QNetworkRequest::ContentTypeHeader, m_manager->mimeTypeOfPath(m_path, m_file.data()));
        m_reply = client->post(post, m_file.data());
        // The answer's body is dropped as it comes, yet counted: one
        // without end fails rather than runs for good.
        m_reply->setMaxBodySize(Networking::MaxLoadBytes);
        // The reply reads its source until it is gone, also after it
        // finished: it owns the file from here on.
        m_file->setParent(m_reply.data());
    }
    WEXAHttpReply *reply = m_reply.data();
    connect(reply, &WEXAHttpReply::readyRead, this, &RNTransTask::readyRead);
    connect(reply, &WEXAHttpReply::downloadProgress, this, &RNTransTask::downloadProgress);
    connect(reply, &WEXAHttpReply::errorOccurred, this, &RNTransTask::error);
    connect(reply, &WEXAHttpReply::finished, this, &RNTransTask::finished);
    connect(reply, &WEXAHttpReply::uploadProgress, this, &RNTransTask::uploadProgress);
    m_running = true;
    return true;
}

void RNTransTask::stop()
{
    // The reply is cut loose, aborted and deleted here (its transfer ends
    // at once, the request may have gone out); the task then ends as any
    // cancelled transfer does.
    if (m_closing || !m_reply || !m_file || m_reply->isFinished())
        return;
    WEXAHttpReply *reply = m_reply.data();
    disconnect(reply, nullptr, this, nullptr);
    reply->abort();
    const int code = QNetworkReply::OperationCanceledError;
    const QString errorString = reply->errorString();
    delete reply;
    reportError(code, errorString);
    windUp(code, errorString);
}

void RNTransTask::drainReply()
{
    // A closed reply (stopped, aborted) has nothing more to give.
    if (!m_reply || !m_reply->isOpen())
        return;
    if (!m_download || !m_file || m_localError) {
        m_reply->skip(m_reply->bytesAvailable());
        return;
    }
    if (m_buffer.isEmpty())
        m_buffer.resize(int(DrainChunkSize));
    qint64 n;
    while ((n = m_reply->read(m_buffer.data(), m_buffer.size())) > 0) {
        QString reason;
        if (!m_target->write(m_buffer.constData(), n, &reason)) {
            const QString text = QStringLiteral("write file error: %1").arg(reason);
            wexa_warning(RNTag::TransTask, "write file error: %s: %s", utf8(m_tempPath).constData(),
                         utf8(reason).constData());
            failLocally(WriteError, text);
            return;
        }
    }
}

void RNTransTask::failLocally(int code, const QString &text)
{
    m_localError = code;
    m_localErrorString = text;
    // A running reply reports its end at once; error() and finished() then
    // carry the task's own failure. A finished one is wound up by finished().
    if (m_reply && !m_reply->isFinished())
        m_reply->abort();
}

void RNTransTask::readyRead()
{
    if (m_closing || !m_file)
        return;
    drainReply();
}

void RNTransTask::downloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    // After the end (the file is gone) a late report changes nothing.
    if (m_closing || !m_file)
        return;
    drainReply();
    if (!m_file || !m_download || bytesReceived <= 0 || bytesTotal <= 0 || m_localError)
        return;
    // Without a length from the server the total is unknown; a failed
    // reply reports its last count on its way to the end.
    if (!m_reply || m_reply->error() != QNetworkReply::NoError || m_reply->contentLength() < 0)
        return;
    if (bytesReceived <= m_reported)
        return;
    m_reported = bytesReceived;
    QVariantMap body = rnEventBody("downloadProgress", RNOwnerKey::TaskId, m_taskId);
    body.insert(QStringLiteral("received"), bytesReceived);
    body.insert(QStringLiteral("total"), bytesTotal);
    rnSendCoalesceDeviceEvent(m_dispatcher, RNChannel::Trans, body, m_taskKey);
}

void RNTransTask::uploadProgress(qint64 bytesSent, qint64 bytesTotal)
{
    if (bytesTotal < 1 || bytesSent <= m_reported || m_closing || !m_file)
        return;
    m_reported = bytesSent;
    QVariantMap body = rnEventBody("uploadProgress", RNOwnerKey::TaskId, m_taskId);
    body.insert(QStringLiteral("sent"), bytesSent);
    body.insert(QStringLiteral("total"), bytesTotal);
    rnSendCoalesceDeviceEvent(m_dispatcher, RNChannel::Trans, body, m_taskKey);
}

void RNTransTask::error(QNetworkReply::NetworkError code)
{
    // A dropped task reports nothing, in the log neither: the abort of its
    // reply is no network error.
    if (m_closing)
        return;
    // A failure of the task's own ended the reply (its abort): the task's
    // number, not the abort's.
    if (m_localError) {
        reportError(m_localError, m_localErrorString);
        return;
    }
    const QString text = m_reply ? m_reply->errorString() : QString();
    // The peer's certificate was refused: the transfer ends with the TLS
    // error, which says why.
    if (code == QNetworkReply::SslHandshakeFailedError)
        wexa_warning(RNTag::TransTask, "sslErrors: 1: %s", utf8(text).constData());
    reportError(int(code), text);
}

void RNTransTask::finished()
{
    if (m_closing || !m_reply || !m_file)
        return;
    // The reply judged the answer: its status, its framing, its length.
    int code = m_localError ? m_localError : int(m_reply->error());
    QString errorString = m_localError ? m_localErrorString : (code ? m_reply->errorString() : QString());
    if (!code) {
        drainReply();
        if (m_localError) {
            code = m_localError;
            errorString = m_localErrorString;
            reportError(code, errorString);
        } else if (m_download) {
            m_file->flush();
        }
    }
    windUp(code, errorString);
}

void RNTransTask::windUp(int code, QString errorString)
{
    m_file = nullptr;
    if (m_download) {
        if (!code) {
            if (!replaceTarget(&errorString)) {
                code = ReplaceError;
                reportError(code, errorString);
            }
        } else if (!m_target->cancel()) {
            wexa_warning(RNTag::TransTask, "remove file error: %s", utf8(m_tempPath).constData());
        }
        // A target that could not be replaced leaves the data in the
        // temporary file.
        m_target.reset();
    }
    // The target is free for another download once this one has placed or
    // removed its file.
    m_writing = false;
    m_running = false;
    sendEvent("finished", code, errorString);
}

bool RNTransTask::replaceTarget(QString *errorString)
{
    // The rename replaces the target in one step, relative to the folder
    // the temporary file was made in: the old file stays until the new one
    // is in place, and a failure leaves it as it was. Another user's file
    // there is never replaced; a link there is replaced as a name.
    QString reason;
    if (m_target->commit(&reason))
        return true;
    wexa_warning(RNTag::TransTask, "rename file error: %s: %s: %s", utf8(m_tempPath).constData(),
                 utf8(m_path).constData(), utf8(reason).constData());
    *errorString = QStringLiteral("rename file error: %1").arg(reason);
    return false;
}

void RNTransTask::reportError(int code, const QString &errorString)
{
    wexa_warning(RNTag::TransTask, "network error: %d", code);
    sendEvent("error", code, errorString);
}

void RNTransTask::sendEvent(const char *event, int code, const QString &errorString)
{
    QVariantMap body = rnEventBody(event, RNOwnerKey::TaskId, m_taskId);
    body.insert(QStringLiteral("error"), code);
    if (code != 0 && !errorString.isNull())
        body.insert(QStringLiteral("errorString"), errorString);
    rnSendDeviceEvent(m_dispatcher, RNChannel::Trans, body);
}
