// The settings reference: plain QSettings (Qt's INI format) behind the two
// calls a script makes, read and write, with a QJSEngine running the same
// script file as wexa-host (tests/bench/settings/settings.js). Each call
// opens its own QSettings and drops it, as a module that keeps no state
// does; a write answers whether its sync ended without an error.
#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtQml/QJSEngine>

#include <cstdio>

class Host : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList args MEMBER m_args CONSTANT)
public:
    explicit Host(const QStringList &args) : m_args(args) {}
    Q_INVOKABLE void exit(int code)
    {
        // QCoreApplication::exit does nothing until the event loop runs, and the script's top
        // level runs before app.exec(). Posted to the application object, the call waits for the
        // loop and then ends it with this code.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [code] { QCoreApplication::exit(code); },
                                  Qt::QueuedConnection);
    }

private:
    QStringList m_args;
};

class Settings : public QObject
{
    Q_OBJECT
public:
    explicit Settings(QJSEngine *engine) : m_engine(engine) {}

    Q_INVOKABLE void read(const QString &file, int format, const QString &group, const QVariantMap &vars,
                          QJSValue callback)
    {
        // The caller's map gives both the keys to look up and their defaults: with {"a": 1}, a
        // stored "a" replaces the 1 and a missing one leaves it.
        QVariantMap values = vars;
        {
            // The inner scope closes the settings object before the answer is queued.
            QSettings settings(file, QSettings::Format(format));
            settings.beginGroup(group);
            for (auto it = values.begin(); it != values.end(); ++it)
                it.value() = settings.value(it.key(), it.value());
        }
        answer(callback, m_engine->toScriptValue(values));
    }

    Q_INVOKABLE void write(const QString &file, int format, const QString &group, const QVariantMap &vars,
                           QJSValue callback)
    {
        QSettings settings(file, QSettings::Format(format));
        settings.beginGroup(group);
        for (auto it = vars.cbegin(); it != vars.cend(); ++it)
            settings.setValue(it.key(), it.value());
        settings.endGroup();
        // Writes the values out now, not in the destructor, so that status() below already covers
        // the file access.
        settings.sync();
        answer(callback, QJSValue(settings.status() == QSettings::NoError));
    }

private:
    // Queued, as the host's answers come.
    void answer(QJSValue callback, const QJSValue &value)
    {
        // The lambda holds its own copies of the callback and the value, since both arguments are
        // gone by the time the loop runs it.
        QMetaObject::invokeMethod(this, [callback, value]() mutable { callback.call({value}); },
                                  Qt::QueuedConnection);
    }

    QJSEngine *m_engine;
};

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: bench_settings_ref SCRIPT [ARG]...\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    // Script console output arrives here as Qt log messages. Each line goes to standard output and
    // is flushed, so a reader on a pipe gets it at once.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) {
        printf("%s\n", qPrintable(message));
        fflush(stdout);
    });
    QFile file(QFile::decodeName(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    QJSEngine engine;
    engine.installExtensions(QJSEngine::ConsoleExtension);
    // mid(2) drops the program and the script path: "bench_settings_ref s.js a b" leaves args as
    // [a, b].
    engine.globalObject().setProperty(QStringLiteral("wexa"),
                                      engine.newQObject(new Host(app.arguments().mid(2))));
    QJSValue modules = engine.newObject();
    modules.setProperty(QStringLiteral("RNSettings"), engine.newQObject(new Settings(&engine)));
    engine.globalObject().setProperty(QStringLiteral("NativeModules"), modules);
    // Runs only the top level of the script; the answers it asked for are delivered once
    // app.exec() starts.
    const QJSValue result = engine.evaluate(QString::fromUtf8(file.readAll()), file.fileName());
    if (result.isError()) {
        fprintf(stderr, "%s\n", qPrintable(result.toString()));
        return 1;
    }
    return app.exec();
}

#include "bench_settings_ref.moc"
