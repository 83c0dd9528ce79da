// Runs wexa-host with libvogui on a script and collects what it printed; the
// host ends the run itself after 30 s, and a host that hangs past that is killed.
#ifndef HOSTRUN_H
#define HOSTRUN_H

#include <QtCore/QProcess>
#include <QtCore/QStringList>

struct HostRun
{
    bool finished = false;
    int exitCode = -1;
    QStringList out;
    QString err;

    bool ok() const { return finished && exitCode == 0; }
    QString all() const { return out.join(QLatin1Char('\n')) + QLatin1Char('\n') + err; }
};

// Loads libvogui and the extra libraries named; args go to the script.
inline HostRun runHost(const QString &script, const QStringList &extraLibraries = QStringList(),
                       const QStringList &args = QStringList())
{
    HostRun run;
    QProcess process;
    QStringList command{QStringLiteral("--load"), QStringLiteral("vogui")};
    for (const QString &library : extraLibraries)
        command << QStringLiteral("--load") << library;
    command << QStringLiteral("--timeout") << QStringLiteral("30") << script << args;
    process.start(QStringLiteral(VOGUI_HOST_PROGRAM), command);
    run.finished = process.waitForFinished(60000);
    if (!run.finished) {
        process.kill();
        process.waitForFinished();
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

#endif // HOSTRUN_H
