// The updater's log file, translation catalogues and style sheets.

#include "pvupdate_p.h"

#include <wexautils.h>

#include <QtCore/QDateTime>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMutex>
#include <QtCore/QTranslator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

int g_logVerbose = 0;

namespace {

// The log file and the lock that keeps whole lines together. Created on
// first use and never freed: Qt and the runtime may still log while static
// objects are destroyed at process exit. The file is unbuffered: each line
// goes to the disk's cache in the call that logs it, and a write that fails
// is seen there.
struct LogState
{
    QFile file;
    QMutex mutex;
};

LogState *logState()
{
    static LogState *state = new LogState;
    return state;
}

const qint64 kLogRestartSize = 10000000;

// The level from which messages of this type are written.
int typeLevel(QtMsgType type)
{
    switch (type) {
    case QtFatalMsg:
    case QtCriticalMsg:
        return 1;
    case QtWarningMsg:
        return 2;
    case QtInfoMsg:
        return 3;
    default:
        return 4;
    }
}

const char *levelMark(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return "D/";
    case QtInfoMsg: return "I/";
    case QtWarningMsg: return "W/";
    case QtCriticalMsg: return "C/";
    case QtFatalMsg: return "F/";
    }
    return "?/";
}

// Runtime log lines enter Qt's logging with the runtime's tag as category;
// the message is passed as an argument so that it is never read as a format.
int _wexa_log_func(int level, const char *tag, const char *msg)
{
    QMessageLogger logger(nullptr, 0, nullptr, tag);
    switch (level) {
    case 1: logger.critical("%s", msg); break;
    case 2: logger.warning("%s", msg); break;
    case 3: logger.info("%s", msg); break;
    default: logger.debug("%s", msg); break;
    }
    return 1;
}

// Appends line to the open log; called with the lock held. The file is
// open for appending, as other runs of the user may have it (each line
// lands whole after what is there). A line that does not reach the file
// whole (a full disk, the file size limit: a write that stops short, then
// one that fails) is taken back out, so that the log holds whole lines
// only: what this run wrote of it, and only while that ends the file in
// one piece, never a line another run appended after it. The file is not
// written again in this run: the reason goes to standard error, once.
void appendLine(LogState *state, const QByteArray &line)
{
    QFile &file = state->file;
    const int fd = file.handle();
    qint64 done = 0;
    off_t start = -1;
    int error = 0;
    while (done < line.size()) {
        const ssize_t written = ::write(fd, line.constData() + done, size_t(line.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            error = written < 0 ? errno : EIO;
            break;
        }
        // Appending leaves the position at the end of what was written.
        if (start < 0)
            start = ::lseek(fd, 0, SEEK_CUR) - written;
        done += written;
    }
    if (done == line.size())
        return;
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    struct stat st;
    if (done > 0 && start >= 0 && end - start == done && ::fstat(fd, &st) == 0 && st.st_size == end)
        (void)::ftruncate(fd, start);
    std::fprintf(stderr, "pvupdate: log file write error: %s: %s; no more lines are written there\n",
                 QFile::encodeName(file.fileName()).constData(), std::strerror(error));
    std::fflush(stderr);
    file.close();
}

// A log larger than kLogRestartSize starts again, empty. It is emptied in
// place, never removed and made anew, so that another run writing to it
// goes on writing to the same file; and by one run only, the one that
// takes the file's lock (without waiting: one that finds it taken leaves
// the file to the other), so that a second run does not empty it again
// after the first one has written to it. False with *reason when it could
// not be emptied.
bool restartIfLarge(QFile *file, QString *reason)
{
    const int fd = file->handle();
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_size <= kLogRestartSize || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return true;
    bool emptied = true;
    if (::fstat(fd, &st) == 0 && st.st_size > kLogRestartSize && ::ftruncate(fd, 0) != 0) {
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        emptied = false;
    }
    ::flock(fd, LOCK_UN);
    return emptied;
}

void appendStyleSheet(QString *style, const QString &path, const char *name)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qWarning() << "open" << name << "failed:" << file.errorString();
        return;
    }
    style->append(QString::fromUtf8(file.readAll()));
}

} // namespace

wexa_log_func PvUpdatePrivate::runtimeLogFunc()
{
    return &_wexa_log_func;
}

void PvUpdatePrivate::openLog()
{
    if (logFile.isEmpty())
        logFile = QStringLiteral("pvupdate.log");
    const QString path = QDir::isAbsolutePath(logFile)
            ? logFile
            : ZUDDataDir(QStringLiteral("logs")).absoluteFilePath(logFile);
    wexa_debug("pvupdate", "log file path: %s", path.toUtf8().constData());

    LogState *state = logState();
    QString error;
    QString restartError;
    {
        QMutexLocker lock(&state->mutex);
        state->file.close();
        state->file.setFileName(path);
        const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered;
        if (state->file.open(mode))
            restartIfLarge(&state->file, &restartError);
        if (state->file.error() != QFileDevice::NoError) {
            error = state->file.errorString();
            state->file.close();
        }
    }
    // Logged once the lock is free: the handler takes it.
    if (!restartError.isEmpty())
        qWarning() << "log restart error:" << path << restartError;
    if (!error.isEmpty())
        qWarning() << "open log file error:" << path << error;
}

void PvUpdatePrivate::messageHandler(QtMsgType type, const QMessageLogContext &context,
                                     const QString &message)
{
    // Run from a terminal, the updater tells there every step it takes,
    // whatever the log level, also in a silent run that shows no window.
    static const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    const bool logged = typeLevel(type) <= wexa_log_level;
    const bool echo = (logged && wexa_enable_debug != 0) || terminal;
    if (!logged && !echo)
        return;
    const QByteArray prefix = QByteArray(levelMark(type))
            + QByteArray(context.category ? context.category : "");

    QByteArray line;
    if (g_logVerbose > 0)
        line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss ")).toUtf8();
    line += prefix + ": " + message.toUtf8() + '\n';

    LogState *state = logState();
    QMutexLocker lock(&state->mutex);
    if (logged && state->file.isOpen())
        appendLine(state, line);
    if (echo) {
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fflush(stdout);
    }
}

void PvUpdatePrivate::installTranslations()
{
    const QLocale locale;
    if (locale.language() == QLocale::English)
        return;
    const QString resources = getMacResourcePath();
    const QString folder = resources.isEmpty()
            ? QCoreApplication::applicationDirPath() + QLatin1String("/translations")
            : resources + QLatin1String("/language");
    for (const char *name : {"qt", "vogui", "pvupdate"})
        installTranslation(locale, QLatin1String(name), folder);
}

bool PvUpdatePrivate::installTranslation(const QLocale &locale, const QString &name,
                                         const QString &folder)
{
    const QString path = folder + QDir::separator() + name + QLatin1Char('_') + locale.name()
            + QLatin1String(".qm");
    QTranslator *translator = new QTranslator(q);
    if (!translator->load(path)) {
        qWarning() << "load translation failed:" << path;
        return false;
    }
    if (!QCoreApplication::installTranslator(translator)) {
        qWarning() << "install translator failed:" << path;
        return false;
    }
    return true;
}

void PvUpdatePrivate::applyStyleSheets()
{
    QString style;
    appendStyleSheet(&style, QStringLiteral(":/qss/pvupdate.qss"), "pvupdate.css");
    appendStyleSheet(&style, QStringLiteral(":/qss/pvupdate_mac.qss"), "pvupdate_mac.css");
    if (!style.isEmpty())
        q->setStyleSheet(style);
}
