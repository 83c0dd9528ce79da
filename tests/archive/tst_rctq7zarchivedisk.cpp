// wexa-host extracting as a user without root's rights, as that user runs
// it, with the disk in view. A copy into place (the user's file in a folder
// that refuses new entries gets the item copied in) makes the file's old
// content, kept in the temporary folder, reach the disk with its name
// before it cuts the file, and the new content before it removes the kept
// one: a power loss at any moment finds one of them whole. The kept copy
// is written under a hidden temporary name and takes its own only once
// whole and synced, so that a SIGKILL of the host in the middle of it (at
// a write strace makes the host's last) leaves no name that promises old
// content it lacks. The order is the system calls' as strace sees them. A
// write past the file size limit (ulimit -f: the host ignores SIGXFSZ, so
// the write answers EFBIG) fails its item with "File too large" and leaves
// nothing behind.

#include "archivetestutil.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace ArchiveTest;
using namespace VoTest;

namespace {

// The user's file: a few MiB, kept aside in more than one write.
const QByteArray kOld = numbersCsv(3 << 20, 11);
const QByteArray kNew = numbersCsv(2 << 20, 12);
// A larger file, kept aside in eight writes of a MiB.
const QByteArray kOld8 = numbersCsv(8 << 20, 13);
const int kMiB = 1 << 20;

// One system call as strace wrote it: its name and its arguments, the
// descriptors followed by their paths ("3</tmp/f>").
struct Call
{
    QString name;
    QString args;
};

// The calls strace wrote to log, in the order they began.
QVector<Call> callsOf(const QString &log)
{
    static const QRegularExpression line(QStringLiteral("^\\d+\\s+([a-z0-9_]+)\\((.*)$"));
    QVector<Call> calls;
    for (const QString &text : QString::fromUtf8(readFile(log)).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = line.match(text);
        if (match.hasMatch())
            calls.append({match.captured(1), match.captured(2)});
    }
    return calls;
}

// The calls, a line each, their arguments cut short: what a failure shows.
QByteArray shown(const QVector<Call> &calls)
{
    QByteArray text;
    for (const Call &call : calls)
        text += (call.name + '(' + call.args.left(120)).toUtf8() + '\n';
    return text;
}

// The index of the first call from from on named one of names whose
// arguments match args, or -1.
int findCall(const QVector<Call> &calls, const QStringList &names, const QRegularExpression &args, int from = 0)
{
    for (int i = qMax(0, from); i < calls.size(); ++i) {
        if (names.contains(calls.at(i).name) && args.match(calls.at(i).args).hasMatch())
            return i;
    }
    return -1;
}

// The index of the last such call before before, or -1.
int findLastCall(const QVector<Call> &calls, const QStringList &names, const QRegularExpression &args, int before)
{
    for (int i = qMin(before, calls.size()) - 1; i >= 0; --i) {
        if (names.contains(calls.at(i).name) && args.match(calls.at(i).args).hasMatch())
            return i;
    }
    return -1;
}

// Arguments that begin with a descriptor of path (and a name that ends
// as the pattern name says), then rest.
QRegularExpression onFile(const QString &path, const QString &rest = QString(), const QString &name = QString())
{
    return QRegularExpression("^\\d+<" + QRegularExpression::escape(path) + name + '>' + rest);
}

} // namespace

class tst_RCTQ7zArchiveDisk : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void copyIntoPlaceSyncs();
    void killWhileKeeping_data();
    void killWhileKeeping();
    void fileSizeLimit_data();
    void fileSizeLimit();

private:
    QString path(const QString &name) const { return m_work->filePath(name); }
    // The user's file out/ro/w.txt, its folder writable or not, the item
    // for it, and the host's temporary and runtime folders, all the
    // child's user's.
    bool makeScene(bool writableFolder, const QByteArray &item, const QByteArray &old = kOld);
    // Runs the host as the child's user on extract_run.js, through the
    // programs of wrapper first; what it printed, and its errors in *err.
    QByteArray runHost(const QStringList &wrapper, const QProcessEnvironment &more, QByteArray *err);

    QTemporaryDir m_dir;
    QScopedPointer<QTemporaryDir> m_work;
};

void tst_RCTQ7zArchiveDisk::initTestCase()
{
    QVERIFY(m_dir.isValid());
    if (::geteuid() != 0)
        QSKIP("the host runs as another user, traced, as root only");
    for (const char *tool : {"strace", "setpriv", "prlimit"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QFAIL(qPrintable(QStringLiteral("%1 is not installed (scripts/packages.txt lists it)").arg(QLatin1String(tool))));
    }
    QCOMPARE(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);
}

void tst_RCTQ7zArchiveDisk::init()
{
    m_work.reset(new QTemporaryDir(m_dir.filePath(QStringLiteral("work-XXXXXX"))));
    QVERIFY(m_work->isValid());
    QCOMPARE(::chmod(QFile::encodeName(m_work->path()).constData(), 0755), 0);
}

bool tst_RCTQ7zArchiveDisk::makeScene(bool writableFolder, const QByteArray &item, const QByteArray &old)
{
    const QString file = path("out/ro/w.txt");
    if (!writeFile(file, old) || !giveTo(file, childUid(), 0644) || !giveTo(path("out"), childUid(), 0755)
        || !giveTo(path("out/ro"), childUid(), writableFolder ? 0755 : 0555))
        return false;
    for (const char *folder : {"tmp", "runtime"}) {
        if (!QDir().mkpath(path(QLatin1String(folder))) || !giveTo(path(QLatin1String(folder)), childUid(), 0700))
            return false;
    }
    return writeFile(path("item.tar"), tarArchive({{"ro/w.txt", item, '0', QString()}}))
        && giveTo(path("item.tar"), 0, 0644);
}

QByteArray tst_RCTQ7zArchiveDisk::runHost(const QStringList &wrapper, const QProcessEnvironment &more, QByteArray *err)
{
    QProcess host;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), path("tmp"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
    environment.insert(more);
    host.setProcessEnvironment(environment);
    host.setWorkingDirectory(path("tmp"));
    const QStringList command = wrapper
        + asChildUser({QStringLiteral(WEXA_HOST_PROGRAM), "--load", "vomod", "--timeout", "600",
                       QStringLiteral(ARCHIVE_SCRIPTS "/extract_run.js"), path("item.tar"), path("out")});
    host.start(command.first(), command.mid(1));
    if (!host.waitForStarted() || !host.waitForFinished(240000)) {
        host.kill();
        host.waitForFinished();
    }
    *err = host.readAllStandardError();
    if (host.exitStatus() != QProcess::NormalExit || host.exitCode() != 0)
        *err += "\nexit code " + QByteArray::number(host.exitCode());
    return host.readAllStandardOutput();
}

// The item copied into the user's file: the kept old content is written
// under a hidden temporary name (".w.txt.XXXXXX"), given its attribute,
// synced, then named "w.txt.old-content.XXXXXX" without replacing an entry,
// and its folder synced, all before the file is cut (ftruncate); nothing
// is written under the kept copy's own name. The new content is written
// and synced before the kept file is removed. Once only: nothing is put
// back.
void tst_RCTQ7zArchiveDisk::copyIntoPlaceSyncs()
{
    QVERIFY(makeScene(false, kNew));
    const QString log = path("strace.log");
    QProcessEnvironment more;
    // LeakSanitizer, where the host has it, cannot run under a tracer.
    more.insert(QStringLiteral("ASAN_OPTIONS"), qEnvironmentVariable("ASAN_OPTIONS") + ":detect_leaks=0");
    QByteArray err;
    const QString traced = QStringLiteral("trace=pwrite64,fsync,fdatasync,ftruncate,unlinkat,unlink,fsetxattr,"
                                          "rename,renameat,renameat2,link,linkat");
    const QByteArray out
        = runHost({"strace", "-f", "-qq", "-y", "-e", "signal=none", "-o", log, "-e", traced, "--"}, more, &err);
    QVERIFY2(out.contains("extraction finished true \n"), (out + err).constData());
    const QString file = QFileInfo(path("out/ro/w.txt")).canonicalFilePath();
    QCOMPARE(readFile(file), kNew);
    QCOMPARE(listTree(path("tmp")), QStringList());

    const QVector<Call> calls = callsOf(log);
    const QByteArray trace = shown(calls);
    const QString tmp = QFileInfo(path("tmp")).canonicalFilePath();
    const QStringList syncs{"fsync", "fdatasync"};
    const QString keptName = QStringLiteral("w\\.txt\\.old-content\\.[A-Za-z0-9]{6}");
    QVERIFY2(findCall(calls, {"pwrite64"}, onFile(tmp + '/', QString(), keptName)) < 0, trace.constData());
    // The kept copy's first write is the first one into the temporary
    // folder (the item decoded there is written with write()).
    const int first = findCall(calls, {"pwrite64"}, onFile(tmp + '/', QString(), "\\.w\\.txt\\.[A-Za-z0-9]{6}"));
    QVERIFY2(first >= 0, trace.constData());
    const QString temp = QRegularExpression("^\\d+<([^>]+)>").match(calls.at(first).args).captured(1);
    const QRegularExpression kept = onFile(temp);
    const int cut = findCall(calls, {"ftruncate"}, onFile(file, ", 0\\)"));
    QVERIFY2(cut >= 0, trace.constData());
    const int written = findLastCall(calls, {"pwrite64"}, kept, cut);
    const int attribute = findCall(calls, {"fsetxattr"}, onFile(temp, ", \"user\\.old-content-of\", "));
    const int keptSynced = findCall(calls, syncs, onFile(temp, "\\)"));
    const QString folder = "\\d+<" + QRegularExpression::escape(tmp) + '>';
    const QRegularExpression naming("^" + folder + ", \"" + QRegularExpression::escape(QFileInfo(temp).fileName())
                                    + "\", " + folder + ", \"(" + keptName + ")\"");
    const int named = findCall(calls, {"renameat2", "linkat"}, naming);
    QVERIFY2(written >= 0 && attribute >= 0 && keptSynced >= 0 && named >= 0, trace.constData());
    const int folderSynced = findCall(calls, syncs, onFile(tmp, "\\)"), named + 1);
    QVERIFY2(folderSynced >= 0, trace.constData());
    QVERIFY2(written < attribute, trace.constData());
    QVERIFY2(attribute < keptSynced, trace.constData());
    QVERIFY2(keptSynced < named, trace.constData());
    QVERIFY2(named < folderSynced, trace.constData());
    QVERIFY2(folderSynced < cut, trace.constData());
    QVERIFY2(findCall(calls, {"ftruncate"}, onFile(file), cut + 1) < 0, trace.constData());

    const QString keptFile = naming.match(calls.at(named).args).captured(1);
    const int newSynced = findCall(calls, syncs, onFile(file, "\\)"), cut + 1);
    const QRegularExpression keptRemoved = onFile(tmp, ", \"" + QRegularExpression::escape(keptFile) + "\", 0\\)");
    const int removed = findCall(calls, {"unlinkat"}, keptRemoved, cut + 1);
    QVERIFY2(newSynced >= 0 && removed >= 0, trace.constData());
    QVERIFY2(findLastCall(calls, {"pwrite64"}, onFile(file), removed) < newSynced, trace.constData());
    QVERIFY2(newSynced < removed, trace.constData());
}

void tst_RCTQ7zArchiveDisk::killWhileKeeping_data()
{
    QTest::addColumn<QString>("call"); // the system call the kill comes at
    QTest::addColumn<int>("write"); // of the kept copy's eight, each a MiB
    QTest::newRow("first write") << "pwrite64" << 1;
    QTest::newRow("fourth write") << "pwrite64" << 4;
    QTest::newRow("last write") << "pwrite64" << 8;
    QTest::newRow("the kept copy's sync") << "fsync" << 0;
    QTest::newRow("the kept copy's rename") << "renameat2" << 0;
}

// The host killed (SIGKILL, which strace sends as the call begins) while
// it keeps the old content of an 8 MiB file aside, before any of the item
// goes in: the file is untouched, content and time. Nothing in the
// temporary folder is named as the file's old content: the kept copy is a
// hidden temporary file (".w.txt.XXXXXX", beside the item decoded there),
// as any writer's that a SIGKILL cuts short. Cut short in its writes it
// lacks the attribute; once whole (killed as it is synced or renamed) it
// has it, and holds the whole old content: only such a copy carries it.
void tst_RCTQ7zArchiveDisk::killWhileKeeping()
{
    QFETCH(QString, call);
    QFETCH(int, write);
    QVERIFY(makeScene(false, kNew, kOld8));
    const QString file = path("out/ro/w.txt");
    const struct stat before = statOf(file);
    const QString log = path("strace.log");
    QProcessEnvironment more;
    more.insert(QStringLiteral("ASAN_OPTIONS"), qEnvironmentVariable("ASAN_OPTIONS") + ":detect_leaks=0");
    QByteArray err;
    const bool writing = call == QLatin1String("pwrite64");
    const QString inject = writing ? QStringLiteral("inject=pwrite64:signal=SIGKILL:when=%1").arg(write)
                                   : QStringLiteral("inject=%1:signal=SIGKILL:when=1").arg(call);
    const QByteArray out = runHost({"strace", "-f", "-qq", "-y", "-e", "signal=none", "-o", log, "-e",
                                    "trace=" + call, "-e", inject, "--"},
                                   more, &err);
    QVERIFY2(!out.contains("extraction finished"), (out + err).constData());

    // The killed call, the host's last: the write of the kept copy's
    // write-th MiB, into the temporary folder, or its sync or rename.
    const QVector<Call> calls = callsOf(log);
    const QByteArray trace = shown(calls);
    const QString tmp = QFileInfo(path("tmp")).canonicalFilePath();
    const QRegularExpression hiddenInTmp("^\\d+<" + QRegularExpression::escape(tmp) + "/\\.w\\.txt\\.[A-Za-z0-9]{6}>");
    const QRegularExpression killed
        = writing ? onFile(tmp + '/', QStringLiteral(".*, %1, %2\\) = \\?$").arg(kMiB).arg(qint64(write - 1) * kMiB), "[^/>]+")
                  : call == QLatin1String("fsync") ? QRegularExpression(hiddenInTmp.pattern() + "\\) = \\?$")
                                                   : QRegularExpression("^\\d+<" + QRegularExpression::escape(tmp)
                                                                        + ">, \"\\.w\\.txt\\.[A-Za-z0-9]{6}\", .*\\) = \\?$");
    QVERIFY2(!calls.isEmpty() && calls.last().name == call, trace.constData());
    QVERIFY2(killed.match(calls.last().args).hasMatch(), trace.constData());

    QCOMPARE(readFile(file), kOld8);
    const struct stat after = statOf(file);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    QCOMPARE(listTree(path("out")), (QStringList{"ro/", "ro/w.txt"}));
    static const QRegularExpression hiddenTemp(QStringLiteral("^\\.w\\.txt\\.[A-Za-z0-9]{6}$"));
    const QStringList left = listTree(path("tmp"));
    QVERIFY2(left.size() <= 2, qPrintable(left.join(QLatin1Char(' '))));
    int marked = 0;
    bool unsupported = false; // a file system without user attributes
    for (const QString &name : left) {
        QVERIFY2(hiddenTemp.match(name).hasMatch(), qPrintable(left.join(QLatin1Char(' '))));
        char named[PATH_MAX];
        errno = 0;
        const ssize_t size = ::lgetxattr(QFile::encodeName(path("tmp/" + name)).constData(), "user.old-content-of",
                                         named, sizeof named);
        if (size < 0) {
            QVERIFY2(errno == ENODATA || errno == ENOTSUP, qPrintable(name));
            unsupported = unsupported || errno == ENOTSUP;
            continue;
        }
        QCOMPARE(QByteArray(named, int(size)), QFile::encodeName(QFileInfo(file).canonicalFilePath()));
        QCOMPARE(readFile(path("tmp/" + name)), kOld8);
        ++marked;
    }
    QVERIFY2(marked == (writing || unsupported ? 0 : 1), qPrintable(left.join(QLatin1Char(' '))));
}

void tst_RCTQ7zArchiveDisk::fileSizeLimit_data()
{
    QTest::addColumn<bool>("writableFolder"); // else the item is decoded in the temporary folder, to be copied in
    QTest::newRow("beside the item's place") << true;
    QTest::newRow("in the temporary folder") << false;
}

// The host under a file size limit of 1 MiB, an item of 2 MiB: the write
// past the limit fails the item with the system's reason, the run ends
// false with "extract item error: File too large", the user's file is as
// it was, and no temporary file is left, beside it (".w.txt.XXXXXX") or in
// the temporary folder.
void tst_RCTQ7zArchiveDisk::fileSizeLimit()
{
    QFETCH(bool, writableFolder);
    QVERIFY(makeScene(writableFolder, kNew));
    const struct stat before = statOf(path("out/ro/w.txt"));
    QByteArray err;
    const QByteArray out = runHost({"prlimit", "--fsize=1048576", "--"}, QProcessEnvironment(), &err);
    QVERIFY2(out.contains("extraction finished false extract item error: File too large\n"), (out + err).constData());
    QVERIFY2(err.contains("extract item error: " + QFile::encodeName(path("out/ro/w.txt")) + " File too large"),
             err.constData());
    QCOMPARE(readFile(path("out/ro/w.txt")), kOld);
    QCOMPARE(statOf(path("out/ro/w.txt")).st_ino, before.st_ino);
    QCOMPARE(listTree(path("out")), (QStringList{"ro/", "ro/w.txt"}));
    QCOMPARE(listTree(path("tmp")), QStringList());
}

QTEST_GUILESS_MAIN(tst_RCTQ7zArchiveDisk)
#include "tst_rctq7zarchivedisk.moc"
