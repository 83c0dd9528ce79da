/*
 * Builds the inputs of the archive tests and reads back what came out. Trees are written from a
 * seeded generator, packed by outside tools or assembled byte by byte as tar and zip, then
 * extracted and compared through sorted listings, so a test checks a list of differences instead
 * of walking folders. An extraction with a chosen umask reports as lines of text, the same way
 * whether it ran in this process or in a child. Some helpers change state of the whole process
 * (umask, logging rules, a system call filter), so their scope and order matter.
 */
#include "archivetestutil.h"

#include <rctq7zarchive.h>

#include <QtCore/QDataStream>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ArchiveTest {

QString sevenZip()
{
    // Looked up once per process. "7zz" is returned without checking that it exists; if it does
    // not, run() fails when it starts it.
    static const QString tool = QStandardPaths::findExecutable(QStringLiteral("7z")).isEmpty()
        ? QStringLiteral("7zz") : QStringLiteral("7z");
    return tool;
}

bool run(const QString &program, const QStringList &args, const QString &workDir)
{
    QProcess process;
    // Error output joins standard output, so the warning below shows both.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice()); // a tool asking for input fails at once
    if (!workDir.isEmpty())
        process.setWorkingDirectory(workDir);
    process.start(program, args);
    // False covers a program that did not start, one still running after two minutes, a crash and
    // a nonzero exit code.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning().noquote() << program << args.join(QLatin1Char(' ')) << "failed:" << process.readAll();
        return false;
    }
    return true;
}

// Creates missing parent folders and replaces old content. Empty data writes 0 bytes of 0 and so
// succeeds.
bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// A file that cannot be opened reads as empty, so a caller that must tell the two apart checks
// existence itself.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The same arguments give the same tree. Every third file lies in root, the others two folders
// down: file 0 is "file 0.txt", file 1 "sub1/deeper1/file 1.bin", file 2 "sub2/deeper0/file
// 2.txt". Tests name these paths, so changing the scheme breaks them. maxSize must be above 0,
// being a divisor; sizes stay below it.
void makeTree(const QString &root, int files, int seed, int maxSize)
{
    quint32 state = quint32(seed) * 2654435761u + 1;
    // A linear congruential step modulo 2^32. Its low bits repeat after short cycles, so they are
    // shifted out.
    auto next = [&state] { state = state * 1664525u + 1013904223u; return state >> 8; };
    QDir().mkpath(root + QStringLiteral("/empty dir"));
    writeFile(root + QStringLiteral("/empty.txt"), QByteArray());
    for (int i = 0; i < files; ++i) {
        const QString folder = i % 3 == 0 ? QString() : QStringLiteral("/sub%1/deeper%2").arg(i % 4).arg(i % 2);
        const int size = int(next() % quint32(maxSize));
        QByteArray data;
        data.reserve(size);
        // Odd files are noise that hardly compresses, even ones repetitive text that does; the
        // last text line is cut to the exact size.
        if (i % 2) {
            for (int k = 0; k < size; ++k)
                data.append(char(next() & 0xff));
        } else {
            while (data.size() < size)
                data.append(QByteArray("line ") + QByteArray::number(i) + " of a text file, " + QByteArray::number(next() % 97) + '\n');
            data.truncate(size);
        }
        writeFile(root + folder + QStringLiteral("/file %1.%2").arg(i).arg(i % 2 ? QStringLiteral("bin") : QStringLiteral("txt")), data);
    }
}

QByteArray numbersCsv(int size, quint32 seed)
{
    QByteArray data;
    while (data.size() < size) {
        seed = seed * 1664525u + 1013904223u;
        // The separator depends on the length before the number is added: at 0 the first number is
        // followed by a line break, later ones by a comma unless the length is a multiple of 7.
        data += QByteArray::number(seed % 100000) + (data.size() % 7 ? ',' : '\n');
    }
    data.truncate(size);
    return data;
}

QStringList listTree(const QString &root)
{
    QStringList entries;
    // Hidden and System bring in dot files and dangling links, which a stray write could leave
    // behind. Links to folders are listed but not entered.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // A link to a folder gets no slash, so it differs from a real folder of the same name.
        entries << base.relativeFilePath(info.filePath()) + (info.isDir() && !info.isSymLink() ? QStringLiteral("/") : QString());
    }
    entries.sort();
    return entries;
}

QStringList hiddenEntries(const QString &root)
{
    QStringList hidden;
    for (const QString &entry : listTree(root)) {
        // The second test finds dots at deeper levels, as in "sub/.part".
        if (entry.startsWith(QLatin1Char('.')) || entry.contains(QLatin1String("/.")))
            hidden << entry;
    }
    return hidden;
}

// A name that is a file on one side and a folder on the other shows up twice, as "missing: a" and
// "unexpected: a/", because the slash is part of the entry.
QStringList compareTrees(const QString &expected, const QString &actual)
{
    QStringList differences;
    const QStringList want = listTree(expected);
    const QStringList have = listTree(actual);
    for (const QString &entry : want) {
        if (!have.contains(entry))
            differences << QStringLiteral("missing: ") + entry;
        else if (!entry.endsWith(QLatin1Char('/')) && readFile(expected + QLatin1Char('/') + entry) != readFile(actual + QLatin1Char('/') + entry))
            differences << QStringLiteral("content differs: ") + entry;
    }
    for (const QString &entry : have) {
        if (!want.contains(entry))
            differences << QStringLiteral("unexpected: ") + entry;
    }
    return differences;
}

bool referenceExtract(const QString &archive, const QString &outDir, const QString &password)
{
    // -y answers the tool's questions with yes and -bd turns off its progress display.
    QStringList args{QStringLiteral("x"), QStringLiteral("-bd"), QStringLiteral("-y"), QStringLiteral("-o") + outDir};
    if (!password.isEmpty())
        args << QStringLiteral("-p") + password;
    if (!run(sevenZip(), args << archive))
        return false;
    // The tool stops at the tarball of a compressed tarball; extract it as
    // well, as a user would.
    const QStringList made = QDir(outDir).entryList({QStringLiteral("*.tar")}, QDir::Files);
    const QString suffix = QFileInfo(archive).suffix().toLower();
    // For "t.tar.gz" the suffix is "gz" and one .tar lies in outDir, so a second step follows. In
    // a tar, 7z or zip a .tar file would be ordinary content and stays.
    if (made.size() != 1 || suffix == QLatin1String("tar") || suffix == QLatin1String("7z") || suffix == QLatin1String("zip"))
        return true;
    const QString tarball = outDir + QLatin1Char('/') + made.first();
    const bool ok = run(sevenZip(), {QStringLiteral("x"), QStringLiteral("-bd"), QStringLiteral("-y"), QStringLiteral("-o") + outDir, tarball});
    // Removed even when the second step failed; otherwise the tarball would count as an extra
    // entry in a comparison.
    QFile::remove(tarball);
    return ok;
}

namespace {

// Width counts the closing NUL: 0644 in 8 bytes becomes "0000644" and NUL. The value must fit in
// width - 1 octal digits, or replace() would lengthen the header.
void putOctal(QByteArray &header, int offset, int width, quint64 value)
{
    const QByteArray digits = QByteArray::number(value, 8).rightJustified(width - 1, '0');
    header.replace(offset, width - 1, digits);
    header[offset + width - 1] = '\0';
}

// Replaces as many bytes as it writes, so the header keeps its length. The rest of the field stays
// NUL; a text that fills the field has no terminator.
void putText(QByteArray &header, int offset, int width, const QByteArray &text)
{
    header.replace(offset, qMin(text.size(), width), text.left(width));
}

// The CRC-32 of zip, computed bit by bit without a table; empty data gives 0.
quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xffffffffu;
    for (char c : data) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}


// One header block and the data blocks after it.
QByteArray tarBlocks(const QByteArray &name, char type, const QByteArray &data, const QByteArray &linkTarget,
                     int mode = -1)
{
    QByteArray header(512, '\0');
    putText(header, 0, 100, name);
    putOctal(header, 100, 8, quint64(mode >= 0 ? mode : type == '5' ? 0755 : 0644));
    putOctal(header, 108, 8, 0);
    putOctal(header, 116, 8, 0);
    putOctal(header, 124, 12, quint64(data.size()));
    // A fixed modification time keeps the archive identical from run to run.
    putOctal(header, 136, 12, 1600000000);
    header[156] = type;
    putText(header, 157, 100, linkTarget);
    putText(header, 257, 6, QByteArray("ustar\0", 6));
    putText(header, 263, 2, "00");
    // The checksum is taken with its own field filled with spaces, so this must come after all
    // other fields. It is then stored as six digits, NUL and space.
    header.replace(148, 8, QByteArray(8, ' '));
    unsigned sum = 0;
    for (char c : qAsConst(header))
        sum += quint8(c);
    putOctal(header, 148, 7, sum);
    header[155] = ' ';
    // Pads to whole blocks: 13 bytes get 499 zeros, 512 bytes or none get no padding.
    return header + data + QByteArray((512 - data.size() % 512) % 512, '\0');
}

// "LENGTH KEY=VALUE\n", LENGTH counting itself.
QByteArray paxRecord(const QByteArray &key, const QByteArray &value)
{
    const QByteArray body = ' ' + key + '=' + value + '\n';
    int length = body.size();
    // Digits of the length can push it over a power of ten, hence the loop. A path of 990 bytes
    // has a body of 997: 997 becomes 1000, then 1001, which agrees with itself.
    while (QByteArray::number(length).size() + body.size() != length)
        length = QByteArray::number(length).size() + body.size();
    return QByteArray::number(length) + body;
}

} // namespace

QByteArray tarArchive(const QList<TarEntry> &entries)
{
    QByteArray out;
    for (const TarEntry &entry : entries) {
        const QByteArray name = entry.name.toUtf8();
        const QByteArray linkTarget = entry.linkTarget.toUtf8();
        // A longer name or link goes in a pax header before the entry.
        QByteArray records;
        // Counted in UTF-8 bytes, not characters, as the header field is.
        if (name.size() > 100)
            records += paxRecord("path", name);
        if (linkTarget.size() > 100)
            records += paxRecord("linkpath", linkTarget);
        if (!records.isEmpty())
            out += tarBlocks("././@PaxHeader", 'x', records, QByteArray());
        // Only type '0' carries data; for other types the data is dropped and the size field is 0.
        // The pax records replace the cut name or link for the reader.
        out += tarBlocks(name.left(100), entry.type, entry.type == '0' ? entry.data : QByteArray(), linkTarget.left(100),
                         entry.mode);
    }
    // Two zero blocks mark the end of a tar, and are all that an empty list yields.
    out += QByteArray(1024, '\0');
    return out;
}

// Writes local headers with their data into body and the matching central records into directory
// in the same pass, then joins them and adds the end record. An empty list gives just that end
// record.
QByteArray zipArchive(const QList<QPair<QString, QByteArray>> &entries, bool dosNames)
{
    QByteArray body;
    QByteArray directory;
    QDataStream bodyOut(&body, QIODevice::WriteOnly);
    QDataStream dirOut(&directory, QIODevice::WriteOnly);
    // QDataStream is big-endian by default, zip little-endian.
    bodyOut.setByteOrder(QDataStream::LittleEndian);
    dirOut.setByteOrder(QDataStream::LittleEndian);
    for (const auto &entry : entries) {
        const QByteArray name = entry.first.toUtf8();
        const quint32 crc = crc32(entry.second);
        // Taken before the local header is written. After a first entry with a 5-byte name and 3
        // bytes of data the second offset is 30 + 5 + 3 = 38.
        const quint32 offset = quint32(body.size());
        // Method 0 stores the data, so both sizes are equal. The date 0x21 is 1 January 1980,
        // since month and day count from 1.
        bodyOut << quint32(0x04034b50) << quint16(20) << quint16(0) << quint16(0) << quint16(0) << quint16(0x21)
                << crc << quint32(entry.second.size()) << quint32(entry.second.size()) << quint16(name.size()) << quint16(0);
        // The << operator for QByteArray would put a length before the bytes.
        bodyOut.writeRawData(name.constData(), name.size());
        bodyOut.writeRawData(entry.second.constData(), entry.second.size());
        // The high byte of "version made by" is the host system: 3 for Unix in 0x0314, 0 for
        // MS-DOS in 20. External attributes stay 0, so no mode is recorded.
        dirOut << quint32(0x02014b50) << quint16(dosNames ? 20 : 0x0314) << quint16(20) << quint16(0) << quint16(0)
               << quint16(0) << quint16(0x21) << crc << quint32(entry.second.size()) << quint32(entry.second.size())
               << quint16(name.size()) << quint16(0) << quint16(0) << quint16(0) << quint16(0) << quint32(0) << offset;
        dirOut.writeRawData(name.constData(), name.size());
    }
    QByteArray out = body + directory;
    QDataStream endOut(&out, QIODevice::Append);
    endOut.setByteOrder(QDataStream::LittleEndian);
    endOut << quint32(0x06054b50) << quint16(0) << quint16(0) << quint16(entries.size()) << quint16(entries.size())
           << quint32(directory.size()) << quint32(body.size()) << quint16(0);
    return out;
}

Extracted extractArchive(const QString &archive, const QString &out, bool asUser, mode_t umask,
                         const std::function<void()> &after)
{
    // The result travels as text because a child can hand back only bytes: "true" or "false", then
    // the error on one line, then the warnings. "true\n\n" reads back as success without error or
    // warning.
    const auto work = [&]() -> QByteArray {
        VoTestLog log;
        RCTQ7zArchive object(archive);
        if (!object.open())
            return "false\nopen: " + object.lastError().toUtf8();
        // The parameter hides the function, hence "::". The old mask returns before after() runs.
        const mode_t saved = ::umask(umask);
        const bool result = object.extract(out, true);
        ::umask(saved);
        if (after)
            after();
        QStringList warnings = VoTestLog::qtMessages();
        return QByteArray(result ? "true" : "false") + '\n' + object.lastError().toUtf8() + '\n'
            + warnings.join(QLatin1Char('\n')).toUtf8();
    };
    VoTest::ChildRun child;
    if (asUser) {
        child = VoTest::runAsUser(work);
    } else {
        child.report = work();
        child.exitCode = 0;
    }
    Extracted extracted;
    extracted.exitCode = child.exitCode;
    const QStringList lines = QString::fromUtf8(child.report).split(QLatin1Char('\n'));
    // value() gives an empty string when a line is absent, so an empty report counts as failure.
    extracted.result = lines.value(0) == QLatin1String("true");
    extracted.error = lines.value(1);
    extracted.warnings = lines.mid(2);
    extracted.warnings.removeAll(QString());
    return extracted;
}

QStringList asChildUser(const QStringList &command)
{
    const QString id = QString::number(VoTest::childUid());
    // "--" keeps setpriv from reading the command's own options.
    return QStringList{"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"} + command;
}

bool withoutOpenat2()
{
#if defined(__x86_64__)
    const quint32 arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    const quint32 arch = AUDIT_ARCH_AARCH64;
#else
    return false;
#endif
    // System call numbers differ between architectures, so the first jump lets calls of another
    // one through. For the expected one, openat2 falls through to the ENOSYS answer and other
    // numbers skip to ALLOW.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program = {sizeof(filter) / sizeof(filter[0]), filter};
    // Without no_new_privs an unprivileged process may not install a filter. Neither setting can
    // be undone.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        return false;
    // A null argument of size 0 could not succeed on a real openat2 either, so the probe opens
    // nothing and ENOSYS tells the outcome.
    return ::syscall(SYS_openat2, AT_FDCWD, "/", nullptr, 0) == -1 && errno == ENOSYS;
}

PassCounter::PassCounter()
{
    // m_log is constructed before this body, so capture is running when the category is switched
    // on.
    QLoggingCategory::setFilterRules(QStringLiteral("vo7z.pass.debug=true"));
}

PassCounter::~PassCounter()
{
    // Clears every rule set through setFilterRules(), not just the one above, so counters must not
    // overlap.
    QLoggingCategory::setFilterRules(QString());
}

int PassCounter::count() const
{
    // Relies on the wording of the library's debug line; a change there makes the count 0.
    return VoTestLog::qtCount(QStringLiteral("7zip extraction pass from item"));
}

} // namespace ArchiveTest
