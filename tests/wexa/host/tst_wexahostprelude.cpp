// The host's own script in its build-time compiled form: run as evaluate()
// runs the script's text (the same factory, errors naming the same file and
// lines), and the engine that prepare() made ready is the one take() hands
// over.
#include "wexahostprelude.h"
#include "wexascripthost_p.h"

#include <QtCore/QFile>
#include <QtTest/QtTest>

class tst_WEXAHostPrelude : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void compiledAsTheText();
    void preparedEngineTaken();
};

namespace {

// The factory's error when called without the host's functions: where the
// script first uses them.
QString factoryError(QJSValue factory, QJSEngine *engine)
{
    const QJSValue error = factory.call({QJSValue(), engine->globalObject(), QJSValue()});
    return error.toString() + QLatin1Char('|') + error.property(QStringLiteral("stack")).toString();
}

} // namespace

void tst_WEXAHostPrelude::compiledAsTheText()
{
    QJSEngine compiledEngine;
    QJSValue compiled;
    QVERIFY(WEXAHostPrelude::runCompiled(&compiledEngine, &compiled));
    QVERIFY(compiled.isCallable());

    QJSEngine textEngine;
    QFile text(QStringLiteral(":/wexahost/wexahost.js"));
    QVERIFY(text.open(QIODevice::ReadOnly));
    const QJSValue evaluated =
        textEngine.evaluate(QString::fromUtf8(text.readAll()), QStringLiteral(":/wexahost/wexahost.js"), 1);
    QVERIFY(evaluated.isCallable());

    const QString fromText = factoryError(evaluated, &textEngine);
    QVERIFY2(fromText.contains(QLatin1String("@qrc:/wexahost/wexahost.js:")), qPrintable(fromText));
    QCOMPARE(factoryError(compiled, &compiledEngine), fromText);
}

void tst_WEXAHostPrelude::preparedEngineTaken()
{
    WEXAHostPrelude::prepare();
    WEXAHostEngine *first = nullptr;
    QJSValue factory;
    QVERIFY(WEXAHostPrelude::take(&first, &factory));
    QVERIFY(first);
    QVERIFY(factory.isCallable());
    // Nothing prepared: a new engine, made now.
    WEXAHostEngine *second = nullptr;
    QJSValue again;
    QVERIFY(WEXAHostPrelude::take(&second, &again));
    QVERIFY(second && second != first);
    QVERIFY(again.isCallable());
    factory = QJSValue();
    again = QJSValue();
    delete first;
    delete second;
    // A prepared engine nobody takes is let go.
    WEXAHostPrelude::prepare();
    WEXAHostPrelude::discard();
}

QTEST_MAIN(tst_WEXAHostPrelude)
#include "tst_wexahostprelude.moc"
