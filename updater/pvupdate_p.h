#ifndef PVUPDATE_P_H
#define PVUPDATE_P_H

#include "pvupdate.h"
#include "pvupdatelock.h"

#include <wexalog.h>

#include <QtCore/QLocale>
#include <QtCore/QThread>
#include <QtCore/QtGlobal>

class QWidget;

// Shared state of the updater. Its own QThread part runs nothing: run()
// returns at once. Owned by PvUpdate; lives on the GUI thread.
class PvUpdatePrivate : public QThread
{
public:
    PvUpdatePrivate();
    ~PvUpdatePrivate() override;

    static PvUpdatePrivate *get(PvUpdate *q) { return q->d_func(); }

    void init(PvUpdate *q);
    // Reads the group "application" of config.ini (read only) and sets the
    // runtime's globals and the default locale from it.
    void readConfig(const QString &path);
    void stopProcess(const QString &fileName);
    // Logging, translations and the runtime, then the dialog, which checks
    // or installs.
    void postStart();

    // Logging (pvupdatelog.cpp). openLog() opens the log file named by
    // logFile (default "pvupdate.log" in the runtime's "logs" folder).
    void openLog();
    static void messageHandler(QtMsgType type, const QMessageLogContext &context,
                               const QString &message);
    // The callback that routes the runtime's log lines into Qt's logging.
    static wexa_log_func runtimeLogFunc();
    // Installs the translation catalogues of the default locale.
    void installTranslations();
    bool installTranslation(const QLocale &locale, const QString &name, const QString &folder);
    void applyStyleSheets();

    PvUpdate *q = nullptr;
    QThread *workThread = nullptr;
    WEXAHttpClient *networkManager = nullptr;
    // The update dialog (PvUpdateDialog); it has a stopInstall() slot.
    QWidget *dialog = nullptr;
    // Held from the first use of the download folder to the end.
    PvUpdateLock downloadLock;
    QString logFile;
    QString locale;
    QString updateUrl;
    QString appVer;
    QString updatePublicKey;
    int installCode = 0;
    bool started = false;
    bool silent = false;
    bool autoRun = false;
    bool elevated = false;
    bool install = false;

protected:
    void run() override;
};

// Copy of config.ini's "log_verbose": above 0 every log line starts with a
// timestamp.
extern int g_logVerbose;


#endif // PVUPDATE_P_H
