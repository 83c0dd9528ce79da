/*
 * Turns start at login on or off for a program by keeping .desktop files in one autostart folder.
 * An entry belongs to a program when the program path decoded from its Exec key equals the given
 * path, so neither the file name nor the Name key decides ownership. Queries and changes both
 * start by scanning the folder again; the object keeps no state but the folder path. Writing and
 * reading must stay exact inverses: an escape added to one side only would make the program's own
 * entries unrecognisable.
 */
#include "core/services/rctqsysutils_p.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QTextStream>

#include <wexautils.h>

// Autostart entries follow the desktop's Desktop Entry and Autostart
// specifications. Values are escaped twice: once as an Exec argument (quotes,
// backslashes, "$", "`", "%"), then as a key-file string (backslashes and
// control characters).
namespace {

const QLatin1String GroupHeader("[Desktop Entry]");

QString escapeString(const QString &value)
{
    QString out;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '\r': out += QLatin1String("\\r"); break;
        default: out += c; break;
        }
    }
    return out;
}

// Undoes escapeString and also accepts "\s" for a space. A lone backslash at the end of the value
// is kept as it is.
QString unescapeString(const QString &value)
{
    QString out;
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar n = value.at(++i);
        switch (n.unicode()) {
        case 's': out += QLatin1Char(' '); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        default: out += n; break; // "\\" and anything else
        }
    }
    return out;
}

// The keys of the "[Desktop Entry]" group of a key file.
QHash<QString, QString> readEntry(const QString &file)
{
    QHash<QString, QString> keys;
    // A FIFO among the entries would hold the GUI thread for good: only a
    // regular file is read.
    QFile f;
    if (!wexa_open_regular_file(&f, file, QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    bool inGroup = false;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Another group header ends the group, so an Exec key of a later group is not taken
            // for the entry's own.
            inGroup = line == GroupHeader;
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        // Skips comments, lines without "=" and lines with an empty key.
        if (!inGroup || line.startsWith(QLatin1Char('#')) || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        // The first of duplicate keys wins.
        if (!keys.contains(key))
            keys.insert(key, line.mid(eq + 1).trimmed());
    }
    return keys;
}

bool isTrue(const QString &value)
{
    return value == QLatin1String("true");
}

} // namespace

VoAutoStart::VoAutoStart(const QString &folder)
    : m_folder(folder)
{
}

QString VoAutoStart::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1String("/autostart");
}

// Maps every character outside ASCII letters, digits, ".", "_" and "-" to "_", so a name cannot
// carry a path separator: "My App" gives "My_App.desktop".
QString VoAutoStart::fileNameFor(const QString &appName, const QString &appPath)
{
    QString base = appName.isEmpty() ? QFileInfo(appPath).fileName() : appName;
    for (QChar &c : base) {
        const ushort u = c.unicode();
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.'
                           || u == '_' || u == '-';
        if (!plain)
            c = QLatin1Char('_');
    }
    // A leading dot would make the file hidden, and the folder scan lists no hidden files.
    if (base.startsWith(QLatin1Char('.')))
        base.replace(0, 1, QLatin1Char('_'));
    // Reached with no name and a path that ends in "/".
    if (base.isEmpty())
        base = QStringLiteral("application");
    // The cut leaves room for the suffix and a number within the usual 255-byte limit on file
    // names.
    return base.left(200) + QLatin1String(".desktop");
}

// The argument is quoted first and string-escaped last. For /opt/a$b the first step gives
// "/opt/a\$b" in quotes, the second doubles the backslash: "/opt/a\\$b".
QString VoAutoStart::execValue(const QString &path)
{
    QString arg;
    for (const QChar c : path) {
        switch (c.unicode()) {
        case '"': case '`': case '$': case '\\': arg += QLatin1Char('\\'); arg += c; break;
        case '%': arg += QLatin1String("%%"); break;
        default: arg += c; break;
        }
    }
    return escapeString(QLatin1Char('"') + arg + QLatin1Char('"'));
}

// Reverses execValue in the opposite order and drops any arguments: a quoted program ends at its
// closing quote, an unquoted one at the first space.
QString VoAutoStart::programOf(const QString &storedExec)
{
    const QString exec = unescapeString(storedExec).trimmed();
    QString program;
    if (exec.startsWith(QLatin1Char('"'))) {
        for (int i = 1; i < exec.size(); ++i) {
            const QChar c = exec.at(i);
            if (c == QLatin1Char('"'))
                break;
            if (c == QLatin1Char('\\') && i + 1 < exec.size())
                program += exec.at(++i);
            else
                program += c;
        }
    } else {
        program = exec.section(QLatin1Char(' '), 0, 0);
    }
    return program.replace(QLatin1String("%%"), QLatin1String("%"));
}

QList<VoAutoStart::Entry> VoAutoStart::entriesOf(const QString &appPath) const
{
    QList<Entry> entries;
    // An entry without an Exec key decodes to an empty program, which an empty path would match.
    if (appPath.isEmpty())
        return entries;
    const QFileInfoList files = QDir(m_folder).entryInfoList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name);
    for (const QFileInfo &file : files) {
        const QHash<QString, QString> keys = readEntry(file.filePath());
        // Plain string comparison: another spelling of the same path, such as one through a
        // symbolic link, does not match.
        if (programOf(keys.value(QStringLiteral("Exec"))) != appPath)
            continue;
        Entry e;
        e.file = file.filePath();
        // Both keys are optional; an entry with neither counts as enabled.
        e.enabled = !isTrue(keys.value(QStringLiteral("Hidden")))
                    && keys.value(QStringLiteral("X-GNOME-Autostart-enabled")) != QLatin1String("false");
        entries.append(e);
    }
    return entries;
}

bool VoAutoStart::isEnabled(const QString &appPath) const
{
    const QList<Entry> entries = entriesOf(appPath);
    for (const Entry &e : entries) {
        if (e.enabled)
            return true;
    }
    return false;
}

// Replaces the whole file, so keys of an earlier entry, "Hidden" among them, do not survive.
bool VoAutoStart::writeEntry(const QString &file, const QString &appName, const QString &appPath) const
{
    if (!QDir().mkpath(m_folder))
        return false;
    // The data goes to a temporary file that replaces the target only on commit, so a failed write
    // leaves an existing entry intact.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    const QString name = appName.isEmpty() ? QFileInfo(appPath).fileName() : appName;
    QTextStream text(&out);
    text.setCodec("UTF-8");
    text << GroupHeader << '\n'
         << "Type=Application\n"
         << "Name=" << escapeString(name) << '\n'
         << "Exec=" << execValue(appPath) << '\n'
         << "X-GNOME-Autostart-enabled=true\n";
    // The stream buffers its text; it must reach the file before the status is read and the file
    // committed.
    text.flush();
    return text.status() == QTextStream::Ok && out.commit();
}

// Turning off deletes all entries of the program and succeeds when there are none. Turning on
// changes nothing if one is already enabled.
bool VoAutoStart::setEnabled(const QString &appName, const QString &appPath, bool on)
{
    if (appPath.isEmpty())
        return false;
    const QList<Entry> entries = entriesOf(appPath);
    if (!on) {
        bool ok = true;
        // The removal stands before "&& ok" so that one failure does not keep the remaining
        // entries from being tried.
        for (const Entry &e : entries)
            ok = QFile::remove(e.file) && ok;
        return ok;
    }
    for (const Entry &e : entries) {
        if (e.enabled)
            return true;
    }
    // The application's disabled entry is its own to rewrite; a file of that
    // name that belongs to another program never is.
    if (!entries.isEmpty())
        return writeEntry(entries.first().file, appName, appPath);
    const QString fileName = fileNameFor(appName, appPath);
    QString file = QDir(m_folder).filePath(fileName);
    const QString stem = fileName.chopped(int(qstrlen(".desktop")));
    // Looks for a free name: "My_App.desktop", then "My_App-2.desktop", "My_App-3.desktop". The
    // stem holds no "%", so the second arg() can only fill the number.
    for (int n = 2; QFileInfo::exists(file); ++n)
        file = QDir(m_folder).filePath(QStringLiteral("%1-%2.desktop").arg(stem).arg(n));
    return writeEntry(file, appName, appPath);
}
