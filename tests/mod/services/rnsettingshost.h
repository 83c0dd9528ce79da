// Settings calls in wexa-host as a user runs it (settings_calls.js), as
// root or as nobody. RNSETTINGS_TEST_HOST names another wexa-host to run
// (the build before).

#ifndef RNSETTINGSHOST_H
#define RNSETTINGSHOST_H

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QString>

namespace RNSettingsHost {

// How a run of the host ended and what it said.
struct Run
{
    bool ended = false;
    int code = -1;
    QByteArray out;
    QByteArray err;

    // What the run said, each line cut short, for a failure's message.
    QByteArray context() const
    {
        QByteArray text = "exit " + QByteArray::number(code) + (ended ? "" : " (did not end)") + '\n';
        for (const QByteArray &line : (out + err).split('\n'))
            text += line.left(300) + '\n';
        return text;
    }
    // The answers printed, one a line.
    QList<QByteArray> answers() const
    {
        QList<QByteArray> lines;
        for (const QByteArray &line : out.split('\n')) {
            if (line.startsWith("read ") || line.startsWith("write ") || line.startsWith("repeat "))
                lines.append(line);
        }
        return lines;
    }
};

inline QString hostProgram()
{
    return qEnvironmentVariableIsEmpty("RNSETTINGS_TEST_HOST") ? QStringLiteral(WEXA_HOST_PROGRAM)
                                                               : qEnvironmentVariable("RNSETTINGS_TEST_HOST");
}

// Runs the calls (settings_calls.js's CALLS) on file, as nobody when
// asNobody (setpriv; the caller is root), with temp as TMPDIR. The host's
// own time-out is hostSeconds; the run is waited for a minute longer.
inline Run runCalls(const QString &file, const QByteArray &calls, bool asNobody, const QString &temp,
                    int hostSeconds = 60)
{
    QStringList command{hostProgram(), QStringLiteral("--load"), QStringLiteral("vomod"),
                        QStringLiteral("--timeout"), QString::number(hostSeconds),
                        QStringLiteral(SERVICES_SCRIPTS "/settings_calls.js"), file, QString::fromUtf8(calls)};
    if (asNobody)
        command = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                              QStringLiteral("--clear-groups")}
                  + command;
    QProcess host;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    environment.insert(QStringLiteral("TMPDIR"), temp);
    host.setProcessEnvironment(environment);
    host.setWorkingDirectory(QDir::rootPath());
    host.start(asNobody ? QStringLiteral("setpriv") : command.takeFirst(), command);
    Run run;
    run.ended = host.waitForFinished((hostSeconds + 60) * 1000);
    if (!run.ended) {
        host.kill();
        host.waitForFinished();
    }
    run.code = host.exitStatus() == QProcess::NormalExit ? host.exitCode() : -1;
    run.out = host.readAllStandardOutput();
    run.err = host.readAllStandardError();
    return run;
}

// The warning of a write that failed with the system's reason.
inline QByteArray syncError(const QString &file, const QByteArray &reason)
{
    return "settings sync error: \"" + file.toUtf8() + "\" 1" + (reason.isEmpty() ? QByteArray() : ": " + reason);
}

} // namespace RNSettingsHost

#endif // RNSETTINGSHOST_H
