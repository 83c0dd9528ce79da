// The target folder reached through descriptors: another user who swaps a
// folder of the target for a link while the extraction runs leads no item
// out of it, and links already in the folder are followed only while they
// stay inside, by the kernel (openat2) or name by name where the kernel
// lacks it. Extractions run as a user without root's rights, in a child.

#include "archivetestutil.h"

#include <rctq7zarchive.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ArchiveTest;
using namespace VoTest;

namespace {

const uid_t kOtherUser = 4242; // made d/e in the shared folder, and swaps it
const int kItems = 3000;
// Runs of the swap a row: a name walked once led the items out in the
// first or second run; VO7Z_TEST_RACE_RUNS sets more, for a stress run
// (50 for the acceptance of a change to the walk).
const int kRuns = 6;
// On a loaded machine a run can take minutes (a hundred times its time
// alone): then no run past the first starts after this much of a row.
const qint64 kRowBudgetMs = 60000;

int raceRuns()
{
    const int runs = qEnvironmentVariableIntValue("VO7Z_TEST_RACE_RUNS");
    return runs > 0 ? runs : kRuns;
}

// Whether another run of a row starts, done runs in, after elapsed ms.
bool anotherRun(int done, qint64 elapsed)
{
    if (done >= raceRuns())
        return false;
    return done < 1 || qEnvironmentVariableIsSet("VO7Z_TEST_RACE_RUNS") || elapsed < kRowBudgetMs;
}

QStringList g_warnings; // of the child process

void collectWarning(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg)
        g_warnings << message;
}

// Another user's process that waits for the first file to land in folder,
// then moves the folder aside (to moved) and puts a link to victim in its
// place. Forked before any thread of the test runs; it uses no Qt.
class Swapper
{
public:
    bool start(const QByteArray &folder, const QByteArray &moved, const QByteArray &victim)
    {
        int channel[2];
        if (::pipe2(channel, O_CLOEXEC) != 0)
            return false;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(channel[0]);
            if (::setgroups(0, nullptr) != 0 || ::setresgid(kOtherUser, kOtherUser, kOtherUser) != 0
                || ::setresuid(kOtherUser, kOtherUser, kOtherUser) != 0)
                ::_exit(3);
            const int watch = ::inotify_init1(IN_CLOEXEC);
            if (watch < 0 || ::inotify_add_watch(watch, folder.constData(), IN_MOVED_TO) < 0)
                ::_exit(4);
            if (::write(channel[1], "r", 1) != 1)
                ::_exit(5);
            pollfd landed = {watch, POLLIN, 0};
            if (::poll(&landed, 1, 120000) != 1)
                ::_exit(6);
            if (::rename(folder.constData(), moved.constData()) != 0 || ::symlink(victim.constData(), folder.constData()) != 0)
                ::_exit(7);
            ::_exit(0);
        }
        ::close(channel[1]);
        char ready = 0;
        pollfd wait = {channel[0], POLLIN, 0};
        const bool started = m_pid > 0 && ::poll(&wait, 1, 60000) == 1 && ::read(channel[0], &ready, 1) == 1;
        ::close(channel[0]);
        return started;
    }
    // Whether it swapped the folder; ends it when it still waits.
    bool finish()
    {
        if (m_pid <= 0)
            return false;
        ::kill(m_pid, SIGKILL); // gone already when it swapped
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    ~Swapper() { finish(); }

private:
    pid_t m_pid = -1;
};

// What an extraction in a child gave: "true" or "false", the last error,
// then the warnings, a line each.
QStringList extractInChild(const QString &archive, const QString &out, bool byName)
{
    const ChildRun child = runAsUser([&]() -> QByteArray {
        if (byName && !withoutOpenat2())
            return "false\nopenat2 not refused";
        qInstallMessageHandler(collectWarning);
        RCTQ7zArchive object(archive);
        if (!object.open())
            return "false\nopen: " + object.lastError().toUtf8();
        const bool result = object.extract(out, true);
        return QByteArray(result ? "true" : "false") + '\n' + object.lastError().toUtf8() + '\n'
            + g_warnings.join(QLatin1Char('\n')).toUtf8();
    });
    QStringList lines = QString::fromUtf8(child.report).split(QLatin1Char('\n'));
    for (int i = lines.size() - 1; i >= 2; --i) {
        if (lines.at(i).isEmpty())
            lines.removeAt(i);
    }
    if (child.exitCode != 0)
        lines = QStringList{"false", QStringLiteral("child ended with %1").arg(child.exitCode)};
    while (lines.size() < 2)
        lines << QString();
    return lines;
}

} // namespace

class tst_RCTQ7zArchiveTree : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void swapRace_data();
    void swapRace();
    void linksInTarget_data();
    void linksInTarget();

private:
    QString path(const QString &name) const { return m_work->filePath(name); }

    QTemporaryDir m_dir;
    QScopedPointer<QTemporaryDir> m_work;
};

void tst_RCTQ7zArchiveTree::initTestCase()
{
    QVERIFY(m_dir.isValid());
    if (::geteuid() != 0)
        QSKIP("another user is played as root only");
    // The child's user reads the archives and reaches the work folders.
    QCOMPARE(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);
    const ChildRun probe = runAsUser([&] { return QByteArray(QFileInfo::exists(m_dir.path()) ? "seen" : "unseen"); });
    if (probe.report != "seen")
        QSKIP(qPrintable("the test folder is out of the child's reach: " + m_dir.path()));
}

void tst_RCTQ7zArchiveTree::init()
{
    m_work.reset(new QTemporaryDir(m_dir.filePath(QStringLiteral("work-XXXXXX"))));
    QVERIFY(m_work->isValid());
    QCOMPARE(::chmod(QFile::encodeName(m_work->path()).constData(), 0755), 0);
}

void tst_RCTQ7zArchiveTree::swapRace_data()
{
    // "one folder": every item in d/e; "folders in turn": d/e and x by turns.
    QTest::addColumn<QString>("order");
    QTest::addColumn<bool>("byName"); // without openat2()
    QTest::newRow("one folder") << "one folder" << false;
    QTest::newRow("folders in turn") << "folders in turn" << false;
    QTest::newRow("one folder, name by name") << "one folder" << true;
    QTest::newRow("folders in turn, name by name") << "folders in turn" << true;
}

// A shared folder (1777) in which another user made d/e, writable by all.
// Once the first file lands in d/e, that user moves d/e aside and puts a
// link to the running user's private folder in its place. Nothing lands
// in the private folder, in any of the runs (raceRuns(), fewer under load): the items
// already on their way into d/e go on into the folder moved aside, which
// stays inside the target; the later items for d/e meet the link, which
// leads out, and are skipped. Every item is one of the two, and the run succeeds - unless an
// item for d/e comes in the moment between the move and the link: d/e is
// missing then, and cannot be made again in d (the other user's), so the
// run ends at that item with "mkpath error: REASON", as for any folder that
// cannot be made.
void tst_RCTQ7zArchiveTree::swapRace()
{
    QFETCH(QString, order);
    QFETCH(bool, byName);
    QList<TarEntry> entries;
    for (int i = 0; i < kItems; ++i) {
        const bool inE = order == QLatin1String("one folder") || i % 2 == 0;
        entries << TarEntry{QStringLiteral("%1/%2.txt").arg(inE ? "d/e" : "x").arg(i, 4, 10, QLatin1Char('0')),
                            "item " + QByteArray::number(i) + '\n', '0', QString()};
    }
    const QString archive = path("items.tar");
    QVERIFY(writeFile(archive, tarArchive(entries)));
    const QString shared = path("shared");
    const QString mine = path("private");
    QVERIFY(QDir().mkpath(mine));
    QVERIFY(writeFile(mine + "/mine.txt", "private\n"));
    QVERIFY(giveTo(mine + "/mine.txt", childUid(), 0600));
    QVERIFY(giveTo(mine, childUid(), 0700));

    QElapsedTimer row;
    row.start();
    int runs = 0;
    int swapped = 0;
    for (int run = 0; anotherRun(run, row.elapsed()); ++run) {
        runs = run + 1;
        QVERIFY(QDir(shared).removeRecursively() || !QFileInfo::exists(shared));
        QVERIFY(QDir().mkpath(shared + "/d/e"));
        QVERIFY(giveTo(shared, 0, 01777));
        QVERIFY(giveTo(shared + "/d", kOtherUser, 0755));
        QVERIFY(giveTo(shared + "/d/e", kOtherUser, 0777));

        Swapper swapper;
        QVERIFY(swapper.start(QFile::encodeName(shared + "/d/e"), QFile::encodeName(shared + "/d/moved"),
                              QFile::encodeName(mine)));
        const QStringList said = extractInChild(archive, shared, byName);
        const bool swappedNow = swapper.finish();
        swapped += swappedNow ? 1 : 0;
        const QString context = QStringLiteral("run %1: %2").arg(run).arg(said.mid(0, 4).join(QLatin1String(" | ")));

        QCOMPARE(listTree(mine), QStringList{"mine.txt"});
        QStringList warnings = said.mid(2);
        const bool inTheGap = said.at(0) == QLatin1String("false") && said.at(1).startsWith(QLatin1String("mkpath error: "));
        if (inTheGap) {
            QVERIFY2(swappedNow && !warnings.isEmpty() && warnings.takeLast().startsWith(QLatin1String("mkpath error: d/e ")),
                     qPrintable(context));
        } else {
            QVERIFY2(said.at(0) == QLatin1String("true"), qPrintable(context));
        }
        for (const QString &warning : qAsConst(warnings)) {
            QVERIFY2(warning.startsWith(QLatin1String("item outside the target folder skipped: d/e/")),
                     qPrintable(context + " | " + warning));
        }
        int landed = 0;
        for (const QString &entry : listTree(shared)) {
            if (entry.endsWith(QLatin1String(".txt")))
                ++landed;
            QVERIFY2(!entry.contains(QLatin1String("/.")), qPrintable(entry));
        }
        if (inTheGap)
            QVERIFY2(landed + warnings.size() < kItems, qPrintable(context));
        else
            QCOMPARE(landed + warnings.size(), kItems);
        if (swappedNow)
            QVERIFY(S_ISLNK(statOf(shared + "/d/e").st_mode));
    }
    // The swap came in the middle of the runs; the bound only guards
    // against a test that proves nothing.
    QVERIFY2(swapped >= (runs + 1) / 2, qPrintable(QString::number(swapped)));
    QVERIFY(QDir(shared).removeRecursively());
}

void tst_RCTQ7zArchiveTree::linksInTarget_data()
{
    QTest::addColumn<bool>("byName");
    QTest::newRow("openat2") << false;
    QTest::newRow("name by name") << true;
}

// Links already in the target folder: followed while they stay inside
// (relative ones, through "..", and in chains), never out of it (an
// absolute link, "..", above the target, a loop), whether the kernel
// resolves them or the walk of the library does. An item meeting a link
// that leads out is skipped, and the run goes on.
void tst_RCTQ7zArchiveTree::linksInTarget()
{
    QFETCH(bool, byName);
    const QString outside = path("outside");
    QVERIFY(writeFile(outside + "/victim.txt", "keep"));
    const QString target = path("target");
    QVERIFY(QDir().mkpath(target + "/real/deep"));
    const QList<QPair<const char *, const char *>> links{
        {"abs", nullptr}, // to outside, absolute
        {"up", "../outside"},
        {"real/deep/up2", "../../../outside"},
        {"real/deep/back", "../../real"}, // inside, through ".."
        {"chain", "real/deep/back"}, // a link to a link, inside
        {"loop", "loop"},
        {"real/file.lnk", "deep/../../../outside/victim.txt"},
        {"real/inner.lnk", "deep/../plain.txt"},
    };
    // The user's own links: another user's link at an item's place is not
    // followed at all (tst_rctq7zarchiveowner).
    for (const auto &link : links) {
        const QByteArray text = link.second ? QByteArray(link.second) : QFile::encodeName(outside);
        const QByteArray name = QFile::encodeName(target + '/' + link.first);
        QCOMPARE(::symlink(text.constData(), name.constData()), 0);
        QCOMPARE(::lchown(name.constData(), childUid(), childUid()), 0);
    }
    const QByteArray data = "evil";
    QList<TarEntry> entries{
        {"abs/e1.txt", data, '0', QString()},
        {"up/e2.txt", data, '0', QString()},
        {"real/deep/up2/e3.txt", data, '0', QString()},
        {"loop/e4.txt", data, '0', QString()},
        {"real/file.lnk", data, '0', QString()},
        {"real/deep/back/deep/in1.txt", "in1", '0', QString()},
        {"chain/in2.txt", "in2", '0', QString()},
        {"chain/new/in3.txt", "in3", '0', QString()},
        {"real/inner.lnk", "in4", '0', QString()},
    };
    QVERIFY(writeFile(path("links.tar"), tarArchive(entries)));
    QVERIFY(giveTo(target, childUid(), 0755));
    QVERIFY(giveTo(target + "/real", childUid(), 0755));
    QVERIFY(giveTo(target + "/real/deep", childUid(), 0755));
    QCOMPARE(::chmod(QFile::encodeName(outside).constData(), 0777), 0);

    const QStringList said = extractInChild(path("links.tar"), target, byName);
    QVERIFY2(said.at(0) == QLatin1String("true"), qPrintable(said.join(QLatin1String(" | "))));
    QStringList skipped;
    for (const QString &warning : said.mid(2))
        skipped << warning.section(QStringLiteral(": "), 1);
    QCOMPARE(skipped, (QStringList{"abs/e1.txt", "up/e2.txt", "real/deep/up2/e3.txt", "loop/e4.txt", "real/file.lnk"}));
    QCOMPARE(listTree(outside), QStringList{"victim.txt"});
    QCOMPARE(readFile(outside + "/victim.txt"), QByteArray("keep"));
    QCOMPARE(readFile(target + "/real/deep/in1.txt"), QByteArray("in1"));
    QCOMPARE(readFile(target + "/real/in2.txt"), QByteArray("in2"));
    QCOMPARE(readFile(target + "/real/new/in3.txt"), QByteArray("in3"));
    QCOMPARE(readFile(target + "/real/plain.txt"), QByteArray("in4"));
    QVERIFY(S_ISLNK(statOf(target + "/real/inner.lnk").st_mode));
}

QTEST_GUILESS_MAIN(tst_RCTQ7zArchiveTree)
#include "tst_rctq7zarchivetree.moc"
