// Archive extraction by the file manager on its worker thread, with archives
// made by the 7-Zip tool at test time.

#include "rntestevents.h"

#include "services/vomodentry.h"
#include "services/rnfilemanager.h"
#include "vomodulefixture.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <sys/stat.h>

namespace {

constexpr int Timeout = 60000;

QString sevenZip()
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("7z"));
    return tool.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("7zz")) : tool;
}

} // namespace

class tst_RN7zArchive : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void extractFormats();
    void extract_data();
    void extract();
    void queuedExtractionsInOrder();
    void missingArchive();
    void notRegularArchive();
    void cutCopyOverGood();
    void taskIds();
    void stopWaitingTask();
    void destroyFileManager_data();
    void destroyFileManager();
    void endDuringLargeItem_data();
    void endDuringLargeItem();
    void progressCoalesced();

private:
    // An archive of `files` small files below the source folder `name`.
    QString makeArchive(const QString &name, int files, const QString &type = QStringLiteral("zip"));
    QString path(const QString &name) const { return m_dir->filePath(name); }
    QVariantMap finishedOk(int taskId) const
    {
        return {{"event", "finished"}, {"taskId", taskId}, {"result", true}};
    }
    static QStringList tree(const QString &root);

    QScopedPointer<QTemporaryDir> m_dir;
    VoModuleFixture<RNFileManager> m_fx;
    RNTestEvents m_events;
    // Shared by the test functions: made once.
    QTemporaryDir m_archives;
    QString m_bigArchive;
};

void tst_RN7zArchive::initTestCase()
{
    if (sevenZip().isEmpty())
        QSKIP("the 7-Zip tool is not installed");
    QVERIFY(m_archives.isValid());
    m_bigArchive = makeArchive(QStringLiteral("big"), 2000);
    QVERIFY(QFile::exists(m_bigArchive));
}

void tst_RN7zArchive::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    QVERIFY(m_fx.load(&wexa_load_module));
    m_events = RNTestEvents(m_fx.kit(), QStringLiteral("extract_events"), Timeout);
}

void tst_RN7zArchive::cleanup()
{
    m_fx.reset();
    m_dir.reset();
    QCOMPARE(WEXAObject::liveCount("RN7zArchive"), 0);
}

QString tst_RN7zArchive::makeArchive(const QString &name, int files, const QString &type)
{
    const QString source = m_archives.filePath(name);
    QDir().mkpath(source + QStringLiteral("/sub"));
    for (int i = 0; i < files; ++i) {
        QFile f(source + (i % 2 ? QStringLiteral("/sub/f%1.txt") : QStringLiteral("/f%1.txt")).arg(i));
        if (!f.open(QIODevice::WriteOnly))
            return QString();
        f.write(QByteArray::number(i).repeated(1 + i % 7));
    }
    const QString archive = m_archives.filePath(name + QLatin1Char('.') + type);
    QFile::remove(archive);
    QProcess tool;
    tool.setWorkingDirectory(source);
    tool.start(sevenZip(), {QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-t") + type, archive,
                            QStringLiteral(".")});
    if (!tool.waitForFinished(60000) || tool.exitCode() != 0) {
        qWarning() << tool.readAll();
        return QString();
    }
    return archive;
}

QStringList tst_RN7zArchive::tree(const QString &root)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QFile f(file);
        const QByteArray content = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<dir>");
        entries << QDir(root).relativeFilePath(file) + QLatin1Char('=') + QString::fromLatin1(content);
    }
    entries.sort();
    return entries;
}

void tst_RN7zArchive::extractFormats()
{
    const WexaAnswer a = m_fx.callAndWait("extractFormats");
    QVERIFY(a.answered);
    QCOMPARE(a.args.size(), 1);
    const QStringList formats = a.args.first().toStringList();
    QVERIFY(formats.contains(QStringLiteral("zip")));
    QVERIFY(formats.contains(QStringLiteral("7z")));
}

void tst_RN7zArchive::extract_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("files");
    QTest::newRow("zip") << "zip" << 40;
    QTest::newRow("7z") << "7z" << 40;
}

void tst_RN7zArchive::extract()
{
    QFETCH(QString, type);
    QFETCH(int, files);
    const QString name = QStringLiteral("tree-") + type;
    const QString archive = makeArchive(name, files, type);
    QVERIFY(!archive.isEmpty());
    const QString out = path(QStringLiteral("a/b/out"));

    QVERIFY(m_fx.call("extract", {1, archive, out, true}).ok);
    QVERIFY(m_events.waitFor(1, QStringLiteral("finished")));
    m_fx->drain();

    QCOMPARE(tree(out), tree(m_archives.filePath(name)));
    // Progress may be merged, but it counts up, ends complete and comes
    // before the one "finished".
    const QList<QVariantMap> all = m_events.of(1);
    QCOMPARE(all.last(), finishedOk(1));
    QVERIFY(all.size() >= 2);
    int previous = -1;
    int total = 0;
    for (int i = 0; i < all.size() - 1; ++i) {
        QCOMPARE(all.at(i).value(QStringLiteral("event")).toString(), QStringLiteral("progress"));
        const int extracted = all.at(i).value(QStringLiteral("extracted")).toInt();
        total = all.at(i).value(QStringLiteral("total")).toInt();
        QVERIFY(extracted > previous);
        previous = extracted;
    }
    QVERIFY(total > files); // the folder is an item too
    QCOMPARE(previous, total);
}

void tst_RN7zArchive::queuedExtractionsInOrder()
{
    QStringList archives;
    for (int i = 1; i <= 3; ++i) {
        archives << makeArchive(QStringLiteral("queued%1").arg(i), 30);
        QVERIFY(!archives.last().isEmpty());
    }
    for (int i = 1; i <= 3; ++i)
        QVERIFY(m_fx.call("extract", {i, archives.at(i - 1), path(QString::number(i)), true}).ok);
    QVERIFY(m_events.waitFor(3, QStringLiteral("finished")));
    m_fx->drain();

    // One task after the other: each one's events start after the previous
    // one's "finished".
    const QList<QVariantMap> all = m_events.of();
    QList<int> order;
    for (const QVariantMap &e : all) {
        const int id = e.value(QStringLiteral("taskId")).toInt();
        if (order.isEmpty() || order.last() != id)
            order.append(id);
    }
    QCOMPARE(order, (QList<int>{1, 2, 3}));
    for (int i = 1; i <= 3; ++i) {
        QCOMPARE(m_events.names(i).first(), QStringLiteral("progress"));
        QCOMPARE(m_events.of(i).last(), finishedOk(i));
        QCOMPARE(m_events.names(i).count(QStringLiteral("finished")), 1);
        QCOMPARE(tree(path(QString::number(i))), tree(m_archives.filePath(QStringLiteral("queued%1").arg(i))));
    }
}

void tst_RN7zArchive::missingArchive()
{
    const QString missing = path(QStringLiteral("missing.zip"));
    QVERIFY(m_fx.call("extract", {4, missing, path(QStringLiteral("out")), true}).ok);
    QVERIFY(m_events.waitFor(4, QStringLiteral("error")));
    m_fx->drain();

    const QList<QVariantMap> all = m_events.of(4);
    QCOMPARE(all.size(), 1);
    QCOMPARE(all.first().value(QStringLiteral("event")).toString(), QStringLiteral("error"));
    QCOMPARE(all.first().value(QStringLiteral("error")).toInt(), -1);
    QFile probe(missing);
    QVERIFY(!probe.open(QIODevice::ReadOnly));
    QCOMPARE(all.first().value(QStringLiteral("errorString")).toString(), probe.errorString());
    QVERIFY(!QFile::exists(path(QStringLiteral("out"))));
    // The id is free at once.
    const QString archive = makeArchive(QStringLiteral("small"), 3);
    QVERIFY(m_fx.call("extract", {4, archive, path(QStringLiteral("out")), true}).ok);
    QVERIFY(m_events.waitFor(4, QStringLiteral("finished")));
    QCOMPARE(m_events.last(4, QStringLiteral("finished")), finishedOk(4));
}

// A named pipe as the archive fails the task at once with the "error"
// event: the open happens on the script thread, which a pipe nobody writes
// would hold for good.
void tst_RN7zArchive::notRegularArchive()
{
    const QString pipe = path(QStringLiteral("pipe.zip"));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QVERIFY(m_fx.call("extract", {4, pipe, path(QStringLiteral("out")), true}).ok);
    QVERIFY(m_events.waitFor(4, QStringLiteral("error")));
    m_fx->drain();
    const QList<QVariantMap> all = m_events.of(4);
    QCOMPARE(all.size(), 1);
    QCOMPARE(all.first().value(QStringLiteral("errorString")).toString(), QStringLiteral("not a regular file"));
    QVERIFY(!QFile::exists(path(QStringLiteral("out"))));
}

// A cut copy of an archive extracted over the good one: "finished" reports
// the failure, and the folder keeps what the good run wrote, byte for byte,
// with no temporary file in it.
void tst_RN7zArchive::cutCopyOverGood()
{
    const QString source = m_archives.filePath(QStringLiteral("lesson"));
    QVERIFY(QDir().mkpath(source + QStringLiteral("/data")));
    QByteArray numbers;
    for (int i = 0; numbers.size() < 3889; ++i)
        numbers += QByteArray::number(i * 7919 % 10007) + (i % 8 ? ',' : '\n');
    numbers.truncate(3889);
    QFile csv(source + QStringLiteral("/data/numbers.csv"));
    QVERIFY(csv.open(QIODevice::WriteOnly));
    csv.write(numbers);
    csv.close();
    const QString archive = m_archives.filePath(QStringLiteral("lesson.zip"));
    QFile::remove(archive);
    QProcess tool;
    tool.setWorkingDirectory(source);
    tool.start(sevenZip(), {QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-tzip"), QStringLiteral("-mx=0"),
                            archive, QStringLiteral("data/numbers.csv")});
    QVERIFY(tool.waitForFinished(60000) && tool.exitCode() == 0);
    QFile whole(archive);
    QVERIFY(whole.open(QIODevice::ReadOnly));
    const QByteArray data = whole.readAll();
    QVERIFY(data.size() > 3889);
    const QString cut = path(QStringLiteral("cut.zip"));
    QFile cutFile(cut);
    QVERIFY(cutFile.open(QIODevice::WriteOnly));
    cutFile.write(data.left(1500)); // inside the data of numbers.csv
    cutFile.close();

    const QString out = path(QStringLiteral("out"));
    QVERIFY(m_fx.call("extract", {8, archive, out, true}).ok);
    QVERIFY(m_events.waitFor(8, QStringLiteral("finished")));
    QCOMPARE(m_events.last(8, QStringLiteral("finished")), finishedOk(8));
    const QStringList good = tree(out);
    QCOMPARE(good.size(), 2); // the folder and the file
    QVERIFY(good.contains("data/numbers.csv=" + QString::fromLatin1(numbers)));

    QVERIFY(m_fx.call("extract", {8, cut, out, true}).ok);
    QVERIFY(m_events.waitFor(8, QStringLiteral("finished"), 2));
    const QVariantMap finished = m_events.last(8, QStringLiteral("finished"));
    QCOMPARE(finished.value(QStringLiteral("result")), QVariant(false));
    QVERIFY2(finished.value(QStringLiteral("errorString")).toString().startsWith(QStringLiteral("extract item error")),
             qPrintable(finished.value(QStringLiteral("errorString")).toString()));
    QCOMPARE(tree(out), good);
}

void tst_RN7zArchive::taskIds()
{
    const QString small = makeArchive(QStringLiteral("small"), 3);
    // The second request for a busy id is dropped without an event.
    QVERIFY(m_fx.call("extract", {5, m_bigArchive, path(QStringLiteral("big")), true}).ok);
    QVERIFY(m_fx.call("extract", {5, small, path(QStringLiteral("small")), true}).ok);
    QVERIFY(m_events.waitFor(5, QStringLiteral("progress")));
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("filemgr"), QStringLiteral("extract already exists: 5")), 1);
    // A stop ends the run before its next item.
    QVERIFY(m_fx.call("stopExtract", {5}).ok);
    QVERIFY(m_events.waitFor(5, QStringLiteral("finished")));
    m_fx->drain();
    QCOMPARE(m_events.names(5, false), QStringList{QStringLiteral("finished")});
    QCOMPARE(m_events.last(5, QStringLiteral("finished")),
             (QVariantMap{{"event", "finished"}, {"taskId", 5}, {"result", false}, {"errorString", "stopped"}}));
    QVERIFY(!QFile::exists(path(QStringLiteral("small"))));

    // Once "finished" is out the id can be used again.
    QVERIFY(m_fx.call("extract", {5, small, path(QStringLiteral("small")), true}).ok);
    QVERIFY(m_events.waitFor(5, QStringLiteral("finished"), 2));
    QCOMPARE(m_events.last(5, QStringLiteral("finished")), finishedOk(5));
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("filemgr")), 1);

    // Unknown and finished ids are ignored.
    QVERIFY(m_fx.call("stopExtract", {5}).ok);
    QVERIFY(m_fx.call("stopExtract", {99}).ok);
    m_fx->drain();
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("filemgr")), 1);
    QCOMPARE(m_events.names(5, false).size(), 2);
}

void tst_RN7zArchive::stopWaitingTask()
{
    // The second task waits behind the first; stopped there, it never starts.
    const QString small = makeArchive(QStringLiteral("small"), 3);
    QVERIFY(m_fx.call("extract", {6, m_bigArchive, path(QStringLiteral("big")), true}).ok);
    QVERIFY(m_fx.call("extract", {7, small, path(QStringLiteral("small")), true}).ok);
    QVERIFY(m_fx.call("stopExtract", {7}).ok);
    QVERIFY(m_fx.call("stopExtract", {6}).ok);
    QVERIFY(m_events.waitFor(7, QStringLiteral("finished")));
    m_fx->drain();

    QCOMPARE(m_events.of(7), (QList<QVariantMap>{
                            {{"event", "finished"}, {"taskId", 7}, {"result", false}, {"errorString", "stopped"}}}));
    QCOMPARE(m_events.names(6, false), QStringList{QStringLiteral("finished")});
    QVERIFY(!QFile::exists(path(QStringLiteral("small/f0.txt"))));
}

enum class Moment { During, FinishedAwaitingDeletion, AfterFinished };
Q_DECLARE_METATYPE(Moment)

void tst_RN7zArchive::destroyFileManager_data()
{
    QTest::addColumn<Moment>("moment");
    QTest::addColumn<int>("pending");
    QTest::newRow("during an extraction") << Moment::During << 1;
    // Two tasks have finished while a third one runs: their deletions wait
    // in the worker's queue behind the running extraction.
    QTest::newRow("just after an extraction, deletion pending") << Moment::FinishedAwaitingDeletion << 1;
    QTest::newRow("after an extraction") << Moment::AfterFinished << 0;
}

void tst_RN7zArchive::destroyFileManager()
{
    QFETCH(Moment, moment);
    QFETCH(int, pending);
    const QString small = makeArchive(QStringLiteral("small"), 3);
    switch (moment) {
    case Moment::During:
        QVERIFY(m_fx.call("extract", {1, m_bigArchive, path(QStringLiteral("big")), true}).ok);
        QVERIFY(m_events.waitFor(1, QStringLiteral("progress")));
        break;
    case Moment::FinishedAwaitingDeletion: {
        // Queued in one turn behind a long extraction, the small one's
        // deletion is queued behind the next long one.
        RNFileManager *files = m_fx.module();
        const QString big = m_bigArchive;
        const QString out = m_dir->path();
        m_fx->runtime()->runOnJsThreadAndWait([files, big, small, out] {
            files->extract(1, big, out + QStringLiteral("/big1"), true);
            files->extract(2, small, out + QStringLiteral("/small"), true);
            files->extract(3, big, out + QStringLiteral("/big3"), true);
        });
        QVERIFY(m_events.waitFor(2, QStringLiteral("finished")));
        break;
    }
    case Moment::AfterFinished:
        QVERIFY(m_fx.call("extract", {1, small, path(QStringLiteral("small")), true}).ok);
        QVERIFY(m_events.waitFor(1, QStringLiteral("finished")));
        break;
    }

    m_fx.reset();
    QCOMPARE(WEXAObject::liveCount("RN7zArchive"), 0);
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("filemgr"), QStringLiteral("pending extract archives")), pending);
    if (pending)
        QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("filemgr"),
                                       QStringLiteral("%1 pending extract archives!!!").arg(pending)),
                 1);
}

void tst_RN7zArchive::endDuringLargeItem_data()
{
    QTest::addColumn<bool>("endOfRun"); // else stopExtract
    QTest::newRow("stopExtract") << false;
    QTest::newRow("end of the run") << true;
}

// A stop, or the end of the run, while a large file is written ends it
// there: the file's temporary name goes with what was written under it, and
// a stopped task says "stopped".
void tst_RN7zArchive::endDuringLargeItem()
{
    QFETCH(bool, endOfRun);
    if (QStandardPaths::findExecutable(QStringLiteral("tar")).isEmpty())
        QFAIL("tar is not installed (scripts/packages.txt lists it)");
    // A sparse file of 4 GiB: the tarball stays small, the extraction
    // writes it in full unless it is stopped.
    const QString source = path(QStringLiteral("src"));
    QVERIFY(QDir().mkpath(source));
    QFile large(source + QStringLiteral("/big.bin"));
    QVERIFY(large.open(QIODevice::WriteOnly));
    QVERIFY(large.resize(qint64(4) << 30));
    large.close();
    const QString tarball = path(QStringLiteral("big.tar"));
    QProcess tar;
    tar.start(QStringLiteral("tar"), {QStringLiteral("--sparse"), QStringLiteral("-cf"), tarball, QStringLiteral("-C"),
                                      source, QStringLiteral("big.bin")});
    QVERIFY(tar.waitForFinished(Timeout) && tar.exitCode() == 0);
    QVERIFY(large.remove());

    const QString out = path(QStringLiteral("out"));
    QVERIFY(m_fx.call("extract", {1, tarball, out, true}).ok);
    // The item is on its way once its temporary file has grown.
    const QDir folder(out);
    QVERIFY(QTest::qWaitFor([&folder] {
        const QFileInfoList hidden = folder.entryInfoList({QStringLiteral(".big.bin.*")}, QDir::Files | QDir::Hidden);
        return !hidden.isEmpty() && hidden.first().size() >= (qint64(16) << 20);
    }, Timeout));
    if (endOfRun) {
        m_fx.reset();
    } else {
        QVERIFY(m_fx.call("stopExtract", {1}).ok);
        QVERIFY(m_events.waitFor(1, QStringLiteral("finished")));
        QCOMPARE(m_events.of(1).last(),
                 (QVariantMap{{"event", "finished"}, {"taskId", 1}, {"result", false}, {"errorString", "stopped"}}));
    }
    QCOMPARE(tree(out), QStringList());
}

// The progress of an extraction of 3 000 small files (a solid 7z), as a
// script in wexa-host gets it: coalesced to the first count at once, then
// one count a tenth of a second at most, and the whole count; the counts
// go up, the last one is the whole, and "finished" comes after it.
void tst_RN7zArchive::progressCoalesced()
{
    const QString archive = makeArchive(QStringLiteral("many"), 3000, QStringLiteral("7z"));
    QVERIFY(!archive.isEmpty());
    QProcess host;
    host.start(QStringLiteral(WEXA_HOST_PROGRAM),
               {QStringLiteral("--load"), QStringLiteral("vomod"), QStringLiteral("--timeout"), QStringLiteral("120"),
                QStringLiteral(SERVICES_SCRIPTS "/extract_progress.js"), archive, path(QStringLiteral("out"))});
    QVERIFY(host.waitForFinished(180000));
    const QByteArray out = host.readAllStandardOutput();
    const QByteArray err = host.readAllStandardError();
    QVERIFY2(host.exitStatus() == QProcess::NormalExit && host.exitCode() == 0, (out + err).constData());
    const QJsonObject said = QJsonDocument::fromJson(out.trimmed()).object();
    QVERIFY2(!said.isEmpty(), (out + err).constData());
    QCOMPARE(said.value("finished").toObject().value("result").toBool(), true);
    QCOMPARE(said.value("after").toInt(), 0);
    const QJsonArray progress = said.value("progress").toArray();
    const qint64 ms = qint64(said.value("ms").toDouble());
    QVERIFY(progress.size() >= 2);
    int previous = -1;
    int total = 0;
    for (const QJsonValue &count : progress) {
        const int extracted = count.toArray().at(0).toInt();
        total = count.toArray().at(1).toInt();
        QVERIFY(extracted > previous);
        previous = extracted;
    }
    QVERIFY(total > 3000);
    QCOMPARE(previous, total);
    // The first, one per 100 ms of the run, and the whole count.
    QVERIFY2(progress.size() <= 2 + ms / 100 + 1,
             qPrintable(QStringLiteral("%1 progress events in %2 ms").arg(progress.size()).arg(ms)));
    QCOMPARE(tree(path(QStringLiteral("out"))), tree(m_archives.filePath(QStringLiteral("many"))));
}

QTEST_MAIN(tst_RN7zArchive)
#include "tst_rn7zarchive.moc"
