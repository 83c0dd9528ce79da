/*
 * Starts the updater, holds what a run shares and takes it down again. The constructor reads
 * config.ini and sets the application's names. startUpdate() then queues the rest of the start-up,
 * which brings up logging, translations and the runtime before it creates the dialog that checks
 * or installs. The work thread, the HTTP client, the rollout code and the download folder's lock
 * are made or taken on first request and kept in the private object. None of this state is
 * guarded, so it relies on being used from the GUI thread alone.
 */
#include "pvupdate_p.h"

#include "pvupdatedialog.h"

#include <wexahttp.h>
#include <wexautils.h>

#include <QtCore/QDateTime>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QTextCodec>
#include <QtWidgets/QWidget>

// Q_INIT_RESOURCE declares a function at the place where it is used, so it must stand in a
// function outside any namespace.
static void initResources()
{
    Q_INIT_RESOURCE(pvupdate);
}

static void cleanupResources()
{
    Q_CLEANUP_RESOURCE(pvupdate);
}

// The maker's web domain, under which Qt files the program's settings;
// config.ini's "organization_domain" overrides it.
static const char kOrganizationDomain[] = "vantrel.com";

PvUpdatePrivate::PvUpdatePrivate() = default;

// A QThread must not be destroyed while it runs, hence the wait, which is short because run() is
// empty. The runtime is finalized here because ~PvUpdate() destroys this object last, after the
// dialog, the work thread and the HTTP client.
PvUpdatePrivate::~PvUpdatePrivate()
{
    wait();
    cleanupResources();
    wexa_finalize();
}

void PvUpdatePrivate::run() {}

void PvUpdatePrivate::init(PvUpdate *app)
{
    q = app;
    initResources();
    start(QThread::InheritPriority);

    QCoreApplication::setOrganizationName(QStringLiteral("vantrel"));
    // The built-in domain is set first; readConfig() below sets it again, with the configured one
    // if there is one.
    QCoreApplication::setOrganizationDomain(QLatin1String(kOrganizationDomain));
    QCoreApplication::setApplicationName(QStringLiteral("vantrel"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0.0"));

    readConfig(QCoreApplication::applicationDirPath() + QLatin1String("/config.ini"));

    QObject::connect(q, &WEXAApplication::runApp, q, &PvUpdate::onRunApp);
    // Closing the dialog, or having none visible in a silent run, must not end the event loop; the
    // program has to quit explicitly.
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

// A missing file or key gives the default named in each call. A number that cannot be parsed
// becomes 0 instead: "log_level=abc" yields 0, not 2, and postStart() then opens no log file.
void PvUpdatePrivate::readConfig(const QString &path)
{
    QSettings config(path, QSettings::IniFormat);
    config.beginGroup(QStringLiteral("application"));
    locale = config.value(QStringLiteral("locale"), QStringLiteral("zh_CN")).toString();
    // A locale key that is present but empty keeps the system's locale as the default.
    if (!locale.isEmpty())
        QLocale::setDefault(QLocale(locale));
    wexa_enable_debug = config.value(QStringLiteral("debug"), 0).toInt();
    wexa_log_level = config.value(QStringLiteral("log_level"), 2).toInt();
    wexa_log_webrtc = config.value(QStringLiteral("log_webrtc"), 1).toInt();
    g_logVerbose = config.value(QStringLiteral("log_verbose"), 1).toInt();
    updatePublicKey = config.value(QStringLiteral("update_public_key")).toString().trimmed();
    const QString domain = config.value(QStringLiteral("organization_domain")).toString();
    QCoreApplication::setOrganizationDomain(domain.isEmpty() ? QLatin1String(kOrganizationDomain) : domain);
    config.endGroup();
}

void PvUpdatePrivate::stopProcess(const QString &fileName)
{
    Q_UNUSED(fileName);
}

void PvUpdatePrivate::postStart()
{
    if (wexa_enable_debug != 0)
        wexa_enable_dev_tool = 1;
    if (wexa_log_level > 0)
        openLog();
    // Installed even when no log file was opened, so Qt's messages pass through the handler at
    // every log level.
    qInstallMessageHandler(&PvUpdatePrivate::messageHandler);
    QCoreApplication::addLibraryPath(QCoreApplication::applicationDirPath()
                                     + QLatin1String("/plugins"));
    // Makes Qt's conversions to and from local 8-bit text use UTF-8, whatever the system's locale
    // says.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    // Has to come after readConfig() has set the default locale and before the dialog is built, so
    // that its texts are looked up in the installed catalogues.
    installTranslations();
    // Set before wexa_initialize() so that the callback is already in place while the runtime
    // starts.
    wexa_setlogfunc(runtimeLogFunc());
    ZUDSetArguments(QCoreApplication::arguments());
    ZUDSetClientUniqueId(QString());
    ZUDSetAppVersion(QCoreApplication::applicationVersion());
    wexa_initialize(QCoreApplication::applicationDirPath().toUtf8().constData());

    qDebug() << "pvupdate start:" << QCoreApplication::arguments();
    PvUpdateDialog *updateDialog = new PvUpdateDialog;
    // Stored before the check or installation begins, because onRunApp() and the destructor reach
    // the dialog through this pointer.
    dialog = updateDialog;
    if (!install) {
        updateDialog->startCheck();
        if (!silent)
            updateDialog->show();
    } else {
        // The install step decides whether the dialog is shown.
        updateDialog->startInstall();
    }
}

PvUpdate::PvUpdate(int &argc, char **argv)
    : WEXAApplication(argc, argv),
      WEXAObject("WEXAObject"),
      d_ptr(new PvUpdatePrivate)
{
    Q_D(PvUpdate);
    d->init(this);
    d->applyStyleSheets();
}

// The order matters: the dialog is told to stop, the work thread is ended, and only then are the
// dialog and the HTTP client deleted. The private object goes last, since d is used up to that
// point.
PvUpdate::~PvUpdate()
{
    Q_D(PvUpdate);
    if (d->dialog)
        QMetaObject::invokeMethod(d->dialog, "stopInstall", Qt::DirectConnection);
    if (d->workThread) {
        // quit() takes effect only once the slot now running on the thread returns, so wait()
        // lasts as long as that slot; this is why the stop is requested first.
        d->workThread->quit();
        d->workThread->wait();
        delete d->workThread;
        d->workThread = nullptr;
    }
    delete d->dialog;
    d->dialog = nullptr;
    delete d->networkManager;
    d->networkManager = nullptr;
    d_ptr.reset();
}

void PvUpdate::setSilent(bool silent) { d_func()->silent = silent; }
bool PvUpdate::silent() const { return d_func()->silent; }
void PvUpdate::setAutoRun(bool autoRun) { d_func()->autoRun = autoRun; }
bool PvUpdate::autoRun() const { return d_func()->autoRun; }
void PvUpdate::setElevated(bool elevated) { d_func()->elevated = elevated; }
bool PvUpdate::elevated() const { return d_func()->elevated; }
void PvUpdate::setInstall(bool install) { d_func()->install = install; }
void PvUpdate::setAppVer(const QString &ver) { d_func()->appVer = ver; }
QString PvUpdate::appVer() const { return d_func()->appVer; }
void PvUpdate::setUpdateUrl(const QString &url) { d_func()->updateUrl = url; }
QString PvUpdate::updateUrl() const { return d_func()->updateUrl; }
void PvUpdate::setLogFile(const QString &name) { d_func()->logFile = name; }
QString PvUpdate::updatePublicKey() const { return d_func()->updatePublicKey; }

// Queued, so postStart() runs only once the event loop does. It is found by name and must
// therefore remain a slot.
void PvUpdate::startUpdate()
{
    d_func()->started = true;
    QMetaObject::invokeMethod(this, "postStart", Qt::QueuedConnection);
}

void PvUpdate::postStart()
{
    d_func()->postStart();
}

int PvUpdate::installCode()
{
    Q_D(PvUpdate);
    if (d->installCode != 0)
        return d->installCode;
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
    qsrand(uint(QTime(0, 0).secsTo(QTime::currentTime())));
    // The remainder is 0 to 99, so the code is 1 to 100 (250 gives 51) and never 0, which marks a
    // code not yet drawn.
    d->installCode = qrand() % 100 + 1;
QT_WARNING_POP
    return d->installCode;
}

// The data location is derived from the organization and application names, so init() must have
// set them before the first call. mkpath() also succeeds for a folder that already exists, which
// makes repeated calls harmless.
QString PvUpdate::downloadFilePath(const QString &name) const
{
    QDir dir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
    if (!dir.mkpath(QStringLiteral("."))) {
        qWarning("can not make data directory");
        return QString();
    }
    if (!dir.mkpath(QStringLiteral("update"))) {
        qWarning("can not make update directory");
        return QString();
    }
    if (!dir.cd(QStringLiteral("update"))) {
        qWarning("can not cd to update directory");
        return QString();
    }
    if (name.isEmpty())
        return dir.absolutePath();
    return dir.absoluteFilePath(name);
}

bool PvUpdate::lockDownloadFolder(QString *error)
{
    Q_D(PvUpdate);
    // A repeated call in the same run succeeds without locking again and leaves *error untouched.
    if (d->downloadLock.isLocked())
        return true;
    const QString folder = downloadFilePath(QString());
    if (folder.isEmpty()) {
        *error = QCoreApplication::translate("PvUpdateDialog", "can't access data path");
        return false;
    }
    // The folder's path has no trailing slash, so ".../update" becomes ".../update.lock", a file
    // next to the folder and not in it.
    const QString path = folder + QLatin1String(".lock");
    QString reason;
    switch (d->downloadLock.tryLock(path, &reason)) {
    case PvUpdateLock::Locked:
        return true;
    case PvUpdateLock::Busy:
        qWarning() << "download folder locked by another run:" << path;
        *error = QCoreApplication::translate("PvUpdateDialog", "Another update is using the download folder");
        return false;
    case PvUpdateLock::Failed:
        qWarning() << "lock error:" << path << reason;
        *error = QCoreApplication::translate("PvUpdateDialog", "Cannot lock the download folder: %1").arg(reason);
        return false;
    }
    // Reached only for a result that no case names; *error is not set then.
    return false;
}

QThread *PvUpdate::workThread()
{
    Q_D(PvUpdate);
    if (!d->workThread) {
        // Created without a parent: the destructor stops and deletes it. QThread's default run()
        // provides the event loop that queued slots of objects moved there need.
        d->workThread = new QThread;
        d->workThread->start(QThread::InheritPriority);
    }
    return d->workThread;
}

WEXAHttpClient *PvUpdate::networkManager()
{
    Q_D(PvUpdate);
    if (!d->networkManager)
        d->networkManager = new WEXAHttpClient;
    return d->networkManager;
}

void PvUpdate::stopProcess(const QString &fileName)
{
    d_func()->stopProcess(fileName);
}

void PvUpdate::onRunApp(const QStringList &args)
{
    Q_D(PvUpdate);
    // Later starts are answered once the update has started and its dialog
    // exists; the start-up code brings the dialog forward from here.
    if (!d->started || !d->dialog)
        return;
    qDebug() << "later start:" << args;
    QWidget *dialog = d->dialog;
    // The runtime hands over the later start's whole arguments, so the
    // option arrives as "--silent".
    if (args.contains(QStringLiteral("silent")) || args.contains(QStringLiteral("--silent"))) {
        // A silent later start leaves a hidden silent dialog hidden.
        if (d->silent && !dialog->isVisible())
            return;
    } else {
        // A later start without the option ends silent mode for the rest of this run, not just for
        // this one display.
        d->silent = false;
    }
    // show() would leave a minimized window minimized.
    if (dialog->isMinimized())
        dialog->showNormal();
    else
        dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

QString getMacResourcePath()
{
    // Only a macOS application bundle has a resources folder.
    return QString();
}
