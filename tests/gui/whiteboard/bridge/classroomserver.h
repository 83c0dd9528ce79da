// The classroom example's Socket.IO server (examples/whiteboard-classroom-
// server.py) for a test: started on a free port of 127.0.0.1, ended with
// the test (SIGTERM stops it).
#ifndef CLASSROOMSERVER_H
#define CLASSROOMSERVER_H

#include <QtCore/QProcess>
#include <QtTest/QtTest>

class ClassroomServer
{
public:
    ~ClassroomServer()
    {
        if (m_process.state() != QProcess::NotRunning && !stop()) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // The Python that has the server's packages, or empty with *why.
    static QString python(QString *why)
    {
        for (const QString &candidate : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
            QProcess probe;
            probe.start(candidate, {QStringLiteral("-c"), QStringLiteral("import socketio, aiohttp")});
            if (probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
                return candidate;
            *why = QString::fromUtf8(probe.readAllStandardError()).trimmed();
        }
        return QString();
    }

    // Starts the server; its port, or 0 with *why.
    int start(const QString &python, const QString &script, QString *why)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(python, {script, QStringLiteral("0")});
        QByteArray line;
        QTest::qWaitFor([&] {
            m_process.waitForReadyRead(100);
            line += m_process.readAll();
            return line.contains('\n') || m_process.state() == QProcess::NotRunning;
        }, 30000);
        const int port = line.startsWith("listening ") ? line.mid(10).trimmed().toInt() : 0;
        if (!port)
            *why = QStringLiteral("the server did not start: ") + QString::fromUtf8(line);
        return port;
    }

    // Starts the example's own server: its port; -1 when this machine's
    // Python lacks the server's packages (the test skips), 0 when it failed;
    // *why says which.
    int startExample(QString *why)
    {
        const QString interpreter = python(why);
        if (interpreter.isEmpty()) {
            *why = QStringLiteral("python3-socketio and python3-aiohttp are needed for the Socket.IO server: ") + *why;
            return -1;
        }
        return start(interpreter, QStringLiteral(VOGUI_EXAMPLES "/whiteboard-classroom-server.py"), why);
    }

    // Asks it to stop (SIGTERM) and waits for it to end: whether it ended by
    // itself, with status 0.
    bool stop()
    {
        m_process.terminate();
        return m_process.waitForFinished(10000) && m_process.exitStatus() == QProcess::NormalExit
            && m_process.exitCode() == 0;
    }

private:
    QProcess m_process;
};

#endif // CLASSROOMSERVER_H
