// What the media tests need of the machine: a PulseAudio server with one
// null sink, private to the test, and media files made at test time (a
// tone as WAV, a short video with the GStreamer tools).
#ifndef MEDIAFIXTURE_H
#define MEDIAFIXTURE_H

#include <QtCore/QDataStream>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QtMath>

class PulseNullSink
{
public:
    // Starts the server and points this process (and its children) at it.
    bool start()
    {
        if (!m_dir.isValid() || QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty())
            return false;
        const QString socket = m_dir.filePath(QStringLiteral("native"));
        QFile conf(m_dir.filePath(QStringLiteral("pa.conf")));
        if (!conf.open(QIODevice::WriteOnly))
            return false;
        conf.write("load-module module-null-sink sink_name=null\n"
                   "load-module module-native-protocol-unix auth-anonymous=1 socket="
                   + socket.toUtf8()
                   + "\nset-default-sink null\n"
                     // half the full volume: what the system volume reads
                     "set-sink-volume null 32768\n");
        conf.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        m_server.setProcessEnvironment(env);
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start(QStringLiteral("pulseaudio"),
                       {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"), QStringLiteral("-n"),
                        QStringLiteral("--use-pid-file=no"), QStringLiteral("--log-level=error"), QStringLiteral("-F"),
                        conf.fileName()});
        if (!m_server.waitForStarted(5000))
            return false;
        for (int i = 0; i < 100 && !QFile::exists(socket); ++i)
            QThread::msleep(50);
        qputenv("PULSE_SERVER", "unix:" + socket.toUtf8());
        return QFile::exists(socket);
    }

    ~PulseNullSink()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }

private:
    QTemporaryDir m_dir;
    QProcess m_server;
};

// A mono 16-bit tone of ms milliseconds at 8 kHz.
inline bool writeTone(const QString &path, int ms, double hz = 440.0)
{
    const quint32 rate = 8000;
    const quint32 samples = rate * quint32(ms) / 1000;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + samples * 2);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << rate << quint32(rate * 2) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(samples * 2);
    for (quint32 i = 0; i < samples; ++i)
        out << qint16(8000 * qSin(2 * M_PI * hz * i / rate));
    return out.status() == QDataStream::Ok;
}

// A WAV header (PCM, mono, 16-bit, 8 kHz) that announces dataBytes of
// samples, without them.
inline QByteArray wavHeader(quint32 dataBytes)
{
    QByteArray header;
    QDataStream out(&header, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + dataBytes);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(8000) << quint32(16000) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << dataBytes;
    return header;
}

// A video of frames frames at 10 per second (MJPEG in AVI), made with the
// GStreamer tools.
inline bool writeVideo(const QString &path, int frames)
{
    QProcess tool;
    tool.start(QStringLiteral("gst-launch-1.0"),
               {QStringLiteral("-q"), QStringLiteral("videotestsrc"), QStringLiteral("num-buffers=%1").arg(frames),
                QStringLiteral("!"), QStringLiteral("video/x-raw,width=64,height=48,framerate=10/1"),
                QStringLiteral("!"), QStringLiteral("jpegenc"), QStringLiteral("!"), QStringLiteral("avimux"),
                QStringLiteral("!"), QStringLiteral("filesink"), QStringLiteral("location=") + path});
    return tool.waitForFinished(30000) && tool.exitCode() == 0 && QFile(path).size() > 0;
}

#endif // MEDIAFIXTURE_H
