#ifndef PVUPDATEDIALOG_H
#define PVUPDATEDIALOG_H

#include "pvupdateinfo.h"
#include "ui_pvupdatedialog.h"

#include <wexaapplication.h>

class PvDownload;
class PvInstall;
class PvUpdate;

// The updater's only window and the owner of the update flow: it fetches
// the update-info document, decides, offers the update, downloads and
// verifies the package, has the install worker install it, reports every
// step, counts down after a successful install and ends the program.
// Created by the application object's start-up on the GUI thread, where
// every operation and slot runs; the download worker lives there too, the
// install worker on the application's work thread.
class PvUpdateDialog : public WEXADialog
{
    Q_OBJECT
public:
    PvUpdateDialog();
    ~PvUpdateDialog() override;

    void startCheck();
    void startInstall();

    // Display operations of the flow.
    void updateProgress(qint64 current, qint64 total);
    void setError(const QString &text);
    void setCheckFinished(bool hasUpdate);
    void setProcessing(bool processing);

    // The loaded document; ver is null until one has been loaded.
    const UpdateInfo &updateInfo() const { return m_updateInfo; }

public Q_SLOTS:
    // Asks a running installation to stop; called by the application
    // object's teardown before the work thread ends.
    void stopInstall();

protected:
    void timerEvent(QTimerEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void done(int result) override;

private Q_SLOTS:
    void onLinkActivated(const QString &link);
    void onInstallProgress(int step, int total);
    void onInstallFinished(bool result);
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void downloadFinished(int code, const QString &error);

private:
    bool loadUpdateInfo();
    void decideUpdate();
    bool getPacketInfo(PackageChoice *choice);
    void startDownload();
    // maxBytes: the largest body taken, -1 for any (see PvDownload).
    bool downloadFile(const QString &url, const QString &path, qint64 maxBytes = -1);
    // The package's MD5 digest (cached in m_packageMd5) and the further
    // checks of the document and config.ini.
    bool verifyPackage(const QString &path, const PackageChoice &choice);
    void purgeDownloadFolder();
    PvUpdate *app() const;

    Ui_updateDialog ui;
    PvDownload *m_downloadWorker = nullptr;
    PvInstall *m_installWorker = nullptr;
    UpdateInfo m_updateInfo;
    QString m_packageMd5;
    int m_state = 1; // 1 check, 2 download, 3 install
    int m_timerId = 0;
    int m_countdown = 0;
    int m_loggedPercent = -1;
    bool m_processing = false;
    bool m_hasUpdate = false;
    bool m_installed = false;
    // Set by every failure of the run (setError()).
    bool m_errorShown = false;
};

#endif // PVUPDATEDIALOG_H
