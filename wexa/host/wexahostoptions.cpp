/*
 * Turns the command line into settings, and library names into files to load. parse() walks the
 * arguments once, filling the object's fields as it goes, and stops at the first error, with the
 * fields set before it left as they are. It clears nothing first, so it needs a fresh object: a
 * script already set would send every argument to scriptArgs. moduleDirs() then gives the folders,
 * in order of preference, that findLibrary() can search for a bare name. Both parse() and
 * findLibrary() write through error unchecked when they fail, so it must not be null.
 */
#include "wexahostoptions.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <cmath>

bool WEXAHostOptions::parse(const QStringList &args, QString *error)
{
    // Takes the value from "--load=x" or from the argument after "--load", moving i onto it so
    // that the loop does not read it again. That next argument is taken whatever it looks like:
    // "--modules --debug" makes "--debug" the folder. "--load=" gives an empty value and still
    // succeeds, so callers that need text check for it.
    auto valueOf = [&](int &i, const QString &option, QString *value) {
        const QString arg = args.at(i);
        if (arg.startsWith(option + QLatin1Char('='))) {
            *value = arg.mid(option.size() + 1);
            return true;
        }
        if (i + 1 >= args.size()) {
            *error = QStringLiteral("%1 needs a value").arg(option);
            return false;
        }
        *value = args.at(++i);
        return true;
    };
    // The name must be whole or followed by an equals sign: "--loader" is no "--load" and ends as
    // an unknown option.
    auto isOption = [](const QString &arg, const char *name) {
        return arg == QLatin1String(name) || arg.startsWith(QLatin1String(name) + QLatin1Char('='));
    };

    for (int i = 1; i < args.size(); ++i) {
        const QString arg = args.at(i);
        // Once the script is known, the rest is the script's own, even "--debug" or "--help".
        if (!script.isEmpty()) {
            scriptArgs.append(arg);
            continue;
        }
        QString value;
        // Lets a script's name begin with a dash. As the last argument it names nothing, and the
        // check after the loop reports the missing script.
        if (arg == QLatin1String("--")) {
            if (i + 1 < args.size())
                script = args.at(++i);
            continue;
        }
        if (isOption(arg, "--modules")) {
            if (!valueOf(i, QStringLiteral("--modules"), &value))
                return false;
            modulesDir = value;
        } else if (isOption(arg, "--load")) {
            if (!valueOf(i, QStringLiteral("--load"), &value))
                return false;
            if (value.isEmpty()) {
                *error = QStringLiteral("--load needs a library name");
                return false;
            }
            // A repeated name is dropped and the first keeps its place. The texts are compared as
            // given, so a name and a path to the same library both stay.
            if (!libraries.contains(value))
                libraries.append(value);
        } else if (isOption(arg, "--timeout")) {
            if (!valueOf(i, QStringLiteral("--timeout"), &value))
                return false;
            bool ok = false;
            timeout = value.toDouble(&ok);
            if (!ok || !std::isfinite(timeout) || timeout <= 0 || timeout > 86400.0 * 24) {
                *error = QStringLiteral("--timeout needs a number of seconds, not \"%1\"").arg(value);
                return false;
            }
        } else if (isOption(arg, "--grab")) {
            if (!valueOf(i, QStringLiteral("--grab"), &value))
                return false;
            if (value.isEmpty()) {
                *error = QStringLiteral("--grab needs a folder");
                return false;
            }
            grabDir = value;
        } else if (arg == QLatin1String("--debug")) {
            debug = true;
        } else if (arg == QLatin1String("--reference")) {
            reference = true;
        } else if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            help = true;
            // Returns before the checks below, so help needs no script; the caller has to look at
            // help before it uses script.
            return true;
        } else if (arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
            *error = QStringLiteral("unknown option %1").arg(arg);
            return false;
        } else {
            // A lone dash comes here too, as a script name.
            script = arg;
        }
    }
    if (reference && !script.isEmpty()) {
        *error = QStringLiteral("--reference runs no script");
        return false;
    }
    if (script.isEmpty() && !reference) {
        *error = QStringLiteral("no script given");
        return false;
    }
    return true;
}

QStringList WEXAHostOptions::moduleDirs(const QString &programDir) const
{
    // A folder given by the user stands alone, with no fall back to the default ones.
    if (!modulesDir.isEmpty())
        return QStringList{modulesDir};
    // For "/opt/w/bin" these are "/opt/w/bin" and "/opt/w/lib".
    QStringList dirs{QDir::cleanPath(programDir), QDir::cleanPath(programDir + QStringLiteral("/../lib"))};
#ifdef WEXA_HOST_LIB_DIR
    const QString built = QDir::cleanPath(QStringLiteral(WEXA_HOST_LIB_DIR));
    // Both sides went through cleanPath(), so the same folder written differently is not listed
    // twice.
    if (!dirs.contains(built))
        dirs.append(built);
#endif
    return dirs;
}

QString WEXAHostOptions::findLibrary(const QString &nameOrPath, const QStringList &dirs, QString *error)
{
    // A slash or a ".so" ending makes it a path, taken relative to the current folder without a
    // look at dirs: "vogui.so" is a file here, "vogui" is searched for as "libvogui.so".
    if (nameOrPath.contains(QLatin1Char('/')) || nameOrPath.endsWith(QLatin1String(".so"))) {
        if (QFileInfo(nameOrPath).isFile())
            return QFileInfo(nameOrPath).absoluteFilePath();
        *error = QStringLiteral("no library file %1").arg(nameOrPath);
        return QString();
    }
    const QString file = QStringLiteral("lib%1.so").arg(nameOrPath);
    for (const QString &dir : dirs) {
        const QFileInfo candidate(QDir(dir).filePath(file));
        if (candidate.isFile())
            return candidate.absoluteFilePath();
    }
    *error = QStringLiteral("%1 is not in %2").arg(file, dirs.join(QStringLiteral(", ")));
    return QString();
}

QString WEXAHostOptions::libraryName(const QString &nameOrPath)
{
    // "/x/libvogui.so" becomes "libvogui.so", then "libvogui", then "vogui"; a bare "vogui" comes
    // out unchanged.
    QString name = QFileInfo(nameOrPath).fileName();
    if (name.endsWith(QLatin1String(".so")))
        name.chop(3);
    // The size check keeps a name that is just "lib" from becoming empty.
    if (name.startsWith(QLatin1String("lib")) && name.size() > 3)
        name.remove(0, 3);
    return name;
}

QString WEXAHostOptions::usage()
{
    return QStringLiteral(
        "usage: wexa-host [--modules DIR] [--load NAME]... [--debug] [--timeout SECONDS] [--grab FOLDER]\n"
        "                 SCRIPT.js [ARG]...\n"
        "       wexa-host [--modules DIR] [--load NAME]... --reference\n"
        "  --modules DIR      folder of the module libraries (default: the program's folder,\n"
        "                     then the build's library folder)\n"
        "  --load NAME        load only this library: a name (vogui, vomod: libNAME.so in the\n"
        "                     module folder) or a path; repeatable (default: vogui and vomod)\n"
        "  --debug            set the runtime's debug switch before the libraries load\n"
        "  --timeout SECONDS  end the run with exit code 124 when the script has not ended it\n"
        "  --grab FOLDER      before the run ends, save every visible window there as\n"
        "                     WINDOWID.png (its native window id)\n"
        "  --reference        print the reference of the loaded libraries' modules and views\n"
        "                     (Markdown) and exit\n"
        "Exit code (of the script's end, the time-out and a signal, the first holds):\n"
        "  N    the code given to wexa.exit(N) (the system keeps its low 8 bits); 0 also when\n"
        "       a module quits the application\n"
        "  1    an uncaught script error or an unhandled promise rejection (wexa.exit(N) with\n"
        "       an N that is no whole number, nor a text of one, throws such an error); also\n"
        "       when the host cannot start a run: the system refused its threads (ulimit -u),\n"
        "       or the stack or descriptor limit is too low for a run (ulimit -s, ulimit -n)\n"
        "  2    a bad command line, a --grab folder that cannot be made, a script that cannot\n"
        "       be read or a library that cannot be loaded\n"
        "  124  the time-out\n"
        "  125  a run whose script gave 0 but whose end the host had to force\n"
        "  129  SIGHUP (the terminal closed), 130 SIGINT, 143 SIGTERM, 152 SIGXCPU (the CPU\n"
        "       time limit): 128 plus the signal's number\n");
}
