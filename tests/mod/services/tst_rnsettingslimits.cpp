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
// SETUP USER and the host's command: mounts a tmpfs of SIZE on DIR, puts
// OLD there as app.ini, fills FILL KiB of it, runs SETUP there, and runs
// the host as USER (root, or nobody) under a file size limit of LIMIT KiB
// (none for 0); then prints what is in DIR and the file app.ini
// ("unchanged", or its bytes in base64). Ends with the host's code.
const char Shell[] =
    "dir=$1 old=$2 size=$3 fill=$4 limit=$5 setup=$6 user=$7; shift 7\n"
    "mount -t tmpfs -o size=\"$size\" settings \"$dir\" || exit 90\n"
    "cp \"$old\" \"$dir/app.ini\" || exit 91\n"
    "if [ \"$fill\" -gt 0 ]; then dd if=/dev/zero of=\"$dir/fill\" bs=1024 count=\"$fill\" 2>/dev/null || exit 92; fi\n"
    "(cd \"$dir\" && eval \"$setup\") || exit 93\n"
    "as=; if [ \"$user\" = nobody ]; then as='setpriv --reuid=65534 --regid=65534 --clear-groups'; fi\n"
    "(if [ \"$limit\" -gt 0 ]; then ulimit -f \"$limit\"; fi; exec $as \"$@\")\n"
    "code=$?\n"
    "echo \"left: $(cd \"$dir\" && find . -mindepth 1 | sort | tr '\\n' ' ')\"\n"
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

// One row: the file system, the limit, what is done there first and by
// whom the host is run; the write (VARS) of the settings file NAME, and
// what must come of it.
struct Case
{
    QString size = QStringLiteral("64m"); // of the tmpfs
    int fill = 0;                          // KiB filled before the run
    int limit = 0;                         // ulimit -f, KiB; 0: none
    QString setup;                         // a shell command run in the folder
    QString user = QStringLiteral("root");
    QString name = QStringLiteral("app.ini");
    QByteArray vars;                       // settings_write.js's VARS
    QByteArray reason;                     // empty: the write fits
    QByteArray read;                       // what the read of the run answers
    QByteArray left = "./app.ini ";        // what is in the folder after
    QByteArray file;                       // app.ini after a write that fits
};
Q_DECLARE_METATYPE(Case)

void tst_RNSettingsLimits::writeCutShort_data()
{
    QTest::addColumn<Case>("c");
    const auto row = [](const char *name, const Case &c) { QTest::newRow(name) << c; };
    const QByteArray tooLarge("File too large");
    const QByteArray noSpace("No space left on device");
    Case c;

    // Qt wrote a block larger than its 16 KiB buffer itself and took the
    // part that fitted as the whole: the last value cut, the file put in
    // place, true; and so for an earlier block, the rest of the file
    // failing at the commit, whose failure QSaveFile did not see. A file
    // within the buffer was all written at the commit.
    c.limit = 1024;
    c.vars = "{\"a\":\"new\",\"z\":2097152}";
    c.reason = tooLarge;
    c.read = "a=old old=1 z=default";
    row("file size limit: the last value", c);
    c.vars = "{\"a\":2097152,\"z\":\"new\"}";
    row("file size limit: the first value", c);
    c.limit = 8;
    c.vars = "{\"a\":12000}";
    c.read = "a=old old=1";
    row("file size limit: a file within the buffer", c);
    c.limit = 1024;
    c.vars = "{\"a\":\"new\",\"z\":1000}";
    c.reason.clear();
    c.read = "a=new old=1 z=1000 characters";
    c.file = "[General]\na=new\nold=1\nz=" + QByteArray(1000, 'v') + '\n';
    row("file size limit: a write that fits", c);

    c = Case();
    c.size = QStringLiteral("2m");
    c.vars = "{\"a\":\"new\",\"z\":3145728}";
    c.reason = noSpace;
    c.read = "a=old old=1 z=default";
    row("full file system: the last value", c);
    c.fill = 2032;
    c.vars = "{\"a\":12000}";
    c.read = "a=old old=1";
    c.left = "./app.ini ./fill ";
    row("full file system: a file within the buffer", c);
    // One page free, which the lock takes: nothing of the new file could
    // be written, and the empty file was put in place.
    c.fill = 2040;
    c.vars = "{\"a\":\"new\"}";
    c.read = "a=old old=1";
    row("full file system: a small file", c);
    // Not even the lock could be written: a failure QSettings saw.
    c.fill = 2044;
    row("full file system: nothing free", c);
    c.fill = 2032;
    c.reason.clear();
    c.read = "a=new old=1";
    c.file = "[General]\na=new\nold=1\n";
    row("full file system: a write that fits", c);

    // Failures QSettings sees itself: their reason, as the system gave it.
    c = Case();
    c.vars = "{\"a\":\"new\"}";
    c.read = "a=old old=1";
    c.setup = QStringLiteral("mount -o remount,ro .");
    c.reason = "Read-only file system";
    row("read-only file system", c);
    c.setup = QStringLiteral("mkdir ro && chmod 555 ro");
    c.user = QStringLiteral("nobody");
    c.name = QStringLiteral("ro/app.ini");
    c.reason = "Permission denied";
    c.read = "a=default old=default";
    c.left = "./app.ini ./ro ";
    row("another user's folder", c);
    c.setup = QStringLiteral(": > plain");
    c.user = QStringLiteral("root");
    c.name = QStringLiteral("plain/app.ini");
    c.reason = "Not a directory";
    c.left = "./app.ini ./plain ";
    row("a folder that is a file", c);
    // Replacing another user's file in a sticky folder: the rename would
    // fail; the new file cannot be given that user's owner before it.
    c.setup = QStringLiteral("chmod 1777 . && chmod 666 app.ini");
    c.user = QStringLiteral("nobody");
    c.name = QStringLiteral("app.ini");
    c.reason = "Operation not permitted";
    c.read = "a=old old=1";
    c.left = "./app.ini ";
    row("a rename the folder refuses", c);
}

void tst_RNSettingsLimits::writeCutShort()
{
    QFETCH(Case, c);
    if (::geteuid() != 0)
        QSKIP("mounting a file system takes root");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Open to the user the host may run as.
    QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7755)));
    const QString mountPoint = dir.filePath(QStringLiteral("settings"));
    const QString temp = dir.filePath(QStringLiteral("tmp"));
    const QString old = dir.filePath(QStringLiteral("old.ini"));
    QVERIFY(QDir().mkdir(mountPoint) && QDir().mkdir(temp));
    QVERIFY(QFile::setPermissions(temp, QFileDevice::Permissions(0x7777)));
    QFile oldFile(old);
    QVERIFY(oldFile.open(QIODevice::WriteOnly) && oldFile.write(OldFile) == OldFile.size());
    oldFile.close();
    const QString settingsFile = mountPoint + QLatin1Char('/') + c.name;

    QProcess shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    environment.insert(QStringLiteral("TMPDIR"), temp);
    shell.setProcessEnvironment(environment);
    shell.start(QStringLiteral("unshare"),
                {"-m", "bash", "-c", QString::fromLatin1(Shell), "bash", mountPoint, old, c.size,
                 QString::number(c.fill), QString::number(c.limit), c.setup, c.user, hostProgram(), "--load", "vomod",
                 "--timeout", "60", QStringLiteral(SERVICES_SCRIPTS "/settings_write.js"), settingsFile,
                 QString::fromUtf8(c.vars)});
    QVERIFY2(shell.waitForFinished(Timeout), "the host did not end");
    const QByteArray out = shell.readAllStandardOutput();
    const QByteArray err = shell.readAllStandardError();
    // What the run said, each line cut short (a file's bytes can be long).
    QByteArray context;
    for (const QByteArray &line : (out + err).split('\n'))
        context += line.left(200) + '\n';
    QVERIFY2(shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0, context.constData());

    const QByteArray warning = "settings sync error: \"" + settingsFile.toUtf8() + "\" 1: " + c.reason + '\n';
    QVERIFY2(out.contains(QByteArray("answer ") + (c.reason.isEmpty() ? "true" : "false") + '\n'), context.constData());
    QVERIFY2(c.reason.isEmpty() ? !err.contains("settings sync error") : err.contains(warning), context.constData());
    QVERIFY2(out.contains("\nread " + c.read + '\n'), context.constData());
    QVERIFY2(out.contains("left: " + c.left + '\n'), context.constData());
    const QByteArray expected = c.file.isEmpty() ? QByteArray("unchanged") : c.file.toBase64();
    QVERIFY2(out.contains("file: " + expected + '\n'), context.constData());
}

QTEST_GUILESS_MAIN(tst_RNSettingsLimits)
#include "tst_rnsettingslimits.moc"
