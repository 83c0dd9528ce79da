#ifndef WEXAHOSTOPTIONS_H
#define WEXAHOSTOPTIONS_H

#include <QtCore/QStringList>

// The command line of wexa-host:
//   wexa-host [--modules DIR] [--load NAME]... [--debug] [--timeout SECONDS] [--grab FOLDER]
//             SCRIPT.js [ARG]...
//   wexa-host [--modules DIR] [--load NAME]... --reference
// Everything after SCRIPT.js belongs to the script. Used on the GUI thread
// at start-up.
struct WEXAHostOptions
{
    QString modulesDir;      // empty: the default folders
    QStringList libraries;   // names or paths; empty: vogui and vomod
    bool debug = false;
    bool help = false;
    bool reference = false;  // print the module reference instead of running a script
    double timeout = 0;      // seconds; 0: none
    QString grabDir;         // where visible windows are saved at the end; empty: none
    QString script;
    QStringList scriptArgs;

    // args[0] is the program. Returns false with *error on a bad command line.
    bool parse(const QStringList &args, QString *error);

    // The folders searched for module libraries: --modules, else the
    // program's folder and the build's library folder.
    QStringList moduleDirs(const QString &programDir) const;
    // The file of a library given by name ("vomod" is libvomod.so in one of
    // dirs) or by path (containing "/" or ending in ".so"); empty with
    // *error when there is none.
    static QString findLibrary(const QString &nameOrPath, const QStringList &dirs, QString *error);
    // The name a library goes by in messages: "vomod" for "vomod" and for
    // ".../libvomod.so".
    static QString libraryName(const QString &nameOrPath);

    static QString usage();
};

#endif // WEXAHOSTOPTIONS_H
