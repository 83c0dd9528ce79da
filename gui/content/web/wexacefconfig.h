#ifndef WEXACEFCONFIG_H
#define WEXACEFCONFIG_H

#include "voguiglobal.h"

#include <QtCore/QList>
#include <QtCore/QString>

// The web-engine configuration a host may call before it shows web pages.
// The engine of this library (Qt WebEngine) needs none of it: every
// operation does nothing, and initialize() answers -1 (no engine process
// was started by it). Class-level; any thread.
class VOGUI_EXPORT WEXACefConfig
{
public:
    struct WebConfig
    {
        int logSeverity = 99;
        int remoteDebuggingPort = 0;
        int persistSessionCookies = 0;
        QString cachePath;
        QString userDataPath;
        QString logFile;
        QString locale;
        QString acceptLanguages;
        QString userAgent;
        QString resourcesPath;
        QString localesPath;
        QString browserSubprocessPath;
        QString appName;
    };

    static void addCefSwitch(const QString &name, const QString &value);
    static void initWebConfig(WebConfig *config, const QString &appName);
    static int initialize(const WebConfig &config, int argc, char **argv);
    static int initialize(int argc, char **argv);
    static void finalize();
    static void setGlobalAppSchemes(const QList<QString> &schemes, bool secure);
    static void setGlobalDevTools(bool enable);
};

#endif // WEXACEFCONFIG_H
