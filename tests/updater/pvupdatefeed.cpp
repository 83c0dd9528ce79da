// pvupdate-feed: serves the files of one folder on 127.0.0.1 with the test
// kit's HTTP server, for trying the updater against a local update feed.
//   pvupdate-feed FOLDER [SECONDS]
// Prints the feed's base address on its first line of output, then serves
// until it is ended (or for SECONDS when given). "@FEED@" in a served file
// stands for that base address, so that a document can name its packages.

#include <wexatesthttpserver.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2 || !QFileInfo(args.at(1)).isDir()) {
        std::fprintf(stderr, "usage: pvupdate-feed FOLDER [SECONDS]\n");
        return 2;
    }
    WexaTestHttpServer server;
    if (!server.listenPlain()) {
        std::fprintf(stderr, "pvupdate-feed: cannot listen\n");
        return 1;
    }
    const QByteArray base = server.url("/").toString().toUtf8();
    const QDir folder(args.at(1));
    for (const QString &name : folder.entryList(QDir::Files)) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        WexaTestHttpServer::Route route;
        route.body = file.readAll().replace("@FEED@", base);
        server.setRoute(QUrl::toPercentEncoding(name).prepend('/'), route);
    }
    std::printf("%s\n", base.constData());
    std::fflush(stdout);
    if (args.size() > 2)
        QTimer::singleShot(args.at(2).toInt() * 1000, &app, &QCoreApplication::quit);
    return app.exec();
}
