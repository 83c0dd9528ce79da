#include "pvdownload.h"
#include "pvupdate.h"
#include "pvupdateinfo.h"

#include <wexadescendants.h>
#include <wexautils.h>

#include <QtCore/QCommandLineOption>
#include <QtCore/QCommandLineParser>

#include <csignal>
#include <cstdio>
#include <pthread.h>

namespace {

// The exit codes, as --help gives them.
const char kDescription[] =
    "Checks for an update of the application, downloads it and installs it.\n"
    "\n"
    "Exit codes:\n"
    "  0    no update, an update installed, or the window closed before the\n"
    "       end (the offer declined, say); also after --help and --version\n"
    "  1    the command line was rejected\n"
    "  2    the run failed: the update document or the package could not be\n"
    "       fetched (a transfer that receives nothing for %1 s fails too),\n"
    "       read or verified, or the installation failed, the reason on\n"
    "       standard error and in the log; a failed --silent run, which shows\n"
    "       no window (but to offer an update without --autorun), ends at\n"
    "       once, else the run ends once the window that says why is closed;\n"
    "       also when the single-instance lock cannot be made (standard error\n"
    "       says why), and when another run holds the installation (one run\n"
    "       at a time updates an installation, whoever starts it):\n"
    "       \"Install error: Another update of this installation is running\",\n"
    "       or the user's download folder (one run of a user at a time, in\n"
    "       any of the user's sessions):\n"
    "       \"Another update is using the download folder\";\n"
    "       an update document may hold %2 bytes (1 MiB) at\n"
    "       most: a longer one fails as it comes, \"body too large: more than\n"
    "       %2 bytes\", and nothing of it is kept\n"
    "  255  --url or --ver is missing without --install (standard error says\n"
    "       which), or another instance runs (its window comes forward and\n"
    "       it receives the arguments)";

} // namespace

// The updater's entry. Exit codes: 0 after a normal end, help or version;
// 1 when the command line is rejected; PvUpdate::FailedExitCode (2) when
// the run failed, whatever failed (once the dialog that says why is
// closed, or at once when it is hidden, as in a silent run), another run
// holding the installation or the user's download folder too; -1 when "url"
// or "ver" is missing without "install" (standard error says which), or
// when another instance runs (its window comes forward and it receives
// this start's arguments).
int main(int argc, char **argv)
{
    // A write past the file size limit (ulimit -f) fails with EFBIG, "File
    // too large", instead of killing the updater with SIGXFSZ half-way
    // through a download, an installation or a log line: each of them then
    // fails with that reason and leaves what it replaces whole.
    std::signal(SIGXFSZ, SIG_IGN);
    // Qt starts the programs the updater opens (QDesktopServices: a link of
    // the window, the package's folder) with fork() and exec(): in that
    // child, none of the updater's descriptors (libcurl makes its sockets
    // without close-on-exec) is left open for the program.
    ::pthread_atfork(nullptr, nullptr, [] { WEXADescendants::closeOnExec(); });
    ZUDMacShowDock(false);
    PvUpdate app(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(kDescription)
                                         .arg(PvDownload::StallTimeoutMs / 1000)
                                         .arg(MaxUpdateInfoBytes));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption url(QStringLiteral("url"), QStringLiteral("update url"),
                                 QStringLiteral("url"));
    const QCommandLineOption ver(QStringLiteral("ver"), QStringLiteral("local application version"),
                                 QStringLiteral("ver"));
    const QCommandLineOption silent(QStringLiteral("silent"), QStringLiteral("silent mode"));
    const QCommandLineOption autorun(QStringLiteral("autorun"), QStringLiteral("auto download/install"));
    const QCommandLineOption elevated(QStringLiteral("elevated"), QStringLiteral("permission elevated"));
    const QCommandLineOption install(QStringLiteral("install"), QStringLiteral("skip check, start install"));
    const QCommandLineOption logFile(QStringLiteral("log-file"), QStringLiteral("log filename"),
                                     QStringLiteral("logfile"));
    for (const QCommandLineOption &option : {url, ver, silent, autorun, elevated, install, logFile})
        parser.addOption(option);
    parser.process(app);

    app.setSilent(parser.isSet(silent));
    app.setAutoRun(parser.isSet(autorun));
    app.setElevated(parser.isSet(elevated));
    app.setInstall(parser.isSet(install));
    const QString urlValue = parser.value(url);
    const QString verValue = parser.value(ver);
    if (!parser.isSet(install) && (urlValue.isEmpty() || verValue.isEmpty())) {
        const char *missing = urlValue.isEmpty() && verValue.isEmpty() ? "--url and --ver"
                : urlValue.isEmpty() ? "--url" : "--ver";
        std::fprintf(stderr, "pvupdate: missing %s (a run without --install needs --url and --ver)\n",
                     missing);
        return -1;
    }
    app.setAppVer(verValue);
    app.setUpdateUrl(urlValue);
    const QString logName = parser.value(logFile);
    if (!logName.isEmpty())
        app.setLogFile(logName);

    const bool first = app.setUniqueKey(QStringLiteral("pvupdate"));
    if (app.isRunning()) {
        ZUDShowProcessWindow(app.runningPid(), true);
        return -1;
    }
    // No lock could be made (a full runtime folder, say; standard error
    // says why): a run that could meet another one's files is a failed run.
    if (!first)
        return PvUpdate::FailedExitCode;
    app.startUpdate();
    return app.exec();
}
