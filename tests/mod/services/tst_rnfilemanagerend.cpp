// A forced end of wexa-host (a second SIGTERM) while the file manager's
// copies hold the GUI thread, as a user ends a run that does not stop: the
// copy's new files (.NAME.XXXXXX beside each file it replaces) go with the
// process, whatever moment the end comes at, in the middle of a new file's
// making too, and every file holds its old content or the copy's whole. A
// number of runs, each ended at its own moment of the copies.

#include "../../wexa/host/wexahostproc.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <csignal>

namespace {

constexpr int Timeout = 120000;
constexpr int Files = 600;
constexpr int Runs = 12;
// More copies than a run lasts: the end always comes in one of them.
constexpr int Copies = 1000;

const QByteArray OldData("the old content\n");
const QByteArray NewData("the copy's content\n");

bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QString fileName(const QString &root, int i)
{
    return root + QStringLiteral("/d%1/f%2.txt").arg(i % 10).arg(i);
}

} // namespace

class tst_RNFileManagerEnd : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void secondSignalDuringCopies();
};

void tst_RNFileManagerEnd::initTestCase()
{
    // The host inherits this process's SIGTERM disposition.
    ::signal(SIGTERM, SIG_DFL);
}

void tst_RNFileManagerEnd::secondSignalDuringCopies()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString from = dir.filePath(QStringLiteral("from"));
    const QString to = dir.filePath(QStringLiteral("to"));
    for (int i = 0; i < Files; ++i)
        QVERIFY(writeFile(fileName(from, i), NewData));
    for (int run = 0; run < Runs; ++run) {
        for (int i = 0; i < Files; ++i)
            QVERIFY(writeFile(fileName(to, i), OldData));
        QProcess host;
        host.start(QStringLiteral(WEXA_HOST_PROGRAM), {QStringLiteral("--load"), QStringLiteral("vomod"),
                                                       QStringLiteral("--timeout"), QStringLiteral("300"),
                                                       QStringLiteral(SERVICES_SCRIPTS "/copy_end.js"), from, to,
                                                       QString::number(Copies)});
        QVERIFY2(host.waitForStarted(), qPrintable(host.errorString()));
        const qint64 pid = host.processId();
        // The first copy is whole (its last file is in): a later one runs.
        const QString last = fileName(to, Files - 1);
        QVERIFY2(QTest::qWaitFor([&] { return readFile(last) == NewData || host.state() != QProcess::Running; }, Timeout)
                     && host.state() == QProcess::Running,
                 host.readAllStandardError().constData());
        QCOMPARE(::kill(pid_t(pid), SIGTERM), 0);
        // The second once the first has been taken: two pending are one.
        QVERIFY(QTest::qWaitFor([&] { return !signalIn(pid, "SigPnd", SIGTERM) && !signalIn(pid, "ShdPnd", SIGTERM); },
                                Timeout));
        QCOMPARE(::kill(pid_t(pid), SIGTERM), 0);
        QByteArray err;
        const bool ended = QTest::qWaitFor([&] {
            err += host.readAllStandardError();
            return host.state() == QProcess::NotRunning;
        }, Timeout);
        if (!ended) {
            host.kill();
            host.waitForFinished();
        }
        err += host.readAllStandardError();
        QVERIFY2(ended, err.constData());
        QVERIFY2(err.contains("wexa-host: SIGTERM again; exiting\n"), err.constData());
        QCOMPARE(host.exitStatus(), QProcess::NormalExit);
        QCOMPARE(host.exitCode(), 128 + SIGTERM);
        // No new file left, and each file whole.
        QStringList left;
        QDirIterator it(to, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString entry = it.next();
            if (it.fileName().startsWith(QLatin1Char('.')))
                left << QDir(to).relativeFilePath(entry);
        }
        QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("run %1: ").arg(run) + left.join(QLatin1Char(' '))));
        for (int i = 0; i < Files; ++i) {
            const QByteArray content = readFile(fileName(to, i));
            QVERIFY2(content == OldData || content == NewData, content.constData());
        }
    }
}

QTEST_GUILESS_MAIN(tst_RNFileManagerEnd)
#include "tst_rnfilemanagerend.moc"
