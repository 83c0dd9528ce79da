// The update dialog: its display, the check, the update decision, the end
// of the install and the closing rules. The package steps are in
// pvupdatepackage.cpp. Everything here runs on the GUI thread.

#include "pvupdatedialog.h"

#include "pvdownload.h"
#include "pvinstall.h"
#include "pvupdate.h"
#include "pvupdatedescription.h"

#include <QtCore/QDebug>
#include <QtCore/QProcess>
#include <QtCore/QTimerEvent>
#include <QtCore/QUrl>
#include <QtGui/QCloseEvent>
#include <QtGui/QDesktopServices>
#include <QtGui/QPixmap>

#include <cstdio>

namespace {

// The program started after an accepted, successful install. None is
// configured on this platform: the application is started by its own
// launcher.
QString restartProgram()
{
    return QString();
}

} // namespace

PvUpdateDialog::PvUpdateDialog()
    : WEXADialog(nullptr, Qt::Dialog | Qt::WindowCloseButtonHint)
{
    setFixedSize(420, 280);
    setStyleSheet(QStringLiteral("QDialog {background-color: rgb(237,237,237)}"));
    ui.setupUi(this);
    // The maker's website, under the domain that config.ini may set: known
    // only at run time, so not in the form.
    const QString site = QStringLiteral("https://www.%1/").arg(QCoreApplication::organizationDomain());
    ui.homeLabel->setText(QStringLiteral("<a style=\"color:#0000c7\" href=\"%1\">%2</a>")
                              .arg(site.toHtmlEscaped(), QCoreApplication::translate("updateDialog", "Visit Website")));
    connect(ui.startButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui.cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui.homeLabel, &QLabel::linkActivated, this, &PvUpdateDialog::onLinkActivated);

    QFont font = ui.boldLabel->font();
    font.setBold(true);
    font.setWeight(75);
    ui.boldLabel->setFont(font);

    ui.iconLabel->setPixmap(QPixmap(QStringLiteral(":/pics/palvo.png"))
                            .scaledToWidth(100, Qt::FastTransformation));
    ui.warnIcon->setPixmap(QPixmap(QStringLiteral(":/pics/info.png")));
    ui.warnLabel->setText(tr("Will auto close Palvo"));
    ui.warnIcon->hide();
    ui.warnLabel->hide();
}

PvUpdateDialog::~PvUpdateDialog()
{
    delete m_downloadWorker;
    delete m_installWorker;
}

PvUpdate *PvUpdateDialog::app() const
{
    return qobject_cast<PvUpdate *>(QCoreApplication::instance());
}

void PvUpdateDialog::startCheck()
{
    m_state = 1;
    updateProgress(0, 100);
    ui.startButton->hide();
    ui.cancelButton->show();
    ui.textEdit->hide();
    ui.boldLabel->setText(tr("Welcome to use online update"));
    ui.titleLabel->setText(tr("Checking for new version and features....\n"
                              "This will take a few minutes, please wait."));
    const QString path = app()->downloadFilePath(QStringLiteral("profile"));
    if (path.isEmpty()) {
        setError(tr("can't access data path"));
        return;
    }
    QString error;
    if (!app()->lockDownloadFolder(&error)) {
        // A run with a window says why there, as after any failed step.
        if (!app()->silent())
            show();
        setError(error);
        return;
    }
    qDebug() << "check update:" << app()->updateUrl();
    if (!downloadFile(app()->updateUrl(), path, MaxUpdateInfoBytes))
        setError(tr("download file error"));
}

void PvUpdateDialog::stopInstall()
{
    if (m_installWorker)
        m_installWorker->stopInstall();
}

void PvUpdateDialog::updateProgress(qint64 current, qint64 total)
{
    QProgressBar *bar = ui.progressBar;
    if (bar->minimum() != 0 || bar->maximum() != total) {
        bar->setMinimum(0);
        bar->setMaximum(int(total));
    }
    const int maximum = bar->maximum();
    const int percent = maximum <= 0 ? 0 : int(current * 100 / maximum);
    switch (m_state) {
    case 3:
        ui.progressLabel->setText(tr("Installing, progress: %1%").arg(percent));
        break;
    case 2:
        ui.progressLabel->setText(tr("Downloading, progress: %1%").arg(percent));
        break;
    case 1:
        ui.progressLabel->setText(maximum == current ? tr("Check finished")
                                                     : tr("Checking update...."));
        break;
    default:
        break;
    }
    // The log follows the transfer and the install in steps of a tenth, so
    // that a run without a visible dialog can be followed there.
    if (m_state >= 2 && percent / 10 != m_loggedPercent / 10 && percent > m_loggedPercent) {
        m_loggedPercent = percent;
        qDebug() << (m_state == 3 ? "install progress:" : "download progress:") << percent
                 << "%" << current << "of" << total;
    }
    bar->setValue(int(current));
}

void PvUpdateDialog::setError(const QString &text)
{
    ui.warnIcon->hide();
    ui.warnLabel->hide();
    ui.progressLabel->setText(QStringLiteral("<font color='#990000'>%1</font>").arg(text));
    ui.cancelButton->hide();
    ui.startButton->setText(tr("OK"));
    ui.startButton->show();
    ui.startButton->setEnabled(true);
    m_errorShown = true;
    qWarning() << "setError:" << text;
    // Standard error says why for a launcher, whether or not a window says
    // it too.
    std::fprintf(stderr, "pvupdate: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    // A hidden updater (a silent run) ends on any error without showing
    // anything: nobody is there to close a window. A launcher tells the
    // failure by the exit code.
    if (!isVisible())
        QCoreApplication::exit(PvUpdate::FailedExitCode);
}

void PvUpdateDialog::setCheckFinished(bool hasUpdate)
{
    m_hasUpdate = hasUpdate;
    updateProgress(ui.progressBar->maximum(), ui.progressBar->maximum());
    if (!hasUpdate) {
        ui.boldLabel->setText(tr("Palvo is already lastest version!"));
        ui.titleLabel->hide();
        ui.startButton->setText(tr("OK"));
        ui.startButton->show();
        ui.cancelButton->hide();
        qDebug("check finished: no update");
        if (!isVisible())
            QCoreApplication::quit();
        return;
    }
    PvDescriptionDocument::show(ui.textEdit, m_updateInfo.ver, m_updateInfo.desc);
    ui.boldLabel->hide();
    ui.titleLabel->setText(tr("New version with the following features"));
    ui.textEdit->show();
    ui.warnIcon->show();
    ui.warnLabel->show();
    ui.startButton->setText(tr("Update"));
    ui.startButton->show();
    ui.cancelButton->show();
    qDebug() << "check finished: update to" << m_updateInfo.ver;
}

void PvUpdateDialog::setProcessing(bool processing)
{
    const bool visible = isVisible();
    m_processing = processing;
    ui.startButton->setEnabled(!processing);
    Qt::WindowFlags flags = windowFlags();
    if (processing)
        flags = (flags & ~Qt::WindowCloseButtonHint) | Qt::CustomizeWindowHint;
    else
        flags |= Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint;
    setWindowFlags(flags);
    // A change of window flags hides the window.
    setVisible(visible);
}

void PvUpdateDialog::done(int result)
{
    if (m_processing)
        return;
    if (m_hasUpdate && result == QDialog::Accepted && !m_errorShown && m_state == 1) {
        qDebug("update accepted");
        startDownload();
        return;
    }
    qDebug() << "update done:" << result;
    const QString program = restartProgram();
    if (result == QDialog::Accepted && m_installed && !program.isEmpty()) {
        if (QProcess::startDetached(program, QStringList()))
            qDebug() << "start program:" << program;
        else
            qWarning() << "start program error:" << program;
    }
    // A run that failed ends the program with FailedExitCode, whatever
    // closes the dialog that says why: no update was installed, or (the
    // new version's rename not made durable) it is in place without the
    // promise that it stays.
    QCoreApplication::exit(m_errorShown ? PvUpdate::FailedExitCode : 0);
    WEXADialog::done(result);
}

void PvUpdateDialog::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timerId || m_timerId == 0) {
        WEXADialog::timerEvent(event);
        return;
    }
    if (m_countdown > 0) {
        --m_countdown;
        ui.startButton->setText(tr("Start Palvo [%1]").arg(m_countdown));
        return;
    }
    killTimer(m_timerId);
    m_timerId = 0;
    done(QDialog::Accepted);
}

void PvUpdateDialog::closeEvent(QCloseEvent *event)
{
    WEXADialog::closeEvent(event);
}

void PvUpdateDialog::onInstallFinished(bool result)
{
    if (!result) {
        const QString error = m_installWorker ? m_installWorker->lastError() : QString();
        qWarning() << "install error:" << error;
        setError(tr("Install error: %1").arg(error));
    } else {
        m_installed = true;
        ui.progressLabel->setText(tr("Install finished"));
        qDebug("install success");
    }
    setProcessing(false);
    if (result) {
        m_countdown = 5;
        ui.startButton->setText(tr("Start Palvo [%1]").arg(m_countdown));
        m_timerId = startTimer(1000);
    }
}

void PvUpdateDialog::onInstallProgress(int step, int total)
{
    updateProgress(step, total);
}

void PvUpdateDialog::downloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    // The bar works in 32 bits.
    updateProgress(qint32(bytesReceived), qint32(bytesTotal));
}

void PvUpdateDialog::onLinkActivated(const QString &link)
{
    QDesktopServices::openUrl(QUrl(link, QUrl::TolerantMode));
}

bool PvUpdateDialog::loadUpdateInfo()
{
    return readUpdateInfo(app()->downloadFilePath(QStringLiteral("profile")), &m_updateInfo);
}

void PvUpdateDialog::downloadFinished(int code, const QString &error)
{
    if (!m_downloadWorker)
        return;
    // A failing worker reports twice; it is heard once.
    disconnect(m_downloadWorker, nullptr, this, nullptr);
    m_downloadWorker->deleteLater();
    m_downloadWorker = nullptr;

    if (code != 0) {
        setError(tr("Download error: %1").arg(error));
        return;
    }
    if (m_state == 2) {
        qDebug("package downloaded");
        startInstall();
        return;
    }
    if (!loadUpdateInfo()) {
        setError(tr("Load update info error"));
        return;
    }
    decideUpdate();
}

void PvUpdateDialog::decideUpdate()
{
    PvUpdate *pv = app();
    const UpdateDecision decision = ::decideUpdate(m_updateInfo, pv->appVer(), pv->silent(),
                                                   pv->autoRun(), pv->installCode());
    if (decision == UpdateDecision::NoUpdate) {
        setCheckFinished(false);
        return;
    }
    setCheckFinished(true);
    if (decision == UpdateDecision::Ask) {
        if (!isVisible())
            show();
        return;
    }
    startDownload();
}
