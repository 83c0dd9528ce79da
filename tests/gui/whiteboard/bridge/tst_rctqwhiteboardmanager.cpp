// The whiteboard manager as data provider: one courseware manager with one
// worker thread per manager, shared with the courseware lists of the same
// runtime, and ended in order with the manager.
#include "mldocfixtures.h"

#include "core/voguientry.h"
#include "lists/cwarelistmanagerlookup.h"
#include "whiteboard/bridge/rctqwhiteboardmanager.h"
#include "whiteboard/courseware/qcourseware.h"
#include "whiteboard/courseware/qcwaremanager.h"

#include <mldocument.h>
#include <wexatestkit.h>

#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtTest/QtTest>

class tst_RCTQWhiteBoardManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void oneManagerOneThread();
    void endsInOrder();
    void listsShareTheRuntimesManager();
};

void tst_RCTQWhiteBoardManager::oneManagerOneThread()
{
    RCTQWhiteBoardManager manager;
    MlDocFactory *factory = manager.documentFactory();
    QVERIFY(factory);
    QCOMPARE(manager.documentFactory(), factory);
    QCWareManager *cware = manager.courseWareManager();
    QVERIFY(cware);
    QCOMPARE(manager.courseWareManager(), cware);
    QCOMPARE(cware->docFactory(), factory);
    QVERIFY(cware->workThread());
    QVERIFY(cware->workThread()->isRunning());
    QCOMPARE(cware->thread(), cware->workThread());
    QCOMPARE(manager.courseWareManager()->workThread(), cware->workThread());
}

// A courseware still cached and one still loading when the manager goes:
// the worker ends first, then the courseware manager, then the factory.
void tst_RCTQWhiteBoardManager::endsInOrder()
{
    QTemporaryDir dir;
    const QString first = dir.filePath("a.pdf"), second = dir.filePath("b.pdf");
    QVERIFY(MlDocFixtures::writePdf(first, MlDocFixtures::samePages(3, QSizeF(400, 300))));
    QVERIFY(MlDocFixtures::writePdf(second, MlDocFixtures::samePages(3, QSizeF(400, 300))));
    auto *manager = new RCTQWhiteBoardManager;
    QPointer<QCWareManager> cware = manager->courseWareManager();
    QPointer<QThread> worker = cware->workThread();
    QSignalSpy finished(cware.data(), &QCWareManager::loadFinish);
    cware->loadCourseWare(first);
    QTRY_COMPARE(finished.size(), 1);
    cware->loadCourseWare(second);
    delete manager;
    QVERIFY(cware.isNull());
    QVERIFY(worker.isNull());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(WEXAObject::liveCount("QCourseWare"), 0);
}

void tst_RCTQWhiteBoardManager::listsShareTheRuntimesManager()
{
    // Outside a runtime: one manager of the lists' own, always the same.
    QCWareManager *own = cwareListCourseWareManager(nullptr);
    QVERIFY(own);
    QCOMPARE(cwareListCourseWareManager(nullptr), own);

    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    auto *board = kit.module<RCTQWhiteBoardManager>();
    QVERIFY(board);
    QCWareManager *shared = cwareListCourseWareManager(kit.bridge());
    QCOMPARE(shared, board->courseWareManager());
    QVERIFY(shared != own);
    QCOMPARE(cwareListCourseWareManager(kit.bridge()), shared);
}

QTEST_MAIN(tst_RCTQWhiteBoardManager)
#include "tst_rctqwhiteboardmanager.moc"
