// The package steps of the update dialog: choice of the incremental or the
// full package, reuse or download, verification and hand-off to the install
// worker. All on the GUI thread; the install itself runs on the work thread.

#include "pvupdatedialog.h"

#include "pvdownload.h"
#include "pvinstall.h"
#include "pvupdate.h"

#include <wexautils.h>

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>

namespace {

QString fileMd5(const QString &path)
{
    // The digest is text up to its first zero byte; unreadable gives "".
    const QByteArray digest = hbFileMd5(path);
    return QString::fromLatin1(digest.constData());
}

} // namespace

bool PvUpdateDialog::getPacketInfo(PackageChoice *choice)
{
    return choosePackage(m_updateInfo, app()->appVer(), choice);
}

// Compares the digests as plain text, so a difference in letter case alone is a mismatch. An empty
// digest on either side fails: an unreadable file and a document without an MD5 would otherwise
// compare equal. The SHA-256 and signature checks run only after this one passes.
bool PvUpdateDialog::verifyPackage(const QString &path, const PackageChoice &choice)
{
    // A digest left by startDownload for a reused package is taken as it is, which saves hashing
    // the file twice. Whoever puts another file at the path must clear m_packageMd5 first, or the
    // new file is judged by the old digest.
    if (m_packageMd5.isEmpty())
        m_packageMd5 = fileMd5(path);
    if (m_packageMd5.isEmpty() || choice.md5.isEmpty() || m_packageMd5 != choice.md5) {
        qWarning() << "package md5 mismatch:" << path << m_packageMd5 << choice.md5;
        return false;
    }
    return verifyPackageExtras(path, choice, app()->updatePublicKey());
}

// Ends in one of three ways: an error, a direct call of startInstall when a local file passes
// every check, or a started download whose outcome arrives through downloadFinished.
void PvUpdateDialog::startDownload()
{
    // State 2 lasts through the choice and download of the package; startInstall sets 3 once it
    // holds the download folder.
    m_state = 2;
    m_loggedPercent = -1;
    ui.startButton->setEnabled(false);
    updateProgress(0, 100);
    ui.titleLabel->setText(tr("Update version with the following features"));

    PackageChoice choice;
    if (!getPacketInfo(&choice)) {
        setError(tr("get package error"));
        return;
    }
    const QString path = app()->downloadFilePath(choice.fileName);
    qDebug() << "package:" << (choice.incremental ? "incremental" : "full") << choice.url;
    if (QFileInfo::exists(path)) {
        m_packageMd5 = fileMd5(path);
        if (!m_packageMd5.isEmpty() && m_packageMd5 == choice.md5
            && verifyPackageExtras(path, choice, app()->updatePublicKey())) {
            qDebug() << "reuse local package:" << path;
            startInstall();
            return;
        }
        // The rejected file's digest must not outlive it, since verifyPackage would use it for the
        // package downloaded next.
        m_packageMd5.clear();
    }
    // Also removes the file just rejected, which stands at the very path the download is given.
    purgeDownloadFolder();
    if (!downloadFile(choice.url, path))
        setError(tr("download file error"));
}

void PvUpdateDialog::purgeDownloadFolder()
{
    const QString folder = app()->downloadFilePath(QString());
    // An empty path must stop here: QDir takes it as the current directory, whose files would then
    // be deleted.
    if (folder.isEmpty())
        return;
    const QFileInfoList entries = QDir(folder).entryInfoList(
            QDir::AllEntries | QDir::Drives | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
            QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        // isFile() follows links, so a link to a file needs its own test to be left alone. The
        // name "profile" is kept here, and packageFileName refuses it for a package, so the two
        // never collide.
        if (!entry.isFile() || entry.isSymLink() || entry.fileName() == QLatin1String("profile"))
            continue;
        const QString path = entry.absoluteFilePath();
        qDebug() << "delete old package:" << path;
        // On Windows a read-only file cannot be removed until it is made writable.
        QFile::setPermissions(path, QFileDevice::WriteOwner);
        if (!QFile::remove(path))
            qWarning() << "delete old package error:" << path;
    }
}

// One download at a time: a worker still set refuses the call. The signals are connected before
// the start, so that even an early result reaches the dialog.
bool PvUpdateDialog::downloadFile(const QString &url, const QString &path, qint64 maxBytes)
{
    if (m_downloadWorker) {
        qWarning("pending download!!!");
        return false;
    }
    qDebug() << "download file:" << url << path;
    m_downloadWorker = new PvDownload;
    connect(m_downloadWorker, &PvDownload::downloadProgress, this, &PvUpdateDialog::downloadProgress);
    connect(m_downloadWorker, &PvDownload::downloadFinished, this, &PvUpdateDialog::downloadFinished);
    return m_downloadWorker->startDownload(app()->networkManager(), url, path, maxBytes);
}

void PvUpdateDialog::startInstall()
{
    // A null version means no document is loaded yet, as in an install-only run; after
    // startDownload it is normally set and loading is skipped.
    if (m_updateInfo.ver.isNull()) {
        if (!loadUpdateInfo()) {
            setError(tr("Load update info error"));
            return;
        }
        setCheckFinished(true);
        ui.titleLabel->setText(tr("Update version with the following features"));
    }
    // From here on the installation is seen, but in a silent run: that one
    // shows no window, ends at once on a failure and after the countdown
    // on success.
    if (!isVisible() && !app()->silent())
        show();
    // An install-only run starts here; after a download the folder is held.
    QString error;
    if (!app()->lockDownloadFolder(&error)) {
        setError(error);
        return;
    }

    m_state = 3;
    m_loggedPercent = -1;
    updateProgress(0, 100);
    ui.warnIcon->hide();
    ui.warnLabel->hide();
    ui.cancelButton->hide();
    ui.startButton->setText(tr("Start Palvo"));

    PackageChoice choice;
    // Chosen again from the loaded document, because an install-only run never passed through
    // startDownload.
    if (!getPacketInfo(&choice)) {
        setError(tr("get package error"));
        return;
    }
    const QString path = app()->downloadFilePath(choice.fileName);
    if (!QFileInfo::exists(path)) {
        qWarning() << "local packet does not exists:" << path;
        setError(tr("get package error"));
        return;
    }
    if (!verifyPackage(path, choice)) {
        setError(tr("invalid package signature"));
        return;
    }
    qDebug() << "package verified:" << path;

    const QString running = QCoreApplication::applicationDirPath();
    QDir root(running);
    if (!root.cdUp()) {
        qWarning() << "cdUp error:" << running;
        setError(tr("system error"));
        return;
    }
    // The new version goes beside the running one: from /opt/app/1.0 with ver "2.0", target is
    // /opt/app/2.0 and staging /opt/app/tmp_2.0.
    const QString target = root.absoluteFilePath(m_updateInfo.ver);
    const QString staging = root.absoluteFilePath(QStringLiteral("tmp_") + m_updateInfo.ver);
    const bool writable = QFileInfo(root.absolutePath()).isWritable();

    // A disk image is handed to the desktop to open and the updater quits, so the folder's write
    // permission is not required on this path.
    if (QFileInfo(path).suffix().toLower() == QLatin1String("dmg")) {
        qDebug() << "run installer:" << path;
        if (QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
            QCoreApplication::quit();
        } else {
            qWarning() << "run install error:" << path;
            setError(tr("Install error: No permission"));
        }
        return;
    }
    if (!writable) {
        qWarning("has no writable permission, try to run as admin");
        setError(tr("Install error: No permission"));
        return;
    }

    for (const char *name : {"pvlaunch.exe", "palvo.exe", "pvcefprocess.exe"})
        app()->stopProcess(QLatin1String(name));
    qDebug() << "start install:" << path << target;
    m_installWorker = new PvInstall;
    connect(m_installWorker, &PvInstall::installProgress, this, &PvUpdateDialog::onInstallProgress);
    connect(m_installWorker, &PvInstall::installFinished, this, &PvUpdateDialog::onInstallFinished);
    // The thread and both connections are set before startInstall, so the work starts with its
    // receivers in place.
    m_installWorker->setWorkThread(app()->workThread());
    m_installWorker->startInstall(path, target, staging);
    setProcessing(true);
}
