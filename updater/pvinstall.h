#ifndef PVINSTALL_H
#define PVINSTALL_H

#include "pvupdatelock.h"

#include <wexaobject.h>

#include <QtCore/QObject>
#include <QtCore/QString>

class QThread;
class RCTQ7zArchive;

// Installs a verified package as a new version directory beside the running
// one. The running version directory (the executable's folder) is copied to
// the staging directory, the package is extracted over the copy, and the
// result replaces the target version directory in one rename. Afterwards
// the older version directories (those holding the marker file "palvo") are
// deleted, except the running one and the new one.
//
// The new version is on the disk (syncfs of the staging directory's file
// system) before the rename makes it visible, and the rename is made
// durable after (fsync of the install root). A sync that fails fails the
// installation with the system's reason (lastError()).
//
// Every failure, a stop included, removes the staging directory and leaves
// the running version and any existing target version whole; but for the
// failure of the install root's fsync, which comes after the new version
// has taken the target's place: it stays there, and the older versions are
// kept, the one it replaced too (as the staging directory, or parked as
// staging + ".old"). A run that was killed half-way leaves nothing that
// the next run does not clean up first: the staging directory is emptied
// before the copy, and a swap that was cut short (the old target parked)
// is completed or undone.
//
// One installation at a time writes an install root: each one holds the
// root's lock (lockPath(), see PvUpdateLock) from before it touches the
// staging directory until it has finished, and one that finds the lock
// held by another process fails at once ("Another update of this
// installation is running") without touching anything. The lock of a run
// that was killed goes with it.
//
// Thread: created on the GUI thread, then moved with setWorkThread() to the
// updater's work thread, where the installation and both slots run.
// startInstall(), stopInstall() and lastError() are called from the GUI
// thread. One worker serves one installation.
class PvInstall : public QObject, public WEXAObject
{
    Q_OBJECT
public:
    explicit PvInstall(QObject *parent = nullptr);
    ~PvInstall() override;

    // Moves the archive object and the worker to thread; called once,
    // before startInstall().
    void setWorkThread(QThread *thread);
    // Queues the installation of infile into outdir, assembled in tmpdir;
    // returns at once. outdir and tmpdir are directories directly under the
    // install root (the running version directory's parent).
    void startInstall(const QString &infile, const QString &outdir, const QString &tmpdir);
    // Ends the extraction before its next item; the installation fails.
    void stopInstall();
    // Why the installation failed; read after installFinished(false).
    QString lastError() const;

    // The name under which an existing target waits while the new version
    // takes its place, on file systems that cannot swap two directories in
    // one step.
    static QString parkedPath(const QString &tmpdir);
    // The lock file of the install root root.
    static QString lockPath(const QString &root);

Q_SIGNALS:
    void installProgress(int extracted, int total);
    // Emitted once for each installation that ran.
    void installFinished(bool result);

private Q_SLOTS:
    void realInstall(const QString &infile, const QString &outdir, const QString &tmpdir);
    void onExtractProgress(int extracted, int total);
    void onExtractFinished(bool result);

private:
    bool checkPaths();
    bool lockRoot();
    // Each of these gives the system's reason of a failure in *reason where
    // one is known.
    bool recoverInterruptedSwap(QString *reason);
    bool prepareStaging();
    bool ensureMarker(QString *reason);
    bool swapIn(QString *replaced, QString *reason);
    void removeOldVersions();
    // Removes the staging directory, records text (when given) and reports
    // the failure.
    void fail(const QString &text);

    RCTQ7zArchive *m_archive;
    // Held from the paths' check to the end of the installation.
    PvUpdateLock m_lock;
    bool m_started = false;
    // Set once the paths have been checked and the lock taken: only then
    // is the staging directory ours to remove; cleared when it holds a
    // replaced version that is kept.
    bool m_stagingChecked = false;
    QString m_running;
    QString m_target;
    QString m_staging;
    // Written on the work thread before installFinished is emitted; read on
    // the GUI thread after it has arrived.
    QString m_error;
};

#endif // PVINSTALL_H
