// wexa-host: runs one JavaScript file against the module libraries.
#include "wexahostend.h"
#include "wexahostgrab.h"
#include "wexahostmessages.h"
#include "wexahostoptions.h"
#include "wexahostprelude.h"
#include "wexahostreference.h"
#include "wexahostsignals.h"
#include "wexahoststart.h"
#include "wexahostwatchdog.h"
#include "wexascripthost.h"

#include <wexa.h>
#include <wexadescendants.h>
#include <wexareaper.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QTimeZone>
#include <QtWidgets/QApplication>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#ifdef WEXA_HOST_MIMALLOC
#include <mimalloc.h>
#endif

namespace {

const int ExitUsage = 2;

// A fresh process pays for each 4 KiB page of memory it first touches, and
// in a virtual machine with nested paging that costs tens of microseconds:
// a script passing thousands of values to a module (an SQL batch of 20 000
// statements) spent most of its time in such faults. With large OS pages
// mimalloc commits its segments at once and asks for transparent huge pages
// (madvise, the kernel's usual mode), so each 2 MiB is one fault; the
// segments of every thread, the first included, are committed that way.
// Set before the libraries' constructors, which allocate before main()
// runs: set later, the first thread's first segment had 4 KiB pages, and an
// empty script's run took 200 more faults (1 290 with them, 1 490 without).
// It costs about 6 MiB more resident memory at start, and memory freed
// stays resident for the process's next allocations rather than going back
// to the system. The environment's MIMALLOC_LARGE_OS_PAGES, when set,
// decides instead. Called before any other thread exists.
void tuneAllocator()
{
#ifdef WEXA_HOST_MIMALLOC
    if (::getenv("MIMALLOC_LARGE_OS_PAGES"))
        return;
    mi_option_enable(mi_option_large_os_pages);
    mi_option_set(mi_option_eager_commit_delay, 0);
#endif
}

// The process's first moment, before any library's constructor runs (the
// dynamic linker calls the program's preinit functions first; only the
// sanitizers' own, linked before this one, come earlier).
//
// The signals that end a run are blocked here, before any thread exists, so
// that every thread inherits the mask and the kernel keeps them for the one
// that takes them in order (wexahostsignals.h); SIGPIPE and SIGXFSZ are
// ignored. A write into a pipe or FIFO whose reader has gone (`wexa-host
// script.js | head`) fails with EPIPE instead of killing the host with
// SIGPIPE, a write past the file size limit (`ulimit -f`) fails with EFBIG
// instead of killing it with SIGXFSZ: the script's writeFileSync answers
// them as its error, console lines nobody reads any more are dropped (stdio
// keeps no more than its buffer), and the run ends with the script's code
// through the orderly end. From the start, so that a script behaves the same
// whether or not a program was started (Qt's QProcess ignores SIGPIPE at its
// first start). The programs the host starts get an empty mask and the
// default actions back (WEXADescendants::prepareExec()). Every thread gets
// a stack of WEXAHostStart::ThreadStack at least, whatever `ulimit -s` says;
// under a stack limit too low for the GUI thread the host ends here. The
// allocator takes its options here too (tuneAllocator()).
//
// A standard descriptor the host was started without (`>&-`, as some
// launchers do) is opened on /dev/null, as Node does: the host's own pipes
// and files would otherwise take its number, and what is written to
// standard output (console lines, writeFileSync("/dev/stdout")) would go
// into them. Should /dev/null be missing, the number is held by a
// descriptor that takes no data.
void prepareProcess(int, char **, char **)
{
    tuneAllocator();
    WEXAHostSignals::holdSignals();
    WEXAHostStart::checkStack();
    WEXAHostStart::raiseThreadStacks();
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number: fd, the ones below it are open by now.
        int opened = ::open("/dev/null", O_RDWR | O_NOCTTY);
        if (opened < 0)
            opened = ::open("/", O_PATH | O_DIRECTORY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
    // What the host was given beyond them (`3> FILE`) goes on to the
    // programs it starts; nothing of its own does.
    WEXADescendants::keepGivenDescriptors();
}

__attribute__((section(".preinit_array"), used)) void (*const prepareProcessEntry)(int, char **, char **) = prepareProcess;

void printError(const QString &text)
{
    fprintf(stderr, "wexa-host: %s\n", text.toUtf8().constData());
    fflush(stderr);
}

// Without a display the host runs on the offscreen platform, set up before
// the application object exists. Returns the private runtime folder made
// when none is set (removed when the host ends).
QTemporaryDir *prepareEnvironment()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
            qputenv("QT_QUICK_BACKEND", "software");
        if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
    }
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtimeDir.isEmpty() && QFileInfo(runtimeDir).isDir())
        return nullptr;
    auto *dir = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/wexa-host-XXXXXX")); // mode 0700
    if (dir->isValid())
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir->path()));
    return dir;
}

// The script's text into *source; false with the system's reason.
bool readScript(const QFileInfo &info, QString *source, QString *reason)
{
    if (info.isDir()) {
        *reason = QString::fromLocal8Bit(::strerror(EISDIR));
        return false;
    }
    if (info.exists() && !info.isFile()) {
        *reason = QStringLiteral("not a regular file");
        return false;
    }
    QFile file(info.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly)) {
        *reason = file.errorString();
        return false;
    }
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *reason = file.errorString();
        return false;
    }
    *source = QString::fromUtf8(text);
    return true;
}

// Loads the module libraries; *names gets the name of each and
// *loaded, when given, the modules of each.
bool loadLibraries(WEXARuntime *runtime, const WEXAHostOptions &options, QStringList *names, QString *error,
                   QList<WEXAHostLibraryModules> *loaded = nullptr)
{
    const QStringList dirs = options.moduleDirs(QCoreApplication::applicationDirPath());
    const QStringList libraries =
        options.libraries.isEmpty() ? QStringList{QStringLiteral("vogui"), QStringLiteral("vomod")} : options.libraries;
    for (const QString &library : libraries) {
        QString reason;
        const QString path = WEXAHostOptions::findLibrary(library, dirs, &reason);
        const int before = runtime->modules().size();
        if (path.isEmpty() || !runtime->loadLibrary(path, &reason)) {
            *error = QStringLiteral("cannot load %1: %2").arg(library, reason);
            return false;
        }
        names->append(WEXAHostOptions::libraryName(library));
        if (loaded)
            loaded->append({QFileInfo(path).completeBaseName(), runtime->modules().mid(before)});
    }
    return true;
}

// What the script sees of the modules, read on the GUI thread.
QList<WEXAHostModule> describeModules(const WEXARuntime &runtime)
{
    QList<WEXAHostModule> modules;
    const QList<WEXAModule *> loaded = runtime.modules();
    for (WEXAModule *module : loaded) {
        WEXAHostModule m;
        m.module = module;
        m.emitter = qobject_cast<EventEmitter *>(module);
        m.name = QString::fromLatin1(module->moduleName());
        m.constants = module->getConstants();
        m.methods = WEXABridge::methodsOf(module);
        modules.append(m);
    }
    return modules;
}

// The exit code of an end before the run is set up (a bad command line,
// --help): a signal caught meanwhile gives its own code, as it would have
// ended the host at that moment.
int endEarly(int code)
{
    const int signal = WEXAHostSignals::takeCaught();
    if (signal == 0)
        return code;
    printError(QStringLiteral("%1; ending the run").arg(QLatin1String(WEXAHostSignals::name(signal))));
    return WEXAHostSignals::exitCode(signal);
}

// Without its threads (the system refused one: a process limit, `ulimit
// -u`) the host could not end a run in order on a signal or the time-out:
// it runs no script, says why and ends with 1, as when the script thread
// does not run.
int refuseWithoutThreads(int error)
{
    printError(QStringLiteral("cannot start its threads: %1").arg(QString::fromLocal8Bit(::strerror(error))));
    return endEarly(1);
}

} // namespace

int main(int argc, char **argv)
{
    // First of all: from here the signals that end a run end it in order,
    // however early they come. Until the run is set up to end (below) the
    // kernel keeps them.
    WEXAHostSignals::catchSignals();
    // What the programs a module starts leave when they end becomes the
    // host's, not init's: the end of the run finds it (WEXADescendants).
    WEXADescendants::becomeSubreaper();
    // The command line is the host's and the script's alone: the
    // application object sees none of it, so that script arguments such as
    // "-style" stay the script's (Qt's settings come from the environment).
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    WEXAHostOptions options;
    QString error;
    if (!options.parse(arguments, &error)) {
        printError(error);
        fputs(WEXAHostOptions::usage().toUtf8().constData(), stderr);
        return endEarly(ExitUsage);
    }
    if (options.help) {
        fputs(WEXAHostOptions::usage().toUtf8().constData(), stdout);
        return endEarly(0);
    }
    // A folder that cannot take the pictures fails the run before it starts.
    if (!options.grabDir.isEmpty() && !WEXAHostGrab::makeFolder(options.grabDir))
        return endEarly(ExitUsage);
    // Under a descriptor limit too low for a run, no script runs: it would
    // end in an abort, what it started left running.
    const QString shortage = WEXAHostStart::descriptorShortage();
    if (!shortage.isEmpty()) {
        printError(shortage);
        return endEarly(1);
    }
    // The runtime's, the modules' and Qt's debug lines only with --debug.
    if (!options.debug)
        wexa_log_level = 3;
    // Qt's messages as the runtime's log lines, from the application's making on.
    WEXAHostMessages::install();

    QScopedPointer<QTemporaryDir> runtimeDir(prepareEnvironment());
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    int appArgc = 1;
    // Goes before the watchdog and the signals' reader (below).
    QScopedPointer<WEXAApplication> app(new WEXAApplication(appArgc, argv));
    app->setApplicationName(QStringLiteral("wexa-host"));
    // What the host adopts is reaped as it ends, on this thread.
    WEXAReaper::start();
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        WEXAHostMessages::quietOffscreen();
    // Windows come and go with the script; the run ends with wexa.exit().
    app->setQuitOnLastWindowClosed(false);
    // Ends the run's event loops on the GUI thread, --grab's pictures taken
    // first; an end asked for before the loop runs is kept for it.
    WEXAHostEnd end(options.grabDir);
    // The time-out runs from here: a library that hangs while it loads is
    // bounded too; so is the end a signal asks for.
    WEXAHostWatchdog watchdog;
    if (const int error = watchdog.start(options.timeout, &end, [&end](int code) { end.request(code); },
                                         runtimeDir && runtimeDir->isValid() ? runtimeDir->path() : QString()))
        return refuseWithoutThreads(error);
    // --grab's wait for drawings ends in time for its pictures before an end
    // the watchdog forces.
    end.setWatchdog(&watchdog);
    // A signal ends the run as wexa.exit() does, with the code a shell gives
    // a program the signal ended; the watchdog ends the host should that not
    // happen in time (the GUI thread held by a module, say). A second signal
    // ends the host at once (a repeated SIGHUP is none: the reader does not
    // pass it on). Those caught since main() began come first.
    WEXAHostSignals signalReader([&watchdog, received = 0](int signal) mutable {
        const int code = WEXAHostSignals::exitCode(signal);
        const QLatin1String name(WEXAHostSignals::name(signal));
        if (++received == 1) {
            watchdog.endRun(code, QStringLiteral("%1; ending the run").arg(name));
            return;
        }
        printError(QStringLiteral("%1 again; exiting").arg(name));
        watchdog.endNow(code);
    });
    if (signalReader.threadError() != 0)
        return refuseWithoutThreads(signalReader.threadError());
    // From here the first of the script's end, a signal and the time-out
    // chooses the exit code, whatever ends the host after it.
    const auto exitCode = [&watchdog](int code) { return watchdog.code() >= 0 ? watchdog.code() : code; };

    const int code = [&]() -> int {
        if (options.reference) {
            if (options.debug)
                wexa_enable_debug = 1;
            WEXARuntime runtime;
            QStringList names;
            QList<WEXAHostLibraryModules> loaded;
            if (!loadLibraries(&runtime, options, &names, &error, &loaded)) {
                printError(error);
                return exitCode(ExitUsage);
            }
            fputs(WEXAHostReference::markdown(loaded).toUtf8().constData(), stdout);
            runtime.shutdown();
            return exitCode(0);
        }

        const QFileInfo scriptInfo(options.script);
        QString source;
        if (!readScript(scriptInfo, &source, &error)) {
            printError(QStringLiteral("cannot read %1: %2").arg(options.script, error));
            return exitCode(ExitUsage);
        }

        if (options.debug)
            wexa_enable_debug = 1;
        WEXARuntime runtime;
        // The host's own script compiles on the script thread while this thread
        // loads the libraries; the script host below takes it. The engine takes
        // the system's time zone as it is made, and Qt keeps its zone data in
        // a thread_local: the C library registers one under the lock that
        // dlopen() holds until a library is loaded whole, so the engine stood
        // still while libvogui loaded (3 ms of an empty script's start, its
        // script thread the longer way). The script thread takes its zone
        // first; the libraries load once it has, the engine made meanwhile.
        runtime.runOnJsThreadAndWaitFor([](const std::function<void()> &goOn) {
            QTimeZone::systemTimeZone();
            goOn();
            WEXAHostPrelude::prepare();
        });
        QStringList libraries;
        if (!loadLibraries(&runtime, options, &libraries, &error)) {
            runtime.runOnJsThreadAndWait([] { WEXAHostPrelude::discard(); });
            printError(error);
            return exitCode(ExitUsage);
        }

        const QList<WEXAHostModule> modules = describeModules(runtime);
        WEXAScriptHost *host = nullptr;
        runtime.runOnJsThreadAndWait([&] {
            host = new WEXAScriptHost(&runtime, modules, libraries, options.scriptArgs, scriptInfo.absolutePath());
        });
        if (!host) {
            printError(QStringLiteral("the script thread does not run"));
            return exitCode(1);
        }
        // The engine belongs to the script thread: it goes when the thread ends,
        // in the shutdown below (views closed, modules invalidated, script thread
        // stopped, modules deleted).
        QObject::connect(runtime.jsThread(), &QThread::finished, [host] { delete host; });

        // The script's code is chosen on the script thread, as the script gives
        // it: the GUI thread, which ends the run, may be held by a module before
        // it gets to the end, and an end the watchdog forces meanwhile must know
        // the script's code (a 0 it turns into WEXAHostWatchdog::ForcedCode).
        QObject::connect(host, &WEXAScriptHost::exitRequested, host, [&watchdog, &end](int code) {
            if (watchdog.choose(code))
                QMetaObject::invokeMethod(&end, [&end, code] { end.request(code); }, Qt::QueuedConnection);
        }, Qt::DirectConnection);
        watchdog.setHost(host);

        runtime.setScriptSink(host);
        const QString fileName = scriptInfo.absoluteFilePath();
        runtime.runOnJsThread([host, source, fileName] { host->run(source, fileName); });
        // A signal or the time-out may have ended the run while this thread
        // waited for the script thread above: the loop is not entered then (it
        // would not see that end).
        const int loopCode = end.hasEnded() ? end.code() : app->exec();
        // The host goes with the script thread, in the shutdown.
        watchdog.setHost(nullptr);
        runtime.shutdown();
        return exitCode(loopCode);
    }();
    // The application goes while the watchdog and the signals' reader still
    // watch: its end waits for Qt's thread pools (host name lookups, the
    // global pool), and a pool waits for good for a thread the system
    // refused to start (a process limit reached). A time-out or a signal then
    // ends the host as it ends any end that hangs.
    app.reset();
    return code;
}
