#ifndef RNSETTINGS_H
#define RNSETTINGS_H

#include "vomodglobal.h"

#include "services/rnsettingsfile.h"

#include <wexamodule.h>

#include <QtCore/QSet>

#include <memory>
#include <vector>

QT_FORWARD_DECLARE_CLASS(QSettings)

// Settings files for the scripts: read a set of keys with defaults, write a
// set of keys and flush the file, through QSettings in our own INI format
// (rnsettingsini.h), which the script names by number (QSettings::Format: 0
// or 1; no other number names a format). What a write meets at the file's
// name is judged before QSettings sees it (rnsettingsfile.h). Every call
// opens its own QSettings object and drops it before it returns; the
// module keeps one more for each of the last files it used, so that
// QSettings keeps what it read of them (the INI format notes which files
// read as malformed, QSettings keeps a copy of each file it read, both for
// the process).
//
// Created by wexa_load_module on the GUI thread and owned by the runtime;
// both methods run on the script thread, in the order of the calls: a write
// costs in proportion to its keys (a script may pass tens of thousands),
// both may wait a moment for the file's lock (a read holds it while
// QSettings reads the file: RNSettingsFile::takeLock()), and the GUI thread
// does neither.
class RNSettings : public WEXAModule
{
    Q_OBJECT
public:
    RNSettings();
    ~RNSettings() override;

    QVariant getConstants() override;

    // Answers [the map of vars with each key's stored value, or its default].
    Q_INVOKABLE WEXA_METHOD_JS void read(const QVariant &fileName, const QVariant &format, const QVariant &group,
                                         const QVariant &vars, const QVariant &callback);
    // Answers [true] when the file was written whole, [false] on a sync
    // error (the old file then as it was), with a warning that gives the
    // status and, for an access error, the system's reason.
    Q_INVOKABLE WEXA_METHOD_JS void write(const QVariant &fileName, const QVariant &format, const QVariant &group,
                                          const QVariant &vars, const QVariant &callback);

private:
    // A QSettings object of a file used last, and the file's stamp as
    // QSettings noted it last (as it read it under the file's lock, or put
    // it in place), if known.
    struct Kept
    {
        std::unique_ptr<QSettings> settings;
        RNSettingsFile::Stamp stamp;
    };
    void keep(const QSettings &settings);
    Kept *kept(const QString &absoluteName);
    bool mustLock(const QString &absoluteName);

    // Script thread: a QSettings object for each of the last files used,
    // the latest last.
    std::vector<Kept> m_kept;
    // Script thread: the files (absolute names) whose last write failed.
    // QSettings keeps what the write took back as changes still to store,
    // and the next QSettings object made of the file stores them as it is
    // made, taking the file's lock itself: a call must not hold it then.
    QSet<QString> m_unsynced;
};

#endif // RNSETTINGS_H
