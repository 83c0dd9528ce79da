#ifndef PVUPDATE_H
#define PVUPDATE_H

#include <wexaapplication.h>
#include <wexaobject.h>

#include <QtCore/QScopedPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>

class WEXAHttpClient;
class QThread;
class PvUpdatePrivate;

// The updater's application object: command-line options, config.ini
// values, the rollout code, the download folder, the work thread and the
// network manager, and the order in which they are torn down.
// Owned by main() on the GUI thread; every operation is called there.
class PvUpdate : public WEXAApplication, public WEXAObject
{
    Q_OBJECT
public:
    // The exit code of a run that failed: the update document or the
    // package could not be fetched, read or verified, or the installation
    // failed (see main.cpp for the others).
    static constexpr int FailedExitCode = 2;

    PvUpdate(int &argc, char **argv);
    ~PvUpdate() override;

    void setSilent(bool silent);
    bool silent() const;
    void setAutoRun(bool autoRun);
    bool autoRun() const;
    void setElevated(bool elevated);
    bool elevated() const;
    void setInstall(bool install);
    void setAppVer(const QString &ver);
    QString appVer() const;
    void setUpdateUrl(const QString &url);
    QString updateUrl() const;
    void setLogFile(const QString &name);
    // config.ini's "update_public_key": Base64 Ed25519 key that packages
    // must be signed with; empty when none is configured.
    QString updatePublicKey() const;

    // Marks the update as started and queues postStart() to the first pass
    // of the event loop.
    void startUpdate();

    // This run's rollout code, 1 to 100, drawn on the first call.
    int installCode();
    // Absolute path of name inside the download folder (the folder itself
    // when name is empty); empty when the folder cannot be made.
    QString downloadFilePath(const QString &name) const;
    // Takes the download folder for the rest of the run. The folder is the
    // user's, and so shared by the user's runs that do not meet as one
    // instance (each with a runtime folder of its own): one at a time
    // writes it (its document, its packages, the purge of older ones).
    // False with *error, the text that says why, when another run holds it
    // or it cannot be taken. The lock (the file "update.lock" beside the
    // folder, see PvUpdateLock) goes with the program, however it ends.
    bool lockDownloadFolder(QString *error);
    // The work thread, started on the first call.
    QThread *workThread();
    // The program's HTTP client (GUI thread), made on the first call;
    // libcurl is loaded with its first transfer.
    WEXAHttpClient *networkManager();
    // Processes of the main application are not stopped on this platform.
    void stopProcess(const QString &fileName);

private Q_SLOTS:
    void postStart();
    void onRunApp(const QStringList &args);

private:
    Q_DECLARE_PRIVATE(PvUpdate)
    QScopedPointer<PvUpdatePrivate> d_ptr;
};

// The resources folder of the application bundle; empty without a bundle.
QString getMacResourcePath();

#endif // PVUPDATE_H
