// Extracts one archive with the archive object, the way the file manager's
// tasks do (item loop with progress), and reports items and time.
//
// Usage: bench_7zextract <archive> <target folder> [password]

#include <rctq7zarchive.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (args.size() < 3) {
        err << "usage: bench_7zextract <archive> <target folder> [password]\n";
        return 2;
    }
    QElapsedTimer timer;
    timer.start();
    RCTQ7zArchive archive(args.at(1));
    int items = 0;
    QObject::connect(&archive, &RCTQ7zArchive::extractProgress, [&items](int, int total) { items = total; });
    if (!archive.open(args.value(3))) {
        err << "open failed: " << archive.lastError() << "\n";
        return 1;
    }
    const qint64 opened = timer.elapsed();
    if (!archive.extract(args.at(2), true, true)) {
        err << "extract failed: " << archive.lastError() << "\n";
        return 1;
    }
    out << "items " << items << " open_ms " << opened << " total_ms " << timer.elapsed() << "\n";
    return 0;
}
