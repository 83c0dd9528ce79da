/*
 * Carries out what the script asks of the host: looking up modules, calling their methods,
 * building views, timers, output and the end of the run. It works on the state of the
 * WEXAScriptHostPrivate it is constructed with. The script first reads modules and methods as
 * lists, then names them by their index in those lists when it calls. Arguments are converted to
 * Qt values before anything is handed on, and work for emitters and views is queued to the GUI
 * thread, so the script does not wait for it. Bad arguments throw in the script's engine, while
 * errors found later on the GUI thread can only be logged.
 */
#include "wexascripthost_p.h"
#include "wexascripttimers.h"
#include "wexascriptvalues.h"

#include <wexalog.h>
#include <wexamodule.h>
#include <wexaview.h>

#include <QtCore/QDir>
#include <QtCore/QResource>
#include <QtCore/QVarLengthArray>
#include <QtQml/QJSEngine>

#include <private/qjsvalue_p.h>
#include <private/qv4engine_p.h>
#include <private/qv4functionobject_p.h>

#include <cstdio>

WEXAHostApi::WEXAHostApi(WEXAScriptHostPrivate *host, QObject *parent)
    : QObject(parent)
    , d(host)
{
}

// Leaves an exception pending in the engine; it does not unwind the C++ code. A caller must
// therefore return right after it, without doing more work or queuing anything.
QJSValue WEXAHostApi::fail(int errorType, const QString &message)
{
    d->engine->throwError(QJSValue::ErrorType(errorType), message);
    return QJSValue();
}

// Null for an index outside the list: with three modules, -1 and 3 both give null. The pointer
// refers into d->modules and holds only while that list is unchanged.
const WEXAHostModule *WEXAHostApi::moduleAt(int index) const
{
    return index >= 0 && index < d->modules.size() ? &d->modules.at(index) : nullptr;
}

// The names keep the order of d->modules, so a name's position is the index module(), callModule()
// and the listener calls expect.
QJSValue WEXAHostApi::moduleNames() const
{
    QStringList names;
    names.reserve(d->modules.size());
    for (const WEXAHostModule &m : qAsConst(d->modules))
        names.append(m.name);
    return d->values->toScript(QVariant(names));
}

// Gives the script an object with constants, methods and lengths, or undefined for an index out of
// range. The check also covers d->methodNames, which is read with the same index.
QJSValue WEXAHostApi::module(int index) const
{
    const WEXAHostModule *m = moduleAt(index);
    if (!m)
        return QJSValue();
    // By their index in this list the script names the methods to
    // callModule.
    QStringList names;
    // Runs parallel to names: entry i is the length of method i.
    QVariantList lengths;
    for (const WEXAScriptHostPrivate::MethodName &method : d->methodNames.at(index)) {
        names.append(method.name);
        lengths.append(method.length);
    }
    QJSValue entry = d->engine->newObject();
    entry.setProperty(QStringLiteral("constants"), d->values->toScript(m->constants));
    entry.setProperty(QStringLiteral("methods"), d->values->toScript(QVariant(names)));
    entry.setProperty(QStringLiteral("lengths"), d->values->toScript(QVariant(lengths)));
    return entry;
}

QJSValue WEXAHostApi::args() const { return d->values->toScript(QVariant(d->scriptArgs)); }

QString WEXAHostApi::scriptDir() const { return d->scriptDir; }

// A relative path is taken from the script's folder, not the working directory; an absolute one is
// used as it is. Failure is logged and returned as false, without an exception.
bool WEXAHostApi::registerResource(const QString &path) const
{
    // The resource table is process-wide and guarded by Qt; the views that
    // read it are made later, on the GUI thread.
    const QString file = QDir(d->scriptDir).absoluteFilePath(path);
    if (QResource::registerResource(file))
        return true;
    wexa_warning("host", "cannot register the resource file %s", qPrintable(file));
    return false;
}

// The entry point in the engine's own calling convention, so arguments arrive as raw values. The
// first two are the module and method index and the rest go to the method: five arguments here
// mean three for the module.
QV4::ReturnedValue WEXAHostApi::callModule(const QV4::FunctionObject *function, const QV4::Value *thisObject,
                                           const QV4::Value *argv, int argc)
{
    Q_UNUSED(thisObject)
    // Made only in the host's own engine (WEXAScriptHost's constructor).
    WEXAHostApi *api = static_cast<WEXAHostEngine *>(function->engine()->jsEngine())->api;
    if (!api || argc < 2)
        return function->engine()->throwTypeError();
    return api->invoke(argv[0].toInt32(), argv[1].toInt32(), argv + 2, argc - 2);
}

// Picks the overload, splits the arguments into values and callbacks, converts the values,
// registers callback ids and calls the bridge. Checks and conversions come before the ids, so a
// rejected argument leaves no callback behind.
QV4::ReturnedValue WEXAHostApi::invoke(int moduleIndex, int nameIndex, const QV4::Value *argv, int argc)
{
    QV4::ExecutionEngine *v4 = d->engine->handle();
    const WEXAHostModule *m = moduleAt(moduleIndex);
    if (!m || !m->module || nameIndex < 0 || nameIndex >= d->methodNames.at(moduleIndex).size()) {
        fail(QJSValue::ReferenceError, QStringLiteral("no native module %1").arg(moduleIndex));
        return QV4::Encode::undefined();
    }
    const WEXAScriptHostPrivate::MethodName &method = d->methodNames.at(moduleIndex).at(nameIndex);
    // Only an error names the method.
    const auto where = [m, &method] { return m->name + QLatin1Char('.') + method.name; };
    // Counts functions from the end and stops at the first other value: (1, f, g) gives 2, (f, 1)
    // gives 0.
    int trailing = 0;
    while (trailing < argc && argv[argc - 1 - trailing].as<QV4::FunctionObject>())
        ++trailing;

    // Overloads differ in their number of arguments; a promise method's
    // resolver and rejecter are not the script's to give.
    const WEXAMethodInfo *info = nullptr;
    // A negative number means the method sets no limit on its callbacks; otherwise it is how many
    // of the last arguments may be functions.
    int callbackPlaces = 0;
    // The first overload whose count of script arguments equals argc is taken; argument types play
    // no part in the choice.
    for (int i = 0; i < method.overloads.size(); ++i) {
        const WEXAMethodInfo &candidate = m->methods.at(method.overloads.at(i));
        if (wexaScriptArgumentCount(candidate) == argc) {
            info = &candidate;
            callbackPlaces = method.callbackPlaces.at(i);
            break;
        }
    }
    if (!info) {
        QStringList counts;
        for (int index : method.overloads) {
            const WEXAMethodInfo &candidate = m->methods.at(index);
            counts.append(QString::number(wexaScriptArgumentCount(candidate)));
        }
        fail(QJSValue::TypeError, QStringLiteral("%1: takes %2 arguments, got %3")
                                      .arg(where(), counts.join(QStringLiteral(" or ")))
                                      .arg(argc));
        return QV4::Encode::undefined();
    }

    // Trailing functions beyond the method's callback places (a function
    // given for a path, say) are values the module cannot take.
    int callbackCount = 0;
    // For (path, f, g) and one callback place, trailing is 2 but callbackCount is 1. That leaves
    // two values, and the loop below reports argument 2 as a function. Promise and sync methods
    // keep 0, so any function given to them is reported too.
    if (info->kind == WEXAMethodKind::Method)
        callbackCount = callbackPlaces < 0 ? trailing : qMin(trailing, callbackPlaces);
    const int valueCount = argc - callbackCount;
    // A promise method needs one id to resolve and one to reject.
    const int idCount = info->kind == WEXAMethodKind::Promise ? 2 : callbackCount;
    // On the stack: a call's arguments make no list of their own.
    QVarLengthArray<QVariant, 8> list;
    for (int i = 0; i < valueCount; ++i) {
        if (argv[i].as<QV4::FunctionObject>()) {
            fail(QJSValue::TypeError,
                 QStringLiteral("%1: argument %2 is a function; %3")
                     .arg(where())
                     .arg(i + 1)
                     .arg(info->kind != WEXAMethodKind::Method || callbackPlaces < 0
                              ? QStringLiteral("only the trailing arguments of a callback method may be "
                                               "functions")
                              : callbackPlaces == 0
                              ? QStringLiteral("the method takes no callback")
                              : QStringLiteral("only its last %1 (its callbacks) may be functions")
                                    .arg(callbackPlaces == 1 ? QStringLiteral("argument")
                                                             : QStringLiteral("%1 arguments").arg(callbackPlaces))));
            return QV4::Encode::undefined();
        }
        QVariant value;
        QString error;
        if (!d->values->fromScript(argv[i], &value, &error)) {
            fail(QJSValue::TypeError, QStringLiteral("%1: argument %2: %3").arg(where()).arg(i + 1).arg(error));
            return QV4::Encode::undefined();
        }
        list.append(value);
    }

    QJSValue result;
    // The ids are consecutive. If first is 40, a promise resolves through 40 and rejects through
    // 41. Each callback is stored with the range's start and size, so that it is known which ids
    // belong to the same call.
    const qint64 first = d->bridge->allocateCallbackRange(idCount);
    if (info->kind == WEXAMethodKind::Promise) {
        // The script side makes the promise and hands out its two settling functions, which are
        // registered like ordinary callbacks; only the promise itself goes back to the caller.
        const QJSValue deferred = d->dispatch.property(QStringLiteral("deferred")).call();
        d->addCallback(first, first, idCount, deferred.property(QStringLiteral("resolve")));
        d->addCallback(first + 1, first, idCount, deferred.property(QStringLiteral("reject")));
        result = deferred.property(QStringLiteral("promise"));
    } else {
        // The callbacks follow the values in argv. Wrapping them in QJSValue keeps the functions
        // alive after this call, when the raw argument slots are gone.
        for (int i = 0; i < idCount; ++i)
            d->addCallback(first + i, first, idCount, QJSValue(v4, argv[valueCount + i].asReturnedValue()));
    }
    // The ids go last, in order, after the converted values. They are registered before the bridge
    // is called, so they are known whenever the module uses them.
    for (int i = 0; i < idCount; ++i)
        list.append(QVariant::fromValue(WEXACallbackId{first + i}));
    QVariant answer;
    QString error;
    // A call that could not be made will not use its ids, so they are taken back. A promise method
    // also throws here; it does not return a rejected promise.
    if (!d->bridge->invokeMethod(m->module, *info, list.constData(), list.size(), &answer, &error)) {
        d->removeCallbacks(first, idCount);
        fail(QJSValue::GenericError, QStringLiteral("%1: %2").arg(where(), error));
        return QV4::Encode::undefined();
    }
    // Only a sync method has an answer at this point. The others return result: the promise, or
    // undefined for a callback method.
    if (info->kind == WEXAMethodKind::Sync)
        return d->values->toScriptValue(answer);
    return QJSValuePrivate::convertedToValue(v4, result);
}

// What these post to the GUI thread goes after the module calls the script
// made before (held by the bridge while script code runs): flushGuiCalls()
// hands those over first.

void WEXAHostApi::addListener(int module, const QString &eventName)
{
    // A module that is no EventEmitter is passed over silently. The emitter is also the context of
    // the queued call, so Qt drops the call if the emitter is deleted first.
    d->bridge->flushGuiCalls();
    const WEXAHostModule *m = moduleAt(module);
    EventEmitter *emitter = m ? m->emitter : nullptr;
    if (emitter) // modules live on the GUI thread
        QMetaObject::invokeMethod(emitter, [emitter, eventName] { emitter->addListener(eventName); },
                                  Qt::QueuedConnection);
}

void WEXAHostApi::removeListeners(int module, int count)
{
    d->bridge->flushGuiCalls();
    const WEXAHostModule *m = moduleAt(module);
    EventEmitter *emitter = m ? m->emitter : nullptr;
    // A count of zero or less queues nothing.
    if (emitter && count > 0)
        QMetaObject::invokeMethod(emitter, [emitter, count] { emitter->removeListeners(count); },
                                  Qt::QueuedConnection);
}

// ---- views: queued to the GUI thread in the order the script calls them ----

int WEXAHostApi::allocateTag()
{
    // Asked directly, not queued, because the script needs the number at once for its next calls.
    // 0 means there is no UI manager.
    UIManager *ui = d->bridge->uiManager();
    return ui ? ui->allocateTag() : 0;
}

// Turns the props into a plain map before queuing, since script values belong to their engine and
// must not be used on the GUI thread. On false a TypeError such as "createView 7: props: ..." is
// pending and the caller returns.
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
    d->bridge->flushGuiCalls();
    QVariantMap map;
    UIManager *ui = d->bridge->uiManager();
    if (!ui || !propsFromScript("createView", tag, props, &map))
        return;
    // The script has moved on by the time this runs, so a failure goes to the log and cannot be
    // thrown. The values are captured by copy because the arguments are gone by then.
    QMetaObject::invokeMethod(ui, [ui, tag, viewName, rootTag, map] {
        QString error;
        if (!ui->createView(tag, viewName, rootTag, map, &error))
            wexa_warning("host", "createView %d: %s", tag, error.toUtf8().constData());
    }, Qt::QueuedConnection);
}

void WEXAHostApi::updateView(int tag, const QString &viewName, const QJSValue &props)
{
    // Flushed even when the props turn out bad, so module calls made earlier still go out.
    d->bridge->flushGuiCalls();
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
    d->bridge->flushGuiCalls();
    UIManager *ui = d->bridge->uiManager();
    if (!ui)
        return;
    QVariant tags;
    QString error;
    if (!d->values->fromScript(childTags, &tags, &error)) {
        fail(QJSValue::TypeError, QStringLiteral("setChildren %1: %2").arg(tag).arg(error));
        return;
    }
    // Read into plain integers here, so the queued call holds no script value. An entry that is no
    // number becomes 0.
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
    d->bridge->flushGuiCalls();
    UIManager *ui = d->bridge->uiManager();
    if (ui)
        QMetaObject::invokeMethod(ui, [ui, tag] { ui->dropView(tag); }, Qt::QueuedConnection);
}

void WEXAHostApi::applicationLoaded(int rootTag)
{
    d->bridge->flushGuiCalls();
    // Queued by the UI manager itself, so after the views the script made.
    if (UIManager *ui = d->bridge->uiManager())
        ui->applicationLoaded(rootTag);
}

// ---- timers, output, the end of the run ----------------------------------------

int WEXAHostApi::setTimer(const QJSValue &function, double delay, bool repeat, const QJSValue &args)
{
    // Checked here so that the error appears where the script set the timer. The returned 0 comes
    // with a pending exception, so the script does not get it as an id.
    if (!function.isCallable()) {
        fail(QJSValue::TypeError, QStringLiteral("%1: a function is required")
                                      .arg(QLatin1String(repeat ? "setInterval" : "setTimeout")));
        return 0;
    }
    return d->timers->add(function, args, delay, repeat);
}

void WEXAHostApi::clearTimer(int id) { d->timers->remove(id); }

// Stream 2 is standard error; any other number goes to standard output.
void WEXAHostApi::print(int stream, const QString &text)
{
    FILE *out = stream == 2 ? stderr : stdout;
    // The newline joins the text in one buffer, so a single fwrite() takes the whole line and
    // output from another thread cannot fall between them. Flushing after each line shows it at
    // once even into a pipe.
    const QByteArray line = text.toUtf8() + '\n';
    fwrite(line.constData(), 1, size_t(line.size()), out);
    fflush(out);
}

void WEXAHostApi::warning(const QString &text) { wexa_warning("host", "%s", text.toUtf8().constData()); }

void WEXAHostApi::exit(int code) { d->requestExit(code); }

void WEXAHostApi::uncaught(const QJSValue &error) { d->reportUncaught(error); }

// Takes the same path as uncaught(); the extra argument marks the report as a rejected promise.
void WEXAHostApi::unhandledRejection(const QJSValue &reason)
{
    d->reportUncaught(reason, WEXAScriptHostPrivate::Uncaught::Rejection);
}

void WEXAHostApi::missingModule(const QString &name)
{
    // A script that probes for many names is bounded; the first ones tell.
    constexpr int MaxNames = 16;
    // Repeated names are kept once, with the place of the first request, so the limit counts
    // different names: a seventeenth is ignored.
    if (d->missingModules.size() >= MaxNames)
        return;
    for (const WEXAScriptHostPrivate::MissingModule &m : qAsConst(d->missingModules)) {
        if (m.name == name)
            return;
    }
    d->missingModules.append(WEXAScriptHostPrivate::MissingModule{name, d->scriptPlace()});
}
