#ifndef WEXAAPPLICATION_H
#define WEXAAPPLICATION_H

#include "wexaglobal.h"
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>

class WEXAApplicationPrivate;

// The application object of runtime programs. setUniqueKey() makes the
// program single-instance: the first instance listens on a user-private
// local socket; a later start hands its arguments to the first (runApp) and
// learns its process id.
class WEXA_EXPORT WEXAApplication : public QApplication
{
    Q_OBJECT
public:
    WEXAApplication(int &argc, char **argv);
    ~WEXAApplication() override;

    // Returns true when this process is the first instance for key. False
    // with isRunning() false when no lock could be made at all (a full or
    // read-only runtime folder): no instance is known, and a warning says
    // why.
    bool setUniqueKey(const QString &key);
    bool isRunning() const;
    qint64 runningPid() const;
    // Test hook.
    void emitRunApp(const QStringList &args) { Q_EMIT runApp(args); }

Q_SIGNALS:
    void runApp(const QStringList &args);

private:
    Q_DECLARE_PRIVATE(WEXAApplication)
    QScopedPointer<WEXAApplicationPrivate> d_ptr;
};

class WEXA_EXPORT WEXADialog : public QDialog
{
    Q_OBJECT
public:
    explicit WEXADialog(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~WEXADialog() override;
};

// Process-wide profile of application variables.
class WEXA_EXPORT WEXAProfileClient : public QObject
{
    Q_OBJECT
public:
    static WEXAProfileClient *instance();
    QVariantMap profile() const;
    void setProfile(const QVariantMap &profile);

Q_SIGNALS:
    void profileChanged();

private:
    WEXAProfileClient() = default;
    QVariantMap m_profile;
};

#endif // WEXAAPPLICATION_H
