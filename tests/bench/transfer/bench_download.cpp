// Downloads one address with the file manager, the way a script does (the
// "download" method, "trans_events" until "finished"), and reports the time
// from the call to the end and the memory before and at its peak. With a
// count, that many downloads follow one another into the target (each
// replacing it), the first of the run first: its time is the one reported
// as "ms", the median of the others as "later_ms".
//
// Usage: bench_download <url> <target file> [count]
// Prints: ms <n> error <code> bytes <n> rss_before_kb <n> peak_kb <n>
//         [later_ms <n>]

#include "services/rnfilemanager.h"
#include "services/vomodentry.h"
#include <votestresources.h>
#include <wexatestkit.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTextStream>
#include <QtWidgets/QApplication>

#include <algorithm>

namespace {

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"), -1 where it
// cannot be read.
qint64 statusKb(const char *field)
{
    const qint64 bytes = voStatusBytes(field);
    return bytes < 0 ? -1 : bytes / 1024;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        err << "usage: bench_download <url> <target file> [count]\n";
        return 2;
    }
    WexaTestKit kit;
    // The library's objects are linked in (vomod_static); none is loaded.
    kit.loadModules(&wexa_load_module);
    auto *files = kit.module<RNFileManager>();
    const qint64 rssBefore = statusKb("VmRSS");

    const int count = args.size() > 3 ? qMax(1, args.at(3).toInt()) : 1;
    QList<qint64> times;
    QVariantMap finished;
    for (int task = 1; task <= count; ++task) {
        QElapsedTimer timer;
        timer.start();
        kit.call(files, "download", {task, args.at(1), args.at(2)});
        const bool ended = WexaTestKit::waitFor([&] {
            const QList<QVariantMap> events = kit.deviceEvents(QStringLiteral("trans_events"));
            for (const QVariantMap &e : events) {
                if (e.value(QStringLiteral("taskId")).toInt() == task
                    && (e.value(QStringLiteral("event")) == QLatin1String("finished")
                        || e.value(QStringLiteral("event")) == QLatin1String("error"))) {
                    finished = e;
                    return true;
                }
            }
            return false;
        }, 30 * 60 * 1000);
        times.append(timer.elapsed());
        if (!ended) {
            err << "no end of the download\n";
            return 1;
        }
        if (finished.value(QStringLiteral("error")).toInt() != 0)
            break;
    }
    out << "ms " << times.first() << " error " << finished.value(QStringLiteral("error")).toInt() << " bytes "
        << QFileInfo(args.at(2)).size() << " rss_before_kb " << rssBefore << " peak_kb " << statusKb("VmHWM");
    if (times.size() > 1) {
        QList<qint64> later = times.mid(1);
        std::sort(later.begin(), later.end());
        const int n = later.size();
        out << " later_ms " << (n % 2 ? later.at(n / 2) : (later.at(n / 2 - 1) + later.at(n / 2)) / 2);
    }
    out << "\n";
    return finished.value(QStringLiteral("error")).toInt() == 0 ? 0 : 1;
}
