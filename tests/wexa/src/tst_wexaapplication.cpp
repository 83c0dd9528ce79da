#include <wexaapplication.h>

#include <votestsmalldisk.h>

#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

// Started as a child of the test: a second instance that reports what it
// learned of the first, then ends.
static int runChild(int argc, char **argv, const QString &key)
{
    WEXAApplication app(argc, argv);
    const bool first = app.setUniqueKey(key);
    printf("first=%d running=%d pid=%lld\n", int(first), int(app.isRunning()), (long long)app.runningPid());
    return 0;
}

class tst_WexaApplication : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void secondStartHandsOver();
    void lockThatCannotBeMade();
};

void tst_WexaApplication::secondStartHandsOver()
{
    auto *app = qobject_cast<WEXAApplication *>(qApp);
    QVERIFY(app);
    const QString key = QStringLiteral("tst-%1").arg(QCoreApplication::applicationPid());
    QVERIFY(app->setUniqueKey(key));
    QVERIFY(!app->isRunning());
    QSignalSpy runApp(app, &WEXAApplication::runApp);

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("WEXA_APP_CHILD_KEY"), key);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--extra"), QStringLiteral("arg")});
    QVERIFY(runApp.wait(10000));
    QVERIFY(child.waitForFinished(10000));
    const QByteArray out = child.readAllStandardOutput();
    QVERIFY2(out.contains("first=0 running=1"), out.constData());
    QVERIFY2(out.contains("pid=" + QByteArray::number(QCoreApplication::applicationPid())), out.constData());
    const QStringList args = runApp.first().first().toStringList();
    QVERIFY(args.contains(QStringLiteral("--extra")));
    QVERIFY(args.contains(QStringLiteral("arg")));
}

// A runtime folder that takes no lock file (full) is no other instance:
// the start is not the first, nothing is known to run, and the warning
// says why.
void tst_WexaApplication::lockThatCannotBeMade()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString runtime = dir.filePath(QStringLiteral("run"));
    const VoTest::SmallDisk disk(runtime);
    if (!disk.ok())
        QSKIP("a tmpfs cannot be mounted here (not root)");
    QVERIFY(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    {
        QFile filler(runtime + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(64 * 1024, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("WEXA_APP_CHILD_KEY"), QStringLiteral("tst-full-%1").arg(QCoreApplication::applicationPid()));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForFinished(30000));
    const QByteArray out = child.readAllStandardOutput();
    const QByteArray err = child.readAllStandardError();
    QVERIFY2(out.contains("first=0 running=0 pid=0"), out.constData());
    QVERIFY2(err.contains(".lock: No space left on device"), err.constData());
    QCOMPARE(QDir(runtime).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("filler")});
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("WEXA_APP_CHILD_KEY"))
        return runChild(argc, argv, qEnvironmentVariable("WEXA_APP_CHILD_KEY"));
    WEXAApplication app(argc, argv);
    tst_WexaApplication tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_wexaapplication.moc"
