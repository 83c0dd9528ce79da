// The start-up reference: a bare QApplication with a QJSEngine that runs one
// script file and ends when the script calls wexa.exit(code), as wexa-host
// does. scripts/bench-startup.sh runs it in turns with wexa-host running the
// same script with libvogui loaded.
#include <QtCore/QFile>
#include <QtQml/QJSEngine>
#include <QtWidgets/QApplication>

#include <cstdio>

class ExitObject : public QObject
{
    Q_OBJECT
public:
    // Queued, as the host's: the script may call it before the loop runs.
    Q_INVOKABLE void exit(int code)
    {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [code] { QCoreApplication::exit(code); },
                                  Qt::QueuedConnection);
    }
};

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: bench_startup_ref SCRIPT\n");
        return 2;
    }
    QApplication app(argc, argv);
    QFile file(QFile::decodeName(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    QJSEngine engine;
    engine.globalObject().setProperty(QStringLiteral("wexa"), engine.newQObject(new ExitObject));
    const QJSValue result = engine.evaluate(QString::fromUtf8(file.readAll()), file.fileName());
    if (result.isError()) {
        fprintf(stderr, "%s\n", qPrintable(result.toString()));
        return 1;
    }
    return app.exec();
}

#include "bench_startup_ref.moc"
