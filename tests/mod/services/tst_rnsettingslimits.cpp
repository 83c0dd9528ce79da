// Settings writes that the system cuts short, in wexa-host as a user runs
// it: under a file size limit (ulimit -f) and on a full file system (a
// small tmpfs in a private mount namespace). A write that does not reach
// the file whole answers false with the system's reason and leaves the old
// file as it was, with nothing beside it; a read of the same run answers
// what the file holds. One that fits answers true.
//
// RNSETTINGS_TEST_HOST names another wexa-host to run (the build before).
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <unistd.h>

namespace {

// Bound of a host run.
constexpr int Timeout = 120000;

// Run by bash in a private mount namespace, with DIR OLD SIZE FILL LIMIT
// and the host's command: mounts a tmpfs of SIZE on DIR, puts OLD there as
// app.ini, fills FILL KiB of it, runs the host under a file size limit of
// LIMIT KiB (none for 0), then prints what is left in DIR and the file
// ("unchanged", or its bytes in base64). Ends with the host's code.
const char Shell[] =
    "dir=$1 old=$2 size=$3 fill=$4 limit=$5; shift 5\n"
    "mount -t tmpfs -o size=\"$size\" settings \"$dir\" || exit 90\n"
    "cp \"$old\" \"$dir/app.ini\" || exit 91\n"
    "if [ \"$fill\" -gt 0 ]; then dd if=/dev/zero of=\"$dir/fill\" bs=1024 count=\"$fill\" 2>/dev/null || exit 92; fi\n"
    "(if [ \"$limit\" -gt 0 ]; then ulimit -f \"$limit\"; fi; exec \"$@\")\n"
    "code=$?\n"
    "echo \"left: $(ls -A \"$dir\" | tr '\\n' ' ')\"\n"
    "if cmp -s \"$old\" \"$dir/app.ini\"; then echo 'file: unchanged'; else echo \"file: $(base64 -w0 \"$dir/app.ini\")\"; fi\n"
    "exit $code\n";

const QByteArray OldFile("[General]\na=old\nold=1\n");

QString hostProgram()
{
    return qEnvironmentVariableIsEmpty("RNSETTINGS_TEST_HOST") ? QStringLiteral(WEXA_HOST_PROGRAM)
                                                               : qEnvironmentVariable("RNSETTINGS_TEST_HOST");
}

} // namespace

class tst_RNSettingsLimits : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void writeCutShort_data();
    void writeCutShort();
};

void tst_RNSettingsLimits::writeCutShort_data()
{
    QTest::addColumn<QString>("size");     // of the tmpfs
    QTest::addColumn<int>("fill");         // KiB filled before the run
    QTest::addColumn<int>("limit");        // ulimit -f, KiB; 0: none
    QTest::addColumn<QByteArray>("vars");  // settings_write.js's VARS
    QTest::addColumn<QByteArray>("reason"); // empty: the write fits
    QTest::addColumn<QByteArray>("read");  // what the read of the run answers
    QTest::addColumn<QByteArray>("file");  // the file after a write that fits

    // Qt wrote a block larger than its 16 KiB buffer itself and took the
    // part that fitted as the whole: the last value cut, the file put in
    // place, true. An earlier block's failure came without the reason; a
    // file within the buffer went at the commit, whose failure was not
    // seen.
    const QByteArray tooLarge("File too large");
    QTest::newRow("file size limit: the last value") << "64m" << 0 << 1024 << QByteArray("{\"a\":\"new\",\"z\":2097152}")
                                                    << tooLarge << QByteArray("a=old old=1 z=default") << QByteArray();
    QTest::newRow("file size limit: the first value") << "64m" << 0 << 1024 << QByteArray("{\"a\":2097152,\"z\":\"new\"}")
                                                     << tooLarge << QByteArray("a=old old=1 z=default") << QByteArray();
    QTest::newRow("file size limit: a file within the buffer") << "64m" << 0 << 8 << QByteArray("{\"a\":12000}")
                                                              << tooLarge << QByteArray("a=old old=1") << QByteArray();
    QTest::newRow("file size limit: a write that fits")
        << "64m" << 0 << 1024 << QByteArray("{\"a\":\"new\",\"z\":1000}") << QByteArray()
        << QByteArray("a=new old=1 z=1000 characters") << "[General]\na=new\nold=1\nz=" + QByteArray(1000, 'v') + '\n';
    const QByteArray noSpace("No space left on device");
    QTest::newRow("full file system: the last value") << "2m" << 0 << 0 << QByteArray("{\"a\":\"new\",\"z\":3145728}")
                                                     << noSpace << QByteArray("a=old old=1 z=default") << QByteArray();
    QTest::newRow("full file system: a file within the buffer") << "2m" << 2032 << 0 << QByteArray("{\"a\":12000}")
                                                               << noSpace << QByteArray("a=old old=1") << QByteArray();
    QTest::newRow("full file system: a write that fits") << "2m" << 2032 << 0 << QByteArray("{\"a\":\"new\"}") << QByteArray()
                                                        << QByteArray("a=new old=1") << QByteArray("[General]\na=new\nold=1\n");
}

void tst_RNSettingsLimits::writeCutShort()
{
    QFETCH(QString, size);
    QFETCH(int, fill);
    QFETCH(int, limit);
    QFETCH(QByteArray, vars);
    QFETCH(QByteArray, reason);
    QFETCH(QByteArray, read);
    QFETCH(QByteArray, file);
    if (::geteuid() != 0)
        QSKIP("mounting a file system takes root");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString mountPoint = dir.filePath(QStringLiteral("settings"));
    const QString temp = dir.filePath(QStringLiteral("tmp"));
    const QString old = dir.filePath(QStringLiteral("old.ini"));
    QVERIFY(QDir().mkdir(mountPoint) && QDir().mkdir(temp));
    QFile oldFile(old);
    QVERIFY(oldFile.open(QIODevice::WriteOnly) && oldFile.write(OldFile) == OldFile.size());
    oldFile.close();
    const QString settingsFile = mountPoint + QStringLiteral("/app.ini");

    QProcess shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    environment.insert(QStringLiteral("TMPDIR"), temp);
    shell.setProcessEnvironment(environment);
    shell.start(QStringLiteral("unshare"),
                {"-m", "bash", "-c", QString::fromLatin1(Shell), "bash", mountPoint, old, size, QString::number(fill),
                 QString::number(limit), hostProgram(), "--load", "vomod", "--timeout", "60",
                 QStringLiteral(SERVICES_SCRIPTS "/settings_write.js"), settingsFile, QString::fromUtf8(vars)});
    QVERIFY2(shell.waitForFinished(Timeout), "the host did not end");
    const QByteArray out = shell.readAllStandardOutput();
    const QByteArray err = shell.readAllStandardError();
    // What the run said, each line cut short (a file's bytes can be long).
    QByteArray context;
    for (const QByteArray &line : (out + err).split('\n'))
        context += line.left(200) + '\n';
    QVERIFY2(shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0, context.constData());

    const QByteArray warning = "settings sync error: \"" + settingsFile.toUtf8() + "\" 1: " + reason + '\n';
    QVERIFY2(out.contains(QByteArray("answer ") + (reason.isEmpty() ? "true" : "false") + '\n'), context.constData());
    QVERIFY2(reason.isEmpty() ? !err.contains("settings sync error") : err.contains(warning), context.constData());
    QVERIFY2(out.contains("\nread " + read + '\n'), context.constData());
    QVERIFY2(out.contains(fill > 0 ? "left: app.ini fill \n" : "left: app.ini \n"), context.constData());
    const QByteArray expected = file.isEmpty() ? QByteArray("unchanged") : file.toBase64();
    QVERIFY2(out.contains("file: " + expected + '\n'), context.constData());
}

QTEST_GUILESS_MAIN(tst_RNSettingsLimits)
#include "tst_rnsettingslimits.moc"
