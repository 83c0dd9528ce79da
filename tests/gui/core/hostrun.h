// Runs wexa-host with libvogui on a script and collects what it printed; the
// host ends the run itself after 30 s, and a host that hangs past that is killed.
#ifndef HOSTRUN_H
#define HOSTRUN_H

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QSet>
#include <QtGui/QImage>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QStringList>

struct HostRun
{
    bool finished = false;
    int exitCode = -1;
    QStringList out;
    QString err;

    bool ok() const { return finished && exitCode == 0; }
    QString all() const { return out.join(QLatin1Char('\n')) + QLatin1Char('\n') + err; }
    // The lines of standard output that begin with prefix, in order.
    QStringList linesStartingWith(const QString &prefix) const
    {
        QStringList lines;
        for (const QString &line : out) {
            if (line.startsWith(prefix))
                lines.append(line);
        }
        return lines;
    }
};

// The one PNG that --grab left in folder, or a null image when there is
// not exactly one.
inline QImage onlyPicture(const QString &folder)
{
    const QStringList pictures = QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files);
    return pictures.size() == 1 ? QImage(QDir(folder).filePath(pictures.first())) : QImage();
}

// Whether some pixel of image within area matches.
inline bool anyPixel(const QImage &image, const QRect &area, bool (*match)(const QColor &))
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (match(image.pixelColor(x, y)))
                return true;
    return false;
}

// Starts wexa-host with libvogui on a script without waiting for it, as
// runHost does; finishHost then collects the run. hostOptions go before the
// script (--grab FOLDER, --load vomod, say); args after it, to the script;
// env is the host's environment (the test's own by default).
inline void startHost(QProcess &process, const QString &script, const QStringList &hostOptions = QStringList(),
                      const QStringList &args = QStringList(),
                      const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(VOGUI_HOST_PROGRAM),
                  QStringList{QStringLiteral("--load"), QStringLiteral("vogui"), QStringLiteral("--timeout"),
                              QStringLiteral("30")}
                      + hostOptions + QStringList{script} + args);
}

inline HostRun finishHost(QProcess &process)
{
    HostRun run;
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

inline HostRun runHost(const QString &script, const QStringList &hostOptions = QStringList(),
                       const QStringList &args = QStringList(),
                       const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    startHost(process, script, hostOptions, args, env);
    return finishHost(process);
}

// How many colours a part of a grabbed picture holds: a drawn control has
// more than the window's plain background.
inline int coloursIn(const QImage &image, const QRect &rect)
{
    QSet<QRgb> colours;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x)
            colours.insert(image.pixel(x, y));
    }
    return colours.size();
}

#endif // HOSTRUN_H
