/*
 * Sets up a courseware manager with its own worker thread and document factory, and builds the
 * files, list entries and annotation messages that tests feed it. The fixture owns everything it
 * creates, and the files vanish with its temporary directory.
 */
#ifndef CWARELISTFIXTURE_H
#define CWARELISTFIXTURE_H

// A courseware manager on a worker thread of its own, as the whiteboard
// makes it, with courseware files written at test time. GUI thread.
#include "mldocfixtures.h"

#include "lists/rctqcwarelistdata.h"
#include "whiteboard/courseware/qcwaremanager.h"

#include <mldocument.h>

#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtTest/QtTest>

class CWareManagerFixture
{
public:
    // The plugins are registered and the thread is running before the manager is given either of
    // them.
    CWareManagerFixture()
    {
        factory.registerAllPlugins();
        worker.start(QThread::InheritPriority);
        manager = new QCWareManager;
        manager->setDocFactory(&factory);
        manager->setWorkThread(&worker);
    }
    // quit() only asks the event loop to end; wait() makes sure the thread has finished before the
    // manager is deleted. The factory and the directory are members, so they outlive the manager.
    ~CWareManagerFixture()
    {
        worker.quit();
        worker.wait();
        delete manager;
    }

    // The counter is shared with image(), so no two files have the same number: cw1.pdf, then
    // cw2.png.
    QString pdf(const QSizeF &pagePoints, int pages = 2)
    {
        const QString path = dir.filePath(QStringLiteral("cw%1.pdf").arg(++files));
        MlDocFixtures::writePdf(path, MlDocFixtures::samePages(pages, pagePoints));
        return path;
    }
    QString image(int width, int height)
    {
        const QString path = dir.filePath(QStringLiteral("cw%1.png").arg(++files));
        MlDocFixtures::writeImage(path, width, height, "png");
        return path;
    }

    QTemporaryDir dir;
    MlDocFactory factory;
    QThread worker;
    QCWareManager *manager = nullptr;
    int files = 0;
};

// A new entry with one reference for the caller.
inline RCTQCWareListData *makeEntry(const QString &md5, const QString &docPath = QString(), int step = 0,
                                    const QString &type = QString(), int state = 0, int flags = 0,
                                    int progress = 0, int page = 0)
{
    // The constructor takes page before step, unlike this helper, where it comes last.
    return new RCTQCWareListData(nullptr, type, md5, QStringLiteral("title ") + md5, QString(), docPath, page,
                                 step, state, flags, progress);
}

// Whiteboard item records for annotations.
inline QVariantMap rectRecord(int uid, int oid, double x = 10, double y = 10, double w = 100,
                              double h = 50, int type = 5)
{
    return QVariantMap{{QStringLiteral("type"), type}, {QStringLiteral("uid"), uid},
                       {QStringLiteral("oid"), oid},   {QStringLiteral("x"), x},
                       {QStringLiteral("y"), y},       {QStringLiteral("w"), w},
                       {QStringLiteral("h"), h},       {QStringLiteral("pw"), 8},
                       {QStringLiteral("cr"), QStringLiteral("#ff0000")}};
}

inline QVariantMap annotMessage(int msg, const QVariantList &items)
{
    // The items sit two levels down, under data and then item.
    return QVariantMap{{QStringLiteral("msg"), msg},
                       {QStringLiteral("data"), QVariantMap{{QStringLiteral("item"), items}}}};
}

#endif // CWARELISTFIXTURE_H
