#include "wexascripthost_p.h"
#include "wexascripttimers.h"
#include "wexascriptvalues.h"

#include <wexalog.h>
#include <wexamodule.h>
#include <wexaview.h>

#include <QtQml/QJSEngine>

#include <cstdio>

WEXAHostApi::WEXAHostApi(WEXAScriptHostPrivate *host, QObject *parent)
    : QObject(parent)
    , d(host)
{
}

QJSValue WEXAHostApi::fail(int errorType, const QString &message)
{
    d->engine->throwError(QJSValue::ErrorType(errorType), message);
    return QJSValue();
}

const WEXAHostModule *WEXAHostApi::moduleAt(int index) const
{
    return index >= 0 && index < d->modules.size() ? &d->modules.at(index) : nullptr;
}

QJSValue WEXAHostApi::modules() const
{
    QJSValue list = d->engine->newArray(quint32(d->modules.size()));
    for (int i = 0; i < d->modules.size(); ++i) {
        const WEXAHostModule &m = d->modules.at(i);
        QStringList names;
        for (const WEXAMethodInfo &info : m.methods) {
            const QString name = QString::fromLatin1(info.name);
            if (!names.contains(name))
                names.append(name);
        }
        QJSValue entry = d->engine->newObject();
        entry.setProperty(QStringLiteral("name"), m.name);
        entry.setProperty(QStringLiteral("constants"), d->values->toScript(m.constants));
        entry.setProperty(QStringLiteral("methods"), d->values->toScript(QVariant(names)));
        list.setProperty(quint32(i), entry);
    }
    return list;
}

QJSValue WEXAHostApi::args() const { return d->values->toScript(QVariant(d->scriptArgs)); }

QString WEXAHostApi::scriptDir() const { return d->scriptDir; }

QJSValue WEXAHostApi::invoke(int moduleIndex, const QString &method, const QJSValue &args, int argc)
{
    const WEXAHostModule *m = moduleAt(moduleIndex);
    if (!m || !m->module)
        return fail(QJSValue::ReferenceError, QStringLiteral("no native module %1").arg(moduleIndex));
    // Only an error names the method.
    const auto where = [m, &method] { return m->name + QLatin1Char('.') + method; };
    QJSValueList values;
    for (int i = 0; i < argc; ++i)
        values.append(args.property(quint32(i)));
    int trailing = 0;
    while (trailing < argc && values.at(argc - 1 - trailing).isCallable())
        ++trailing;

    // Overloads differ in their number of arguments; a promise method's
    // resolver and rejecter are not the script's to give.
    const QByteArray name = method.toLatin1();
    const WEXAMethodInfo *info = nullptr;
    QStringList counts;
    for (const WEXAMethodInfo &candidate : m->methods) {
        if (candidate.name != name)
            continue;
        const int expected =
            candidate.parameterCount - (candidate.kind == WEXAMethodKind::Promise ? 2 : 0);
        if (expected == argc) {
            info = &candidate;
            break;
        }
        counts.append(QString::number(expected));
    }
    if (!info) {
        return fail(QJSValue::TypeError, QStringLiteral("%1: takes %2 arguments, got %3")
                                             .arg(where(), counts.join(QStringLiteral(" or ")))
                                             .arg(argc));
    }

    const int callbackCount = info->kind == WEXAMethodKind::Method ? trailing : 0;
    QVariantList list;
    for (int i = 0; i < argc - callbackCount; ++i) {
        if (values.at(i).isCallable()) {
            return fail(QJSValue::TypeError,
                        QStringLiteral("%1: argument %2 is a function; only the trailing arguments of a "
                                       "callback method may be functions")
                            .arg(where())
                            .arg(i + 1));
        }
        QVariant value;
        QString error;
        if (!d->values->fromScript(values.at(i), &value, &error))
            return fail(QJSValue::TypeError, QStringLiteral("%1: argument %2: %3").arg(where()).arg(i + 1).arg(error));
        list.append(value);
    }

    QJSValue result;
    QJSValueList functions = values.mid(argc - callbackCount);
    if (info->kind == WEXAMethodKind::Promise) {
        const QJSValue deferred = d->dispatch.property(QStringLiteral("deferred")).call();
        functions = QJSValueList{deferred.property(QStringLiteral("resolve")),
                                 deferred.property(QStringLiteral("reject"))};
        result = deferred.property(QStringLiteral("promise"));
    }
    const QVariantList ids = d->bridge->allocateCallbacks(functions.size());
    d->addCallbacks(ids, functions);
    QVariant answer;
    QString error;
    if (!d->bridge->invokeMethod(m->module, *info, list + ids, &answer, &error)) {
        d->removeCallbacks(ids);
        return fail(QJSValue::GenericError, QStringLiteral("%1: %2").arg(where(), error));
    }
    if (info->kind == WEXAMethodKind::Sync)
        return d->values->toScript(answer);
    return result;
}

void WEXAHostApi::addListener(int module, const QString &eventName)
{
    const WEXAHostModule *m = moduleAt(module);
    EventEmitter *emitter = m ? m->emitter : nullptr;
    if (emitter) // modules live on the GUI thread
        QMetaObject::invokeMethod(emitter, [emitter, eventName] { emitter->addListener(eventName); },
                                  Qt::QueuedConnection);
}

void WEXAHostApi::removeListeners(int module, int count)
{
    const WEXAHostModule *m = moduleAt(module);
    EventEmitter *emitter = m ? m->emitter : nullptr;
    if (emitter && count > 0)
        QMetaObject::invokeMethod(emitter, [emitter, count] { emitter->removeListeners(count); },
                                  Qt::QueuedConnection);
}

// ---- views: queued to the GUI thread in the order the script calls them ----

int WEXAHostApi::allocateTag()
{
    UIManager *ui = d->bridge->uiManager();
    return ui ? ui->allocateTag() : 0;
}

bool WEXAHostApi::propsFromScript(const char *what, int tag, const QJSValue &props, QVariantMap *out)
{
    QString error;
    if (d->values->mapFromScript(props, out, &error))
        return true;
    fail(QJSValue::TypeError, QStringLiteral("%1 %2: props: %3").arg(QLatin1String(what)).arg(tag).arg(error));
    return false;
}

void WEXAHostApi::createView(int tag, const QString &viewName, int rootTag, const QJSValue &props)
{
    QVariantMap map;
    UIManager *ui = d->bridge->uiManager();
    if (!ui || !propsFromScript("createView", tag, props, &map))
        return;
    QMetaObject::invokeMethod(ui, [ui, tag, viewName, rootTag, map] {
        QString error;
        if (!ui->createView(tag, viewName, rootTag, map, &error))
            wexa_warning("host", "createView %d: %s", tag, error.toUtf8().constData());
    }, Qt::QueuedConnection);
}

void WEXAHostApi::updateView(int tag, const QString &viewName, const QJSValue &props)
{
    QVariantMap map;
    UIManager *ui = d->bridge->uiManager();
    if (!ui || !propsFromScript("updateView", tag, props, &map))
        return;
    QMetaObject::invokeMethod(ui, [ui, tag, viewName, map] {
        QString error;
        if (!ui->updateView(tag, viewName, map, &error))
            wexa_warning("host", "updateView %d: %s", tag, error.toUtf8().constData());
    }, Qt::QueuedConnection);
}

void WEXAHostApi::setChildren(int tag, const QJSValue &childTags)
{
    UIManager *ui = d->bridge->uiManager();
    if (!ui)
        return;
    QVariant tags;
    QString error;
    if (!d->values->fromScript(childTags, &tags, &error)) {
        fail(QJSValue::TypeError, QStringLiteral("setChildren %1: %2").arg(tag).arg(error));
        return;
    }
    QList<int> children;
    const QVariantList list = tags.toList();
    for (const QVariant &child : list)
        children.append(child.toInt());
    QMetaObject::invokeMethod(ui, [ui, tag, children] {
        QString error;
        if (!ui->setChildren(tag, children, &error))
            wexa_warning("host", "setChildren %d: %s", tag, error.toUtf8().constData());
    }, Qt::QueuedConnection);
}

void WEXAHostApi::dropView(int tag)
{
    UIManager *ui = d->bridge->uiManager();
    if (ui)
        QMetaObject::invokeMethod(ui, [ui, tag] { ui->dropView(tag); }, Qt::QueuedConnection);
}

void WEXAHostApi::applicationLoaded(int rootTag)
{
    // Queued by the UI manager itself, so after the views the script made.
    if (UIManager *ui = d->bridge->uiManager())
        ui->applicationLoaded(rootTag);
}

// ---- timers, output, the end of the run ----------------------------------------

int WEXAHostApi::setTimer(const QJSValue &function, double delay, bool repeat, const QJSValue &args)
{
    if (!function.isCallable()) {
        fail(QJSValue::TypeError, QStringLiteral("%1: a function is required")
                                      .arg(QLatin1String(repeat ? "setInterval" : "setTimeout")));
        return 0;
    }
    return d->timers->add(function, args, delay, repeat);
}

void WEXAHostApi::clearTimer(int id) { d->timers->remove(id); }

void WEXAHostApi::print(int stream, const QString &text)
{
    FILE *out = stream == 2 ? stderr : stdout;
    const QByteArray line = text.toUtf8() + '\n';
    fwrite(line.constData(), 1, size_t(line.size()), out);
    fflush(out);
}

void WEXAHostApi::warning(const QString &text) { wexa_warning("host", "%s", text.toUtf8().constData()); }

void WEXAHostApi::exit(int code) { d->requestExit(code); }

void WEXAHostApi::uncaught(const QJSValue &error) { d->reportUncaught(error); }
