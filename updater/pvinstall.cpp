#include "pvinstall.h"

#include <rctq7zarchive.h>
#include <wexautils.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kMarker[] = "palvo";

// The error of a failed step of the copy, the swap or the marker, with the
// system's reason when one is known ("No space left on device", "File too
// large").
QString copyFileError(const QString &reason = QString())
{
    const QString step = QCoreApplication::translate("PvUpdateDialog", "Copy file error");
    return reason.isEmpty() ? step : step + QLatin1String(": ") + reason;
}

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

// Anything at path, a dangling link included.
bool present(const QString &path)
{
    struct stat st;
    return ::lstat(nativePath(path).constData(), &st) == 0;
}

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Warns of a rename that failed, *reason the system's text.
void renameFailed(const QString &from, const QString &to, QString *reason)
{
    *reason = errnoText();
    qWarning() << "rename error:" << from << to << *reason;
}

// Runs sync (syncfs or fsync) on the folder at path. False with *reason,
// the system's text, when the data did not reach the disk: a write-back
// error of the file system (EIO, ENOSPC) shows here. A file system that
// offers no sync of a folder (EINVAL) has nothing more to do.
bool syncFolder(const QString &path, int (*sync)(int), QString *reason)
{
    const int fd = ::open(nativePath(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *reason = errnoText();
        return false;
    }
    const bool synced = sync(fd) == 0 || errno == EINVAL;
    if (!synced)
        *reason = errnoText();
    ::close(fd);
    return synced;
}

// True when a and b name the same thing on disk, by path or through links.
bool sameEntry(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

// A direct child of root, given as root's QDir::absoluteFilePath gives it.
bool isEntryOf(const QString &root, const QString &path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || QDir::cleanPath(path) != path)
        return false;
    const QFileInfo info(path);
    const QString name = info.fileName();
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && info.absolutePath() == root;
}

} // namespace

PvInstall::PvInstall(QObject *parent)
    : QObject(parent),
      WEXAObject("PvInstall"),
      m_archive(new RCTQ7zArchive(QString()))
{
    connect(m_archive, &RCTQ7zArchive::extractProgress, this, &PvInstall::onExtractProgress);
    connect(m_archive, &RCTQ7zArchive::extractFinished, this, &PvInstall::onExtractFinished);
}

PvInstall::~PvInstall()
{
    delete m_archive;
}

void PvInstall::setWorkThread(QThread *thread)
{
    // The archive has no parent, so it moves on its own.
    m_archive->moveToThread(thread);
    moveToThread(thread);
}

void PvInstall::startInstall(const QString &infile, const QString &outdir, const QString &tmpdir)
{
    QMetaObject::invokeMethod(this, "realInstall", Qt::QueuedConnection, Q_ARG(QString, infile),
                              Q_ARG(QString, outdir), Q_ARG(QString, tmpdir));
}

void PvInstall::stopInstall()
{
    m_archive->stopExtract();
}

QString PvInstall::lastError() const
{
    if (!m_error.isEmpty())
        return m_error;
    return m_archive->lastError();
}

QString PvInstall::parkedPath(const QString &tmpdir)
{
    return tmpdir + QLatin1String(".old");
}

QString PvInstall::lockPath(const QString &root)
{
    return root + QLatin1String("/.pvupdate.lock");
}

void PvInstall::realInstall(const QString &infile, const QString &outdir, const QString &tmpdir)
{
    if (m_started) {
        // The archive stays open on the first package: never install another
        // one with it, and leave the first run's staging alone.
        qWarning("install already started");
        Q_EMIT installFinished(false);
        return;
    }
    m_started = true;
    m_target = outdir;
    m_staging = tmpdir;
    m_running = QCoreApplication::applicationDirPath();
    if (!checkPaths() || !lockRoot())
        return;
    m_stagingChecked = true;
    QString reason;
    if (!recoverInterruptedSwap(&reason) || !prepareStaging()) {
        fail(copyFileError(reason));
        return;
    }

    qDebug() << "copy old version:" << m_running << m_staging;
    if (!ZUDCopyRecursively(m_running, m_staging, true, &reason)) {
        qWarning() << "copyRecursively error:" << m_running << m_staging << reason;
        fail(copyFileError(reason));
        return;
    }

    qDebug() << "extract file:" << infile << m_staging;
    m_archive->setFileName(infile);
    if (!m_archive->open(QString())) {
        qWarning() << "open archive error:" << m_archive->lastError();
        fail(m_archive->lastError());
        return;
    }
    // Queued to the archive's thread, which is this one: the extraction
    // starts once this slot has returned.
    m_archive->extractAsync(m_staging, true);
}

void PvInstall::onExtractProgress(int extracted, int total)
{
    Q_EMIT installProgress(extracted, total);
}

void PvInstall::onExtractFinished(bool result)
{
    if (!result) {
        // An extraction error or a stop; the archive holds the text, with
        // the system's reason where there is one.
        fail(m_archive->lastError());
        return;
    }
    QString reason;
    if (!ensureMarker(&reason)) {
        fail(copyFileError(reason));
        return;
    }
    // What the file system holds in memory goes to the disk before the new
    // version becomes visible, so that a power cut after the swap cannot
    // leave a version with empty files; a version that did not reach the
    // disk whole is never put in place.
    if (!syncFolder(m_staging, ::syncfs, &reason)) {
        qWarning() << "syncfs error:" << m_staging << reason;
        fail(reason);
        return;
    }
    qDebug() << "rename new version:" << m_staging << m_target;
    QString replaced;
    if (!swapIn(&replaced, &reason)) {
        fail(copyFileError(reason));
        return;
    }
    // The rename is durable only once the install root is on the disk, and
    // the version it replaced goes only then. The new version is in place
    // by now and stays: another rename to take it back would be no more
    // durable. The failure is reported all the same, and the older versions
    // are kept until an installation that ends well, the replaced one too
    // (under the staging or the parked name, which the next installation
    // clears before it starts): after a power cut the target's name may
    // still lead to it.
    const QString root = QFileInfo(m_target).absolutePath();
    if (!syncFolder(root, ::fsync, &reason)) {
        qWarning() << "fsync error:" << root << reason;
        if (!replaced.isEmpty()) {
            qWarning() << "replaced version kept:" << replaced;
            // After an exchange the staging name holds it: no longer ours.
            m_stagingChecked = false;
        }
        fail(reason);
        return;
    }
    if (!replaced.isEmpty() && !ZUDDeleteRecursively(replaced))
        qWarning() << "deleteRecursively error:" << replaced;
    removeOldVersions();
    m_lock.unlock();
    Q_EMIT installFinished(true);
}

// The target and the staging directory must be entries of the install root
// other than the running version: the staging directory is deleted before
// use, and the target replaced.
bool PvInstall::checkPaths()
{
    QDir root(m_running);
    if (!root.cdUp()) {
        qWarning() << "cdUp error:" << m_running;
        m_error = QCoreApplication::translate("PvUpdateDialog", "Invalid install directory");
        Q_EMIT installFinished(false);
        return false;
    }
    const QString rootPath = root.absolutePath();
    if (!isEntryOf(rootPath, m_target) || !isEntryOf(rootPath, m_staging) || m_target == m_staging
        || sameEntry(m_staging, m_running) || sameEntry(parkedPath(m_staging), m_running)) {
        qWarning() << "invalid install directory:" << m_target << m_staging;
        m_error = QCoreApplication::translate("PvUpdateDialog", "Invalid install directory");
        Q_EMIT installFinished(false);
        return false;
    }
    if (sameEntry(m_target, m_running)) {
        // Replacing the version that runs would leave nothing to fall back
        // on if the swap were cut short.
        qWarning() << "target is the running version:" << m_target;
        m_error = QCoreApplication::translate("PvUpdateDialog", "Cannot replace the running version");
        Q_EMIT installFinished(false);
        return false;
    }
    return true;
}

// Takes the install root's lock; another run that holds it, or a lock that
// cannot be taken, fails the installation before anything is written.
bool PvInstall::lockRoot()
{
    const QString path = lockPath(QFileInfo(m_target).absolutePath());
    QString reason;
    switch (m_lock.tryLock(path, &reason)) {
    case PvUpdateLock::Locked:
        return true;
    case PvUpdateLock::Busy:
        qWarning() << "install root locked by another run:" << path;
        m_error = QCoreApplication::translate("PvUpdateDialog", "Another update of this installation is running");
        break;
    case PvUpdateLock::Failed:
        qWarning() << "lock error:" << path << reason;
        m_error = QCoreApplication::translate("PvUpdateDialog", "Cannot lock the installation: %1").arg(reason);
        break;
    }
    Q_EMIT installFinished(false);
    return false;
}

// A run killed between the two renames of swapIn() left the old target
// parked: put it back when the target is missing, else drop it.
bool PvInstall::recoverInterruptedSwap(QString *reason)
{
    const QString parked = parkedPath(m_staging);
    if (!present(parked))
        return true;
    if (present(m_target)) {
        qDebug() << "delete parked version:" << parked;
        if (!ZUDDeleteRecursively(parked)) {
            qWarning() << "deleteRecursively error:" << parked;
            return false;
        }
        return true;
    }
    qDebug() << "restore parked version:" << parked << m_target;
    if (::rename(nativePath(parked).constData(), nativePath(m_target).constData()) != 0) {
        renameFailed(parked, m_target, reason);
        return false;
    }
    return true;
}

// The staging directory starts empty: files left by an earlier failed run
// must not reach the new version.
bool PvInstall::prepareStaging()
{
    if (!present(m_staging))
        return true;
    qDebug() << "delete old staging:" << m_staging;
    if (!ZUDDeleteRecursively(m_staging)) {
        qWarning() << "deleteRecursively error:" << m_staging;
        return false;
    }
    return true;
}

// Every version directory holds the marker, so that a later installation
// recognises it as an older version, even when the running version (and
// so the copy) had none.
bool PvInstall::ensureMarker(QString *reason)
{
    const QString marker = m_staging + QLatin1Char('/') + QLatin1String(kMarker);
    if (QFileInfo(marker).isFile())
        return true;
    if (present(marker)) {
        qWarning() << "marker is not a file:" << marker;
        *reason = QStringLiteral("not a regular file");
        return false;
    }
    QFile file(marker);
    if (!file.open(QIODevice::WriteOnly)) {
        *reason = file.errorString();
        qWarning() << "create marker error:" << marker << *reason;
        return false;
    }
    return true;
}

// Puts the staging directory in place of the target with one rename, so
// that the target name always holds either the old version or the new one.
// *replaced: where the version it replaced now is, for the caller to remove
// once the rename is on the disk; empty for none.
bool PvInstall::swapIn(QString *replaced, QString *reason)
{
    const QByteArray staging = nativePath(m_staging);
    const QByteArray target = nativePath(m_target);

    if (!present(m_target)) {
        if (::rename(staging.constData(), target.constData()) != 0) {
            renameFailed(m_staging, m_target, reason);
            return false;
        }
    } else if (::renameat2(AT_FDCWD, staging.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) == 0) {
        // The staging name now holds the replaced version. Should it not go
        // away, the next installation removes it before it copies.
        *replaced = m_staging;
    } else if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
        // No exchange on this file system: park the old target, rename the
        // new version in, and put the old one back when that fails.
        const QString parked = parkedPath(m_staging);
        if (present(parked) && !ZUDDeleteRecursively(parked)) {
            qWarning() << "deleteRecursively error:" << parked;
            return false;
        }
        if (::rename(target.constData(), nativePath(parked).constData()) != 0) {
            renameFailed(m_target, parked, reason);
            return false;
        }
        if (::rename(staging.constData(), target.constData()) != 0) {
            renameFailed(m_staging, m_target, reason);
            // The first failure's reason is the one reported.
            if (::rename(nativePath(parked).constData(), target.constData()) != 0)
                qWarning() << "rename error:" << parked << m_target << errnoText();
            return false;
        }
        *replaced = parked;
    } else {
        renameFailed(m_staging, m_target, reason);
        return false;
    }
    return true;
}

// Deletes the directories of the install root that hold the marker file,
// except the running version and the new one.
void PvInstall::removeOldVersions()
{
    QDir root(m_running);
    if (!root.cdUp())
        return;
    const QFileInfoList entries = root.entryInfoList(
        QDir::Dirs | QDir::Files | QDir::Drives | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo &entry : entries) {
        if (!entry.isDir())
            continue;
        const QString path = root.absoluteFilePath(entry.fileName());
        const QFileInfo marker(root.absoluteFilePath(entry.fileName() + QDir::separator() + QLatin1String(kMarker)));
        if (!marker.exists() || !marker.isFile())
            continue;
        if (sameEntry(path, m_target) || sameEntry(path, m_running))
            continue;
        qDebug() << "delete old version:" << path;
        if (!ZUDDeleteRecursively(path))
            qWarning() << "delete old version error:" << path;
    }
}

void PvInstall::fail(const QString &text)
{
    if (!text.isEmpty())
        m_error = text;
    if (m_stagingChecked && present(m_staging) && !ZUDDeleteRecursively(m_staging))
        qWarning() << "deleteRecursively error:" << m_staging;
    m_lock.unlock();
    Q_EMIT installFinished(false);
}
