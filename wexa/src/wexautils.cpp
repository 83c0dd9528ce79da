/*
 * Process-wide helpers that share one lazily built Globals object. The setters store values under
 * its mutex, and the matching getters read them under the same mutex; for the data folder, the
 * arguments and the version an empty value means "not set" and sends the getter on to the
 * environment or Qt. Folder helpers build on ZUDGetAppDataDir(), which creates what it returns.
 * Cache hooks are collected in the same object and run by wexa_clear_cache() outside the lock. The
 * remaining helpers, for versions, file reading, hashing, screens and OpenGL, keep no settings of
 * their own.
 */
#include "wexautils.h"
#include "wexalog.h"

#include <QtCore/QAtomicInt>
#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QMutex>
#include <QtCore/QStandardPaths>
#include <QtCore/QVector>
#include <QtCore/QThread>
#include <QtGui/QGuiApplication>
#include <QtGui/QOffscreenSurface>
#include <QtGui/QOpenGLContext>
#include <QtGui/QOpenGLShaderProgram>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>

#include <cstdlib>
#include <sys/stat.h>

int wexa_enable_debug = 0;
int wexa_web_debug_port = 0;
int wexa_enable_opengl = 0;
int wexa_enable_dev_tool = 0;

namespace {

struct Globals
{
    QMutex mutex;
    QString dataDir;
    QStringList arguments;
    QString clientId;
    QString appVersion;
    // Hook and context together identify a registration, so one function can serve several caches.
    QVector<QPair<wexa_clear_cache_hook, void *>> cacheHooks;
    // While set, ZUDGetWidgetScreen() answers null, and ZUDDeviceScaleFactor() of that answer is
    // 1.0.
    bool noScreen = false;
};

// A function-local static is built on first use, so callers running during static initialisation
// of other sources still find it constructed.
Globals &globals()
{
    static Globals g;
    return g;
}

} // namespace

int wexa_initialize(const char *appDirUtf8)
{
    // The data folder comes from ZUDSetAppDataDir, $WEXA_DATA_DIR or Qt's
    // application data location, not from the program's folder.
    Q_UNUSED(appDirUtf8);
    // Called for its side effect: the data folder is created now, and the returned QDir is
    // dropped.
    ZUDGetAppDataDir();
    return 0;
}

void wexa_finalize() {}

// Memory from here goes back through wexa_free(), which keeps both ends on the same C runtime
// heap.
void *wexa_malloc(size_t size) { return std::malloc(size); }
void wexa_free(void *p) { std::free(p); }

// Duplicates are kept: a pair registered twice runs twice per clear, and a single unregister
// removes both entries.
void wexa_register_clear_cache(wexa_clear_cache_hook hook, void *context)
{
    Globals &g = globals();
    QMutexLocker lock(&g.mutex);
    g.cacheHooks.append(qMakePair(hook, context));
}

void wexa_unregister_clear_cache(wexa_clear_cache_hook hook, void *context)
{
    Globals &g = globals();
    QMutexLocker lock(&g.mutex);
    g.cacheHooks.removeAll(qMakePair(hook, context));
}

// Answers how many hooks were called, 0 when none is registered. They run in the order of
// registration, on the calling thread.
int wexa_clear_cache()
{
    Globals &g = globals();
    QVector<QPair<wexa_clear_cache_hook, void *>> hooks;
    {
        QMutexLocker lock(&g.mutex);
        // The hooks run from a copy with the lock released. QMutex is not recursive by default, so
        // a hook that registers or unregisters would otherwise deadlock.
        hooks = g.cacheHooks;
    }
    for (const auto &h : qAsConst(hooks))
        h.first(h.second);
    return hooks.size();
}

namespace {
QAtomicInt g_drawingsInFlight;
} // namespace

// Every begin needs exactly one wexa_drawing_end(), on early returns too, or the count never comes
// back to 0. The counter is atomic, so the two may run on different threads.
void wexa_drawing_begin()
{
    g_drawingsInFlight.ref();
}

void wexa_drawing_end()
{
    g_drawingsInFlight.deref();
}

int wexa_drawings_in_flight()
{
    return g_drawingsInFlight.loadAcquire();
}

QString ZUDPtr2String(const void *p)
{
    return QStringLiteral("0x%1").arg(quintptr(p), 0, 16);
}

// Reverses ZUDPtr2String(): "0x1f" gives address 31. Surrounding spaces and "0X" are accepted.
// Text without the prefix, without digits after it or with other characters gives null, which
// "0x0" gives as well.
void *ZUDString2Ptr(const QString &text)
{
    QString t = text.trimmed();
    if (!t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        return nullptr;
    bool ok = false;
    const quintptr v = quintptr(t.mid(2).toULongLong(&ok, 16));
    return ok ? reinterpret_cast<void *>(v) : nullptr;
}

// The first non-empty source wins: the path set by ZUDSetAppDataDir(), WEXA_DATA_DIR, Qt's
// location, then .wexa in the home folder. The choice is made anew on each call, so a later set
// takes effect at once, and setting an empty path brings the fallbacks back.
QDir ZUDGetAppDataDir()
{
    Globals &g = globals();
    QString path;
    {
        // Held only for the copy; the file system work below runs unlocked.
        QMutexLocker lock(&g.mutex);
        path = g.dataDir;
    }
    if (path.isEmpty())
        path = qEnvironmentVariable("WEXA_DATA_DIR");
    if (path.isEmpty())
        path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (path.isEmpty())
        path = QDir::home().filePath(QStringLiteral(".wexa"));
    QDir().mkpath(path);
    return QDir(path);
}

void ZUDSetAppDataDir(const QString &path)
{
    Globals &g = globals();
    QMutexLocker lock(&g.mutex);
    g.dataDir = path;
}

// The name may have several levels, as "users/7" from ZUDGetUserDir(7) does: mkpath creates the
// missing parents too.
QDir ZUDDataDir(const QString &name)
{
    QDir base = ZUDGetAppDataDir();
    base.mkpath(name);
    return QDir(base.filePath(name));
}

QDir ZUDGetUserDir(int userId)
{
    return ZUDDataDir(QStringLiteral("users/%1").arg(userId));
}

QStringList ZUDGetArguments()
{
    Globals &g = globals();
    QMutexLocker lock(&g.mutex);
    // Without an application object there is nothing to ask, so the empty list is returned. An
    // explicitly set empty list counts as not set.
    if (g.arguments.isEmpty() && QCoreApplication::instance())
        return QCoreApplication::arguments();
    return g.arguments;
}

void ZUDSetArguments(const QStringList &args)
{
    Globals &g = globals();
    QMutexLocker lock(&g.mutex);
    g.arguments = args;
}

QString ZUDGetClientUniqueId()
{
    Globals &g = globals();
    QMutexLocker lock(&g.mutex);
    return g.clientId;
}

void ZUDSetClientUniqueId(const QString &id)
{
    Globals &g = globals();
    QMutexLocker lock(&g.mutex);
    g.clientId = id;
}

QString ZUDGetAppVersion()
{
    Globals &g = globals();
    QMutexLocker lock(&g.mutex);
    if (g.appVersion.isEmpty() && QCoreApplication::instance())
        return QCoreApplication::applicationVersion();
    return g.appVersion;
}

void ZUDSetAppVersion(const QString &version)
{
    Globals &g = globals();
    QMutexLocker lock(&g.mutex);
    g.appVersion = version;
}

// The moment this source was compiled, so a build that does not recompile it keeps the old time.
QString ZUDGetBuildTime()
{
    return QStringLiteral(__DATE__ " " __TIME__);
}

// Compares numerically, field by field: "1.10" is above "1.9" because 10 > 9. Text that is not a
// version ranks below every valid one, and two such texts are equal.
int ZUDCompareVersion(const QString &a, const QString &b)
{
    auto parse = [](const QString &v, bool *ok) {
        QVector<qlonglong> parts;
        *ok = !v.trimmed().isEmpty();
        if (!*ok)
            return parts;
        const QStringList fields = v.trimmed().split(QLatin1Char('.'));
        for (const QString &f : fields) {
            bool fieldOk = false;
            const qlonglong n = f.toLongLong(&fieldOk);
            // One bad field spoils the whole version: "1..2" has an empty field and "1.2b" a
            // non-numeric one, so both are invalid.
            if (!fieldOk || n < 0) {
                *ok = false;
                return QVector<qlonglong>();
            }
            parts.append(n);
        }
        return parts;
    };
    bool okA = false, okB = false;
    QVector<qlonglong> pa = parse(a, &okA), pb = parse(b, &okB);
    if (!okA || !okB)
        return okA == okB ? 0 : (okA ? 1 : -1);
    const int n = qMax(pa.size(), pb.size());
    for (int i = 0; i < n; ++i) {
        // value(i) gives 0 past the end, so "1.2" equals "1.2.0" and is below "1.2.1".
        const qlonglong x = pa.value(i), y = pb.value(i);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

// Nanoseconds since the first call, not wall-clock time: only differences between two results mean
// something. The static is started once, even when threads race for the first call.
qint64 ZUDSystemTimeNanos()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.nsecsElapsed();
}

// Reads from the file's current position to its end. On failure *data is left untouched and
// reason, if given, says why; a file of exactly WexaMaxWholeFile bytes still passes.
bool wexa_read_whole(QFile *file, QByteArray *data, QString *reason)
{
    const QString tooLarge = QStringLiteral("file too large: %1 bytes or more").arg(WexaMaxWholeFile + 1);
    // The size the descriptor gives decides before anything is allocated;
    // a file that grows meanwhile, or says it holds nothing (as /proc's do),
    // is counted as it is read.
    struct stat info;
    const bool known = file->handle() >= 0 && ::fstat(file->handle(), &info) == 0;
    const qint64 size = known ? qint64(info.st_size) : file->size();
    if (size - file->pos() > WexaMaxWholeFile) {
        if (reason)
            *reason = tooLarge;
        return false;
    }
    QByteArray content;
    // Only a hint that saves regrowing; the loop below decides the real length, so a reported size
    // of 0 still reads everything.
    if (size > file->pos())
        content.reserve(int(size - file->pos()));
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = file->read(buffer, sizeof buffer);
        if (n < 0) {
            if (reason)
                *reason = file->errorString();
            return false;
        }
        if (n == 0)
            break;
        // Checked before appending, so content never exceeds the limit even when the file grew
        // after fstat.
        if (content.size() + n > WexaMaxWholeFile) {
            if (reason)
                *reason = tooLarge;
            return false;
        }
        content.append(buffer, int(n));
    }
    *data = content;
    return true;
}

// An empty result means failure. An empty file that can be read still gives 32 hex digits, so
// callers can tell the two apart.
QByteArray hbFileMd5(const QString &path, QString *reason)
{
    QFile file;
    if (!wexa_open_regular_file(&file, path, QIODevice::ReadOnly, reason))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file)) {
        if (reason)
            *reason = file.errorString();
        return QByteArray();
    }
    return hash.result().toHex();
}

QByteArray hbDataMd5(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
}

QStringList ZUDDropUrlToFileName(const QList<QUrl> &urls, const QStringList &filters)
{
    QStringList files;
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        const QString name = QFileInfo(path).fileName();
        // Filters are wildcards such as "*.png" matched against the file name alone, not its
        // folder. No filters lets every local file through.
        if (filters.isEmpty() || QDir::match(filters, name))
            files.append(path);
    }
    return files;
}

QScreen *ZUDGetWidgetScreen(QWidget *widget)
{
    if (globals().noScreen)
        return nullptr;
    if (!widget)
        return QGuiApplication::primaryScreen();
    QWidget *window = widget->window();
    // The handle is null until the top-level widget has a native window; the centre of its
    // geometry then picks the screen, and the primary screen is the last resort.
    if (QWindow *handle = window->windowHandle()) {
        if (handle->screen())
            return handle->screen();
    }
    if (QScreen *s = QGuiApplication::screenAt(window->geometry().center()))
        return s;
    return QGuiApplication::primaryScreen();
}

void ZUDSetNoScreenForTest(bool on) { globals().noScreen = on; }

// 96 dpi is scale 1.0, so 144 gives 1.5; zero or negative values count as unscaled.
double ZUDGetScaleFactorForDpi(int dpi) { return dpi > 0 ? dpi / 96.0 : 1.0; }

double ZUDDeviceScaleFactor(QScreen *screen) { return screen ? screen->devicePixelRatio() : 1.0; }

// Searches this application's own windows only; an id belonging to another process changes
// nothing.
void ZUDSetForegroundWindow(WId id)
{
    const QWindowList windows = QGuiApplication::allWindows();
    for (QWindow *w : windows) {
        if (w->winId() == id) {
            w->raise();
            w->requestActivate();
            return;
        }
    }
}

bool ZUDCheckOpenGLShader()
{
    // A context on a small offscreen surface says whether the platform's
    // OpenGL runs shader programs. Needs the GUI thread of a GUI application.
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread())
        return false;
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    // The order matters: a context can be made current only after it was created, and the shader
    // query below needs it current.
    if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface))
        return false;
    const bool shaders = QOpenGLShaderProgram::hasOpenGLShaderPrograms(&context);
    context.doneCurrent();
    return shaders;
}

void ZUDMacSetWidgetTopMost(QWidget *widget)
{
    if (!widget)
        return;
    widget->raise();
    widget->activateWindow();
}

void ZUDShowProcessWindow(long long pid, bool show)
{
    wexa_debug("utils", "show process window: %lld: %d", pid, int(show));
}

void ZUDMacShowDock(bool show) { Q_UNUSED(show); }
