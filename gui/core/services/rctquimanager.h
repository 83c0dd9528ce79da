#ifndef RCTQUIMANAGER_H
#define RCTQUIMANAGER_H

#include "voguiglobal.h"
#include <wexamodule.h>

#include <QtCore/QScopedPointer>

class RCTQUIManagerPrivate;

// The UI services module: attributes, focus and the cursor position,
// tooltips and the balloon tip, the file, font and colour dialogs, opening
// URLs and files, revealing files, start at login, keeping the display awake,
// system and locale information. Sends no events.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread, where all its methods run.
//
// Dialogs live on the heap for the length of their call and are held through
// guarded pointers: a script may remove the parent window, and with it the
// dialog, while the dialog runs its nested event loop; the call then answers
// as a cancel.
class RCTQUIManager : public EventEmitter
{
    Q_OBJECT
public:
    RCTQUIManager();
    ~RCTQUIManager() override;

    void setBridge(WEXABridge *bridge) override;
    // The base's constants plus "SYS_LOCALE", the system locale map.
    QVariant getConstants() override;
    void invalidate() override;
    QStringList supportedEvents() override;

    Q_INVOKABLE WEXA_METHOD_UI void enableDebug();
    Q_INVOKABLE WEXA_METHOD_UI void setAttribute(const QVariant &reactTag, const QVariant &attr, const QVariant &on);
    Q_INVOKABLE WEXA_METHOD_UI void setAppAttribute(const QVariant &attr, const QVariant &on);
    // Answers [view x, view y, desktop x, desktop y].
    Q_INVOKABLE WEXA_METHOD_UI void cursorPos(const QVariant &reactTag, const QVariant &callback);
    Q_INVOKABLE WEXA_METHOD_UI void setFocus(const QVariant &reactTag);
    Q_INVOKABLE WEXA_METHOD_UI void clearFocus(const QVariant &reactTag);
    Q_INVOKABLE WEXA_METHOD_UI void showToolTip(const QVariant &reactTag, const QVariant &x, const QVariant &y,
                                                const QVariant &text);
    Q_INVOKABLE WEXA_METHOD_UI void hideToolTip();
    // args: {"timeout", "icon", "title", "msg"}.
    Q_INVOKABLE WEXA_METHOD_UI void showBalloonTip(const QVariant &reactTag, const QVariant &x, const QVariant &y,
                                                   const QVariant &args);
    Q_INVOKABLE WEXA_METHOD_UI void hideBalloonTip();

    // Dialogs; option: {"parent", "title", "dir", "filter", "options", ...}.
    // Answer [{"file"}] or [{"files"}], empty after a cancel.
    Q_INVOKABLE WEXA_METHOD_UI void getOpenFileName(const QVariant &option, const QVariant &callback);
    Q_INVOKABLE WEXA_METHOD_UI void getSaveFileName(const QVariant &option, const QVariant &callback);
    Q_INVOKABLE WEXA_METHOD_UI void getExistingDirectory(const QVariant &option, const QVariant &callback);
    Q_INVOKABLE WEXA_METHOD_UI void getOpenFileNames(const QVariant &option, const QVariant &callback);
    // Answers [{"code", "font"}]; "font" only when a font was chosen.
    Q_INVOKABLE WEXA_METHOD_UI void chooseFont(const QVariant &option, const QVariant &callback);
    // Answers [{"code", "color"}].
    Q_INVOKABLE WEXA_METHOD_UI void chooseColor(const QVariant &option, const QVariant &callback);

    // Web and mail addresses only; local files go through openFile.
    Q_INVOKABLE WEXA_METHOD_UI void openUrl(const QVariant &url, const QVariant &callback);
    Q_INVOKABLE WEXA_METHOD_UI void openFile(const QVariant &filePath, const QVariant &callback);
    // False when the file does not exist or nothing could show it.
    Q_INVOKABLE WEXA_METHOD_UI void showInGraphicalShell(const QVariant &filePath, const QVariant &callback);
    Q_INVOKABLE WEXA_METHOD_UI void isAutoRunWithSystem(const QVariant &appName, const QVariant &appPath,
                                                        const QVariant &callback);
    Q_INVOKABLE WEXA_METHOD_UI void setAutoRunWithSystem(const QVariant &appName, const QVariant &appPath,
                                                         const QVariant &autoRun, const QVariant &callback);
    // flags: 1 os, 2 network, 4 processor, 8 memory, 16 display, 32 disk,
    // 64 opengl.
    Q_INVOKABLE WEXA_METHOD_UI void systemInfo(const QVariant &flags, const QVariant &callback);
    Q_INVOKABLE WEXA_METHOD_UI void setKeepScreenOn(const QVariant &keepOn, const QVariant &callback);
    Q_INVOKABLE WEXA_METHOD_UI void systemLocale(const QVariant &callback);
    Q_INVOKABLE WEXA_METHOD_UI void setDefaultLocale(const QVariant &name);

    // The locale map of a locale name ("de_DE"): "name", "language",
    // "languageCode", "country" and, when the name has a "_", "countryCode".
    static QVariantMap localeInfo(const QLocale &locale);
    static QVariantMap systemLocaleInfo();

private:
    void answer(const QVariant &callback, const QVariantList &values);

    Q_DECLARE_PRIVATE(RCTQUIManager)
    QScopedPointer<RCTQUIManagerPrivate> d_ptr;
    friend class RCTQUIManagerPrivate;
};

#endif // RCTQUIMANAGER_H
