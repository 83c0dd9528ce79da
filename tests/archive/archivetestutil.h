// Helpers of the archive tests: source trees, the 7-Zip tools as reference,
// tree comparison, and hand-made archives with names the tools refuse to write.

#ifndef ARCHIVETESTUTIL_H
#define ARCHIVETESTUTIL_H

#include "votestlog.h"
#include "votestuser.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

namespace ArchiveTest {

// The 7-Zip command line tool: "7z", else "7zz".
QString sevenZip();

// Runs a program to its end; false (with its output logged) unless it exits 0.
bool run(const QString &program, const QStringList &args, const QString &workDir = QString());

// A small tree under root: nested folders, an empty file and an empty folder,
// text and binary files; `files` files of deterministic content.
void makeTree(const QString &root, int files, int seed = 1, int maxSize = 40000);

// Differences between two trees (kinds, names, bytes); empty when equal.
QStringList compareTrees(const QString &expected, const QString &actual);

// size bytes of digits and commas, as a spreadsheet export: compressible
// like real data, but not to nothing; the same for the same seed.
QByteArray numbersCsv(int size, quint32 seed = 12345);

// All entries below root, relative, sorted ("dir/" for folders).
QStringList listTree(const QString &root);
// The entries of listTree whose names show a temporary file ("." first).
QStringList hiddenEntries(const QString &root);

// Extracts with the 7-Zip tool; the tarball inside a compressed tarball is
// extracted too.
bool referenceExtract(const QString &archive, const QString &outDir, const QString &password = QString());

bool writeFile(const QString &path, const QByteArray &data);
QByteArray readFile(const QString &path);

struct TarEntry
{
    QString name;
    QByteArray data;
    char type = '0'; // '0' file, '5' folder, '2' symbolic link, '1' hard link
    QString linkTarget = {};
    int mode = -1; // the permission bits; -1: 0644 for a file, 0755 for a folder
};
// A ustar archive; names and links longer than its fields go in pax
// headers.
QByteArray tarArchive(const QList<TarEntry> &entries);

// A zip of stored entries; dosNames marks the names as written on MS-DOS.
QByteArray zipArchive(const QList<QPair<QString, QByteArray>> &entries, bool dosNames = false);

// What one extraction gave: the exit code of the child it ran in (0 in
// this process), its result and last error, and the warnings it logged.
struct Extracted
{
    int exitCode = -1;
    bool result = false;
    QString error;
    QStringList warnings;
};

// Opens archive and extracts it into out, overwriting, with the process's
// umask set to umask for the extraction: in this process (the tests' log
// capture must be free), or as childUid() in a child of its own (runAsUser)
// when asUser. after, when given, runs in the same process once the
// extraction has ended (what the process does next, a forced end say).
Extracted extractArchive(const QString &archive, const QString &out, bool asUser, mode_t umask = 022,
                         const std::function<void()> &after = {});

// The command line that runs command (a program and its arguments) as
// childUid(), with that user's group and no others (setpriv), as that
// user runs it: for a program started as its own process.
QStringList asChildUser(const QStringList &command);

// Makes openat2() answer ENOSYS to the calling thread and to the threads
// and processes it starts from then on, as a kernel without it does: the
// extraction then walks folders name by name. Only for a thread or child
// process of a test of its own (the library keeps the answer for the
// process). False when the filter could not be set.
bool withoutOpenat2();

// Counts the kit's extraction passes while it lives: its debug line at each
// pass start, in the "vo7z.pass" category, which it switches on, read from
// the tests' one log capture.
class PassCounter
{
public:
    PassCounter();
    ~PassCounter();
    int count() const;

private:
    VoTestLog m_log{QtDebugMsg};
};

} // namespace ArchiveTest

#endif // ARCHIVETESTUTIL_H
