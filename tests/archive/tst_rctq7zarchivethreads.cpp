// The archive object on worker threads: queued open and extraction with
// progress, stop requests, and many objects extracting at once.

#include "archivetestutil.h"

#include <rctq7zarchive.h>

#include <QtCore/QMutex>
#include <QtCore/QSemaphore>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtTest/QtTest>

#include <functional>

using namespace ArchiveTest;

typedef QPair<int, int> Progress;

// Lives on the test thread; the archive's signals reach it queued.
class Recorder : public QObject
{
    Q_OBJECT

public:
    QList<Progress> progress;
    QList<bool> opened;
    QList<bool> finished;

public Q_SLOTS:
    void onProgress(int extracted, int total) { progress << Progress(extracted, total); }
    void onOpened(bool result) { opened << result; }
    void onFinished(bool result) { finished << result; }
};

class tst_RCTQ7zArchiveThreads : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void queuedRun_data();
    void queuedRun();
    void stopBeforeRun_data();
    void stopBeforeRun();
    void stopDuringRun();
    void overWriteFalse();
    void manyObjects();
    void failedOpenReadOnAnotherThread_data();
    void failedOpenReadOnAnotherThread();

private:
    QString path(const QString &name) const { return m_work->filePath(name); }
    RCTQ7zArchive *workerArchive(const QString &file);
    void blockWorker(QSemaphore *release);
    QList<Progress> fullProgress(int count) const;

    QTemporaryDir m_dir;
    QString m_archives[3]; // zip, solid 7z, tar.gz
    QString m_reference[3];
    QString m_empty;
    QScopedPointer<QTemporaryDir> m_work;
    QThread m_worker;
    RCTQ7zArchive *m_archive = nullptr;
    Recorder m_recorder;
};

void tst_RCTQ7zArchiveThreads::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString source = m_dir.filePath("src");
    makeTree(source, 10);
    m_archives[0] = m_dir.filePath("t.zip");
    m_archives[1] = m_dir.filePath("solid.7z");
    m_archives[2] = m_dir.filePath("t.tar.gz");
    QVERIFY(run(sevenZip(), {"a", "-bd", "-tzip", m_archives[0], "."}, source));
    QVERIFY(run(sevenZip(), {"a", "-bd", "-t7z", "-ms=on", m_archives[1], "."}, source));
    QVERIFY(run("tar", {"czf", m_archives[2], "-C", source, "."}));
    for (int i = 0; i < 3; ++i) {
        m_reference[i] = m_dir.filePath(QStringLiteral("ref%1").arg(i));
        QVERIFY(referenceExtract(m_archives[i], m_reference[i]));
    }
    m_empty = m_dir.filePath("empty.zip");
    QVERIFY(writeFile(m_empty, zipArchive({})));
    m_worker.start();
}

void tst_RCTQ7zArchiveThreads::cleanupTestCase()
{
    m_worker.quit();
    m_worker.wait();
}

void tst_RCTQ7zArchiveThreads::init()
{
    m_work.reset(new QTemporaryDir(m_dir.filePath("work-XXXXXX")));
    QVERIFY(m_work->isValid());
    m_recorder.progress.clear();
    m_recorder.opened.clear();
    m_recorder.finished.clear();
}

void tst_RCTQ7zArchiveThreads::cleanup()
{
    if (m_archive) {
        // Deleted on its own thread, once any queued work there has ended.
        QSemaphore deleted;
        QMetaObject::invokeMethod(m_archive, [this, &deleted] { delete m_archive; deleted.release(); });
        deleted.acquire();
        m_archive = nullptr;
    }
}

// An archive object moved to the worker thread, opened there by openAsync,
// its signals connected to the recorder.
RCTQ7zArchive *tst_RCTQ7zArchiveThreads::workerArchive(const QString &file)
{
    m_archive = new RCTQ7zArchive(file);
    m_archive->moveToThread(&m_worker);
    connect(m_archive, &RCTQ7zArchive::extractProgress, &m_recorder, &Recorder::onProgress);
    connect(m_archive, &RCTQ7zArchive::openFinished, &m_recorder, &Recorder::onOpened);
    connect(m_archive, &RCTQ7zArchive::extractFinished, &m_recorder, &Recorder::onFinished);
    m_archive->openAsync(QString());
    if (!QTest::qWaitFor([this] { return !m_recorder.opened.isEmpty(); }, 20000))
        return nullptr;
    return m_recorder.opened.first() ? m_archive : nullptr;
}

// Holds the worker thread's event loop until release is given.
void tst_RCTQ7zArchiveThreads::blockWorker(QSemaphore *release)
{
    QSemaphore started;
    QMetaObject::invokeMethod(m_archive, [release, &started] { started.release(); release->acquire(); });
    started.acquire();
}

QList<Progress> tst_RCTQ7zArchiveThreads::fullProgress(int count) const
{
    QList<Progress> expected;
    for (int i = 0; i <= count; ++i)
        expected << Progress(i, count);
    return expected;
}

void tst_RCTQ7zArchiveThreads::queuedRun_data()
{
    QTest::addColumn<int>("which");
    QTest::newRow("zip") << 0;
    QTest::newRow("solid 7z") << 1;
    QTest::newRow("tar.gz") << 2;
    QTest::newRow("empty") << -1;
}

// Progress before each item with its index, then (count, count); the tree
// equals the tool's; the signals come from the worker thread.
void tst_RCTQ7zArchiveThreads::queuedRun()
{
    QFETCH(int, which);
    RCTQ7zArchive *archive = workerArchive(which < 0 ? m_empty : m_archives[which]);
    QVERIFY(archive);
    QThread *emitter = nullptr;
    connect(archive, &RCTQ7zArchive::extractFinished, archive, [&emitter] { emitter = QThread::currentThread(); },
            Qt::DirectConnection);
    archive->extractAsync(path("out"), true);
    QTRY_COMPARE_WITH_TIMEOUT(m_recorder.finished, QList<bool>{true}, 30000);
    QCOMPARE(emitter, &m_worker);
    const int count = m_recorder.progress.isEmpty() ? -1 : m_recorder.progress.last().second;
    QCOMPARE(m_recorder.progress, fullProgress(which < 0 ? 0 : count));
    if (which >= 0) {
        QVERIFY(count > 5);
        QCOMPARE(compareTrees(m_reference[which], path("out")), QStringList());
    }
}

void tst_RCTQ7zArchiveThreads::stopBeforeRun_data()
{
    QTest::addColumn<bool>("empty");
    QTest::newRow("items") << false;
    QTest::newRow("no items") << true;
}

// A stop between extractAsync and the start of the run: no progress, false
// and "stopped"; an archive without items still ends with (0, 0) and true.
void tst_RCTQ7zArchiveThreads::stopBeforeRun()
{
    QFETCH(bool, empty);
    RCTQ7zArchive *archive = workerArchive(empty ? m_empty : m_archives[1]);
    QVERIFY(archive);
    QSemaphore release;
    blockWorker(&release);
    archive->extractAsync(path("out"), true);
    archive->stopExtract();
    release.release();
    QTRY_COMPARE_WITH_TIMEOUT(m_recorder.finished.size(), 1, 30000);
    if (empty) {
        QCOMPARE(m_recorder.finished.first(), true);
        QCOMPARE(m_recorder.progress, QList<Progress>{Progress(0, 0)});
    } else {
        QCOMPARE(m_recorder.finished.first(), false);
        QCOMPARE(m_recorder.progress, QList<Progress>());
        QCOMPARE(archive->lastError(), QString("stopped"));
        QVERIFY(listTree(path("out")).isEmpty());
    }
}

// A stop during a run ends it before the next item; a later extractAsync
// clears the request and runs over the whole archive again.
void tst_RCTQ7zArchiveThreads::stopDuringRun()
{
    RCTQ7zArchive *archive = workerArchive(m_archives[1]);
    QVERIFY(archive);
    const auto stopper = connect(archive, &RCTQ7zArchive::extractProgress, archive, [archive](int extracted) {
        if (extracted == 2)
            archive->stopExtract();
    }, Qt::DirectConnection);
    archive->extractAsync(path("out"), true);
    QTRY_COMPARE_WITH_TIMEOUT(m_recorder.finished, QList<bool>{false}, 30000);
    QCOMPARE(archive->lastError(), QString("stopped"));
    QCOMPARE(m_recorder.progress.size(), 3);
    QCOMPARE(m_recorder.progress.last().first, 2);
    QVERIFY(!listTree(path("out")).isEmpty());
    QVERIFY(!compareTrees(m_reference[1], path("out")).isEmpty());

    disconnect(stopper);
    m_recorder.progress.clear();
    archive->extractAsync(path("out"), true);
    QTRY_COMPARE_WITH_TIMEOUT(m_recorder.finished, (QList<bool>{false, true}), 30000);
    QCOMPARE(compareTrees(m_reference[1], path("out")), QStringList());
}

void tst_RCTQ7zArchiveThreads::overWriteFalse()
{
    RCTQ7zArchive *archive = workerArchive(m_archives[0]);
    QVERIFY(archive);
    QVERIFY(writeFile(path("out/file 0.txt"), "mine"));
    archive->extractAsync(path("out"), false);
    QTRY_COMPARE_WITH_TIMEOUT(m_recorder.finished, QList<bool>{true}, 30000);
    QCOMPARE(readFile(path("out/file 0.txt")), QByteArray("mine"));
    QCOMPARE(compareTrees(m_reference[0], path("out")), QStringList{"content differs: file 0.txt"});
}

// Several threads, each with its own objects, extract at once; each thread
// sees its own error texts.
void tst_RCTQ7zArchiveThreads::manyObjects()
{
    QMutex mutex;
    QStringList failures;
    auto fail = [&](const QString &text) { QMutexLocker locker(&mutex); failures << text; };
    QVERIFY(writeFile(path("bad.xyz"), "data"));
    const QString hidden = m_dir.filePath("hidden.7z");
    QVERIFY(run(sevenZip(), {"a", "-bd", "-t7z", "-pSecret", "-mhe=on", hidden, m_dir.filePath("src")}));

    QList<QThread *> threads;
    for (int t = 0; t < 6; ++t) {
        threads << QThread::create([&, t] {
            for (int round = 0; round < 3; ++round) {
                const QString out = path(QStringLiteral("out-%1-%2").arg(t).arg(round));
                if (t == 4 || t == 5) {
                    // Failing opens on two threads while the others work.
                    for (int k = 0; k < 20; ++k) {
                        RCTQ7zArchive archive(t == 4 ? path("bad.xyz") : hidden);
                        const QString want = t == 4 ? "Not supported archive" : "Need password";
                        if (archive.open() || archive.lastError() != want)
                            fail(QStringLiteral("thread %1: %2").arg(t).arg(archive.lastError()));
                    }
                    continue;
                }
                const int which = (t + round) % 3;
                RCTQ7zArchive archive(m_archives[which]);
                if (!archive.open() || !archive.extract(out, true) || !archive.lastError().isEmpty())
                    fail(QStringLiteral("thread %1: %2").arg(t).arg(archive.lastError()));
                else if (!compareTrees(m_reference[which], out).isEmpty())
                    fail(QStringLiteral("thread %1: tree differs").arg(t));
            }
        });
        threads.last()->start();
    }
    for (QThread *thread : qAsConst(threads)) {
        QVERIFY(thread->wait(120000));
        delete thread;
    }
    QCOMPARE(failures, QStringList());
}

void tst_RCTQ7zArchiveThreads::failedOpenReadOnAnotherThread_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("error");
    QTest::newRow("not an archive") << "bad" << "Not supported archive";
    QTest::newRow("hidden item list") << "hidden" << "Need password";
}

// The kit's reason for a failed open stays with the archive object: its
// owner reads it on another thread than the worker's that opened it.
void tst_RCTQ7zArchiveThreads::failedOpenReadOnAnotherThread()
{
    QFETCH(QString, kind);
    QFETCH(QString, error);
    QString file = path("bad.xyz");
    if (kind == "hidden") {
        file = path("hidden.7z");
        QVERIFY(run(sevenZip(), {"a", "-bd", "-t7z", "-pSecret", "-mhe=on", file, m_dir.filePath("src")}));
    } else {
        QVERIFY(writeFile(file, "data"));
    }
    QVERIFY(!workerArchive(file));
    QCOMPARE(m_recorder.opened, QList<bool>{false});
    QCOMPARE(m_archive->lastError(), error);
    // A successful open on this thread in between changes nothing.
    RCTQ7zArchive other(m_archives[0]);
    QVERIFY(other.open());
    QCOMPARE(m_archive->lastError(), error);
}

QTEST_GUILESS_MAIN(tst_RCTQ7zArchiveThreads)
#include "tst_rctq7zarchivethreads.moc"
