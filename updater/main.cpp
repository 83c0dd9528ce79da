#include "pvupdate.h"

#include <wexautils.h>

#include <QtCore/QCommandLineOption>
#include <QtCore/QCommandLineParser>

// The updater's entry. Exit codes: 0 after a normal end, help or version;
// 1 when the command line is rejected; 2 when an installation failed (once
// the dialog that says why is closed); -1 when "url" or "ver" is missing
// without "install", or when another instance runs (its window comes
// forward and it receives this start's arguments).
int main(int argc, char **argv)
{
    ZUDMacShowDock(false);
    PvUpdate app(argc, argv);

    QCommandLineParser parser;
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
    if (!parser.isSet(install) && (urlValue.isEmpty() || verValue.isEmpty()))
        return -1;
    app.setAppVer(verValue);
    app.setUpdateUrl(urlValue);
    const QString logName = parser.value(logFile);
    if (!logName.isEmpty())
        app.setLogFile(logName);

    app.setUniqueKey(QStringLiteral("pvupdate"));
    if (app.isRunning()) {
        ZUDShowProcessWindow(app.runningPid(), true);
        return -1;
    }
    app.startUpdate();
    return app.exec();
}
