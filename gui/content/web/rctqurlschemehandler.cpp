/*
 * Serves jsqrc requests from application resources and offers an interceptor that changes nothing.
 * A request passes the scheme check, then RCTQWebPolicy turns its URL into a resource path, then
 * the file is opened and handed to the job with its content type. Each way through requestStarted
 * ends in one reply or one fail.
 */
#include "content/web/rctqurlschemehandler.h"
#include "content/web/rctqwebpolicy.h"
#include "content/web/rctqwebviewmanager.h"
#include "core/kit/voguikit.h"

#include <wexalog.h>

#include <QtCore/QFile>
#include <QtCore/QMimeDatabase>
#include <QtWebEngineCore/QWebEngineUrlRequestJob>

RCTQUrlSchemeHandler::RCTQUrlSchemeHandler(QObject *parent)
    : QWebEngineUrlSchemeHandler(parent)
    , WEXAObject("RCTQUrlSchemeHandler")
{
}

RCTQUrlSchemeHandler::~RCTQUrlSchemeHandler() = default;

void RCTQUrlSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    const QUrl url = job->requestUrl();
    wexa_debug(VoTag::UrlScheme, ">>>>>>>>: %s", qUtf8Printable(url.path(QUrl::FullyDecoded)));
    if (url.scheme() != QLatin1String("jsqrc")) {
        wexa_warning(VoTag::UrlScheme, "invalid scheme: %s", qUtf8Printable(url.scheme()));
        job->fail(QWebEngineUrlRequestJob::UrlInvalid);
        return;
    }
    // Only the folder meant for pages is served: a page must not read the
    // rest of the application's resources.
    const QString path = RCTQWebPolicy::resourcePath(url);
    // The file belongs to the job: a job the engine cancels takes it along.
    auto *file = new QFile(path, job);
    // An empty path is refused before open() is tried, and gets the same error as a file that
    // cannot be opened.
    if (path.isEmpty() || !file->open(QIODevice::ReadOnly)) {
        delete file;
        wexa_warning(VoTag::UrlScheme, "open file error: %s", qUtf8Printable(url.path(QUrl::FullyDecoded)));
        job->fail(QWebEngineUrlRequestJob::UrlInvalid);
        return;
    }
    // The type comes from the file name alone, without reading the content: index.html gives
    // text/html.
    const QByteArray type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name().toLatin1();
    job->reply(type, file);
}

RCTQWebUrlRequestInterceptor::RCTQWebUrlRequestInterceptor(RCTQWebViewManager *manager)
    : QWebEngineUrlRequestInterceptor(manager)
{
}

RCTQWebUrlRequestInterceptor::~RCTQWebUrlRequestInterceptor() = default;

void RCTQWebUrlRequestInterceptor::interceptRequest(QWebEngineUrlRequestInfo &info) { Q_UNUSED(info); }
