#include "wexascripthost.h"
#include "wexahostmemory.h"
#include "wexahostprelude.h"
#include "wexascripthost_p.h"
#include "wexascripttext.h"
#include "wexascripttimers.h"
#include "wexascriptvalues.h"

#include <wexalog.h>
#include <wexaruntime.h>
#include <wexautils.h>

#include <QtCore/QUrl>
#include <climits>
#include <QtCore/QVarLengthArray>
#include <QtQml/QJSEngine>
#include <QtQml/QQmlEngine>

#include <private/qjsvalue_p.h>
#include <private/qv4arraybuffer_p.h>
#include <private/qv4engine_p.h>
#include <private/qv4functionobject_p.h>
#include <private/qv4scopedvalue_p.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

// How the engine names the resource in its stacks.
const char PreludeUrl[] = "qrc:/wexahost/wexahost.js";
// The completion value of a script that ran to its end (see run()).
const char EndMark[] = "\x01wexa-script-end";

// "file:///x/y.js:12" -> "/x/y.js:12"; other places stay as they are.
QString localPlace(const QString &place)
{
    if (!place.startsWith(QLatin1String("file:")))
        return place;
    const int colon = place.lastIndexOf(QLatin1Char(':'));
    bool numeric = false;
    place.midRef(colon + 1).toInt(&numeric);
    const QString url = numeric ? place.left(colon) : place;
    const QString file = QUrl(url).toLocalFile();
    return (file.isEmpty() ? url.mid(5) : file) + (numeric ? place.mid(colon) : QString());
}

bool namesCallback(const QByteArray &name)
{
    return name == "success" || name == "error" || name.toLower().endsWith("callback");
}

} // namespace

int wexaCallbackPlaces(const WEXAMethodInfo &info)
{
    if (info.kind != WEXAMethodKind::Method)
        return 0;
    const QList<QByteArray> names = info.method.parameterNames();
    if (names.isEmpty())
        return 0;
    if (std::all_of(names.cbegin(), names.cend(), [](const QByteArray &name) { return name.isEmpty(); }))
        return -1;
    int places = 0;
    while (places < names.size() && namesCallback(names.at(names.size() - 1 - places)))
        ++places;
    return places;
}

WEXAScriptHost::WEXAScriptHost(WEXARuntime *runtime, const QList<WEXAHostModule> &modules,
                               const QStringList &libraries, const QStringList &scriptArgs, const QString &scriptDir)
    : d_ptr(new WEXAScriptHostPrivate)
{
    Q_D(WEXAScriptHost);
    d->q_ptr = this;
    d->bridge = runtime->bridge();
    d->modules = modules;
    d->libraries = libraries;
    d->scriptArgs = scriptArgs;
    d->scriptDir = scriptDir;
    // The engine with the host's script evaluated, prepared while the
    // libraries loaded when the host did so.
    WEXAHostEngine *engine = nullptr;
    QJSValue factory;
    const bool preludeRead = WEXAHostPrelude::take(&engine, &factory);
    d->engine = engine;
    d->values = new WEXAScriptValues(d->engine);
    d->api = new WEXAHostApi(d, this);
    engine->api = d->api;
    for (const WEXAHostModule &m : qAsConst(d->modules)) {
        QVector<WEXAScriptHostPrivate::MethodName> names;
        for (int i = 0; i < m.methods.size(); ++i) {
            const QString name = QString::fromLatin1(m.methods.at(i).name);
            auto it = std::find_if(names.begin(), names.end(),
                                   [&name](const WEXAScriptHostPrivate::MethodName &n) { return n.name == name; });
            if (it == names.end())
                it = names.insert(names.end(), WEXAScriptHostPrivate::MethodName{name, {}, {}});
            it->overloads.append(i);
            it->callbackPlaces.append(wexaCallbackPlaces(m.methods.at(i)));
        }
        for (WEXAScriptHostPrivate::MethodName &method : names) {
            method.length = INT_MAX;
            for (int index : qAsConst(method.overloads))
                method.length = qMin(method.length, wexaScriptArgumentCount(m.methods.at(index)));
        }
        d->methodNames.append(names);
    }
    d->timers = new WEXAScriptTimers(
        [d](const QJSValue &function, const QJSValue &args) { d->deliver("invoke", QJSValueList{function, args}); },
        this);

    if (!preludeRead)
        return;
    QJSValue api = d->engine->newQObject(d->api);
    QQmlEngine::setObjectOwnership(d->api, QQmlEngine::CppOwnership);
    // One native callModule per argument count: a method bound to the one
    // of its count reads that count as its length, at no cost per call.
    int longest = 0;
    for (const QVector<WEXAScriptHostPrivate::MethodName> &names : qAsConst(d->methodNames)) {
        for (const WEXAScriptHostPrivate::MethodName &method : names)
            longest = qMax(longest, method.length);
    }
    QJSValue callModules = d->engine->newArray(quint32(longest + 1));
    {
        QV4::ExecutionEngine *v4 = d->engine->handle();
        QV4::Scope scope(v4);
        QV4::ScopedString name(scope, v4->newString(QStringLiteral("callModule")));
        for (int length = 0; length <= longest; ++length) {
            QV4::ScopedValue function(scope, QV4::FunctionObject::createBuiltinFunction(
                                                 v4, name, &WEXAHostApi::callModule, 2 + length));
            callModules.setProperty(quint32(length), QJSValue(v4, function->asReturnedValue()));
        }
    }
    d->dispatch = factory.isCallable()
                      ? factory.call(QJSValueList{api, d->engine->globalObject(), callModules,
                                                  WEXAScriptText::natives(d->engine)})
                      : factory;
    if (d->dispatch.isError() || !d->dispatch.isObject()) {
        wexa_error("host", "host script failed: %s", d->describeError(d->dispatch).toUtf8().constData());
        return;
    }
    d->deviceEventsFunction = d->dispatch.property(QStringLiteral("deviceEvents"));
    d->moduleEventFunction = d->dispatch.property(QStringLiteral("moduleEvent"));
}

WEXAScriptHost::~WEXAScriptHost()
{
    Q_D(WEXAScriptHost);
    d->stop();
    // Every script value goes before its engine.
    d->callbacks.clear();
    d->pendingEvents.clear();
    d->lastEventNameValue = QJSValue();
    d->bodyShapes.clear();
    d->lastBodyKeys.clear();
    d->lastBodyShape = QJSValue();
    d->lastBodyShapeKnown = false;
    d->lastShortText = nullptr;
    d->shortTexts.clear();
    d->deviceEventsFunction = QJSValue();
    d->moduleEventFunction = QJSValue();
    d->lastModuleNameValue = QJSValue();
    d->lastModuleEventNameValue = QJSValue();
    d->dispatch = QJSValue();
    delete d->timers;
    delete d->values;
    QJSEngine *engine;
    {
        QMutexLocker lock(&d->engineMutex);
        engine = d->engine;
        d->engine = nullptr;
    }
    delete engine;
    delete d->api;
    if (wexa_enable_debug)
        wexa_debug("host", "script engine destroyed");
}

void WEXAScriptHost::run(const QString &source, const QString &fileName)
{
    Q_D(WEXAScriptHost);
    d->scriptFile = fileName;
    if (d->isStopped())
        return;
    if (!d->dispatch.isObject() || d->dispatch.isError()) {
        d->requestExit(1);
        return;
    }
    // A script may throw any value, and a thrown value is what evaluate()
    // answers; so the script gets a last statement whose value marks that it
    // ran to its end. Appended on a line of its own, it shifts no line number.
    const WEXAScriptHostPrivate::GuiCallRound round(d->bridge);
    // The top level is a turn: the promise reactions it makes due run at
    // its end.
    d->call(d->dispatch.property(QStringLiteral("enterTurn")), QJSValueList());
    const QJSValue result =
        d->engine->evaluate(source + QStringLiteral("\n;\"\\u0001wexa-script-end\""), fileName, 1);
    if (d->isStopped())
        return;
    if (!result.isString() || result.toString() != QLatin1String(EndMark)) {
        d->reportUncaught(result);
        return;
    }
    d->call(d->dispatch.property(QStringLiteral("leaveTurn")), QJSValueList());
}

void WEXAScriptHost::interrupt()
{
    Q_D(WEXAScriptHost);
    d->stopped.storeRelease(1);
    QMutexLocker lock(&d->engineMutex);
    if (d->engine)
        d->engine->setInterrupted(true);
}

void WEXAScriptHost::invokeCallback(const QVariant &id, const QVariantList &args)
{
    Q_D(WEXAScriptHost);
    if (d->isStopped())
        return;
    // The bridge passes on only ids it made (WEXACallbackId).
    const qint64 key = id.value<WEXACallbackId>().value;
    const auto it = d->callbacks.find(key);
    if (it == d->callbacks.end()) {
        wexa_warning("host", "answer to callback %lld, which has no function, ignored", (long long)key);
        return;
    }
    QJSValue function = std::move(it->function);
    d->removeCallbacks(it->first, it->count);
    // In line with the events of the round: answers and events reach the
    // script in the order the runtime delivered them, all in one call.
    d->pendingEvents.push_back(WEXAScriptHostPrivate::PendingEvent{QString(), QVariant(args), std::move(function)});
}

void WEXAScriptHost::moduleEvent(const QString &module, const QString &name, const QVariant &body)
{
    Q_D(WEXAScriptHost);
    if (d->isStopped())
        return;
    if (module != d->lastModuleName || d->lastModuleNameValue.isUndefined()) {
        d->lastModuleName = module;
        d->lastModuleNameValue = d->engine->toScriptValue(module);
    }
    if (name != d->lastModuleEventName || d->lastModuleEventNameValue.isUndefined()) {
        d->lastModuleEventName = name;
        d->lastModuleEventNameValue = d->engine->toScriptValue(name);
    }
    d->deliver(d->moduleEventFunction,
               QJSValueList{d->lastModuleNameValue, d->lastModuleEventNameValue, d->values->toScript(body)});
}

void WEXAScriptHost::deviceEvent(const QString &name, const QVariant &body)
{
    Q_D(WEXAScriptHost);
    if (d->isStopped())
        return;
    // Gathered and handed over once per round (deliveriesDone(), or before
    // any other delivery): a stream of events costs one call into the
    // script, not one each.
    d->pendingEvents.push_back(WEXAScriptHostPrivate::PendingEvent{name, body, QJSValue()});
}

void WEXAScriptHost::deviceEvents(const QString &name, const WEXAEventRows &rows)
{
    Q_D(WEXAScriptHost);
    if (d->isStopped())
        return;
    // Each row its own event, sharing the rows.
    const QVariant shared = QVariant::fromValue(rows);
    const int count = rows.rowCount();
    for (int i = 0; i < count; ++i)
        d->pendingEvents.push_back(WEXAScriptHostPrivate::PendingEvent{name, shared, QJSValue(), i});
}

void WEXAScriptHost::deliveriesDone()
{
    d_func()->flushEvents();
}

void WEXAScriptHost::appEvent(const QString &name, const QVariant &body)
{
    // Device and app events share their listeners, by name.
    deviceEvent(name, body);
}

void WEXAScriptHost::viewEvent(int tag, const QString &name, const QVariantMap &body)
{
    Q_D(WEXAScriptHost);
    if (!d->isStopped())
        d->deliver("viewEvent", QJSValueList{tag, name, d->values->toScript(QVariant(body))});
}

void WEXAScriptHost::startApplication(int rootTag, const QString &appName, const QVariant &props)
{
    Q_D(WEXAScriptHost);
    if (!d->isStopped())
        d->deliver("startApplication", QJSValueList{rootTag, appName, d->values->toScript(props)});
}

void WEXAScriptHost::stopApplication(int rootTag)
{
    Q_D(WEXAScriptHost);
    if (!d->isStopped())
        d->deliver("stopApplication", QJSValueList{rootTag});
}

// ---- WEXAScriptHostPrivate ----------------------------------------------------

void WEXAScriptHostPrivate::stop()
{
    stopped.storeRelease(1);
    if (timers)
        timers->stop();
    QMutexLocker lock(&engineMutex);
    if (engine)
        engine->setInterrupted(true);
}

const QJSValue *WEXAScriptHostPrivate::shortText(const QString &text)
{
    // Event names and kinds ("data", "connected"...), not payloads.
    constexpr int MaxLength = 32;
    constexpr int MaxTexts = 256;
    if (text.size() > MaxLength)
        return nullptr;
    // A stream's events carry the same text again and again.
    if (lastShortText && const_cast<QString &>(text).data_ptr() == lastShortTextKey.data_ptr())
        return lastShortText;
    auto it = shortTexts.constFind(text);
    if (it == shortTexts.constEnd()) {
        if (shortTexts.size() >= MaxTexts) {
            lastShortText = nullptr;
            shortTexts.clear();
        }
        it = shortTexts.insert(text, QJSValue(text));
    }
    // Held, so that the text compared against stays alive.
    lastShortTextKey = text;
    lastShortText = &*it;
    return lastShortText;
}

quint32 WEXAScriptHostPrivate::eventValueCount(const PendingEvent &event)
{
    if (event.isCallback())
        return 2 + quint32(static_cast<const QVariantList *>(event.body.constData())->size());
    return 2;
}

const QJSValue &WEXAScriptHostPrivate::bodyShape(const QString *const *keys, int count)
{
    constexpr int MaxKeySets = 64;
    // The events of a stream share their keys' texts: the shape of the last
    // body is found again without a new list of keys.
    bool sameKeys = lastBodyShapeKnown && count == lastBodyKeys.size();
    for (int i = 0; i < count && sameKeys; ++i)
        sameKeys = const_cast<QString *>(keys[i])->data_ptr() == const_cast<QString &>(lastBodyKeys.at(i)).data_ptr();
    if (sameKeys)
        return lastBodyShape;
    QStringList list;
    list.reserve(count);
    for (int i = 0; i < count; ++i)
        list.append(*keys[i]);
    auto it = bodyShapes.constFind(list);
    if (it == bodyShapes.constEnd()) {
        if (bodyShapes.size() >= MaxKeySets)
            bodyShapes.clear();
        it = bodyShapes.insert(list, values->shapeOf(list));
    }
    // Held, so that the texts compared against stay alive.
    lastBodyKeys = list;
    lastBodyShape = *it;
    lastBodyShapeKnown = true;
    return lastBodyShape;
}

quint64 WEXAScriptHostPrivate::bodyValue(const QVariant &value)
{
    QV4::ExecutionEngine *v4 = engine->handle();
    switch (value.userType()) {
    case QMetaType::QByteArray: {
        const QByteArray &bytes = *static_cast<const QByteArray *>(value.constData());
        WEXAHostMemory::addBufferBytes(bytes.size());
        return v4->newArrayBuffer(bytes)->asReturnedValue();
    }
    case QMetaType::QString: {
        const QString &string = *static_cast<const QString *>(value.constData());
        if (const QJSValue *text = shortText(string))
            return QJSValuePrivate::convertedToValue(v4, *text);
        return v4->newString(string)->asReturnedValue();
    }
    case QMetaType::Int:
        return QV4::Encode(*static_cast<const int *>(value.constData()));
    default:
        return values->toScriptValue(value);
    }
}

void WEXAScriptHostPrivate::bodyToScript(const QString *const *keys, const QVariant *const *items, int count,
                                         WEXAScriptArrayWriter *events)
{
    const QJSValue &shape = bodyShape(keys, count);
    if (shape.isUndefined()) {
        // Keys of no shape (an index): a map, made member by member.
        QVariantMap map;
        for (int i = 0; i < count; ++i)
            map.insert(*keys[i], *items[i]);
        events->append(QVariant(map));
        return;
    }
    // The body made here in the keys' shape: every key an own member,
    // whatever its name, and no member added one by one.
    QV4::ExecutionEngine *v4 = engine->handle();
    QV4::Scope scope(v4);
    // The values first: making them may collect garbage, and the new
    // object would not be safe yet.
    QV4::Value *made = scope.alloc(count);
    for (int i = 0; i < count; ++i)
        made[i] = bodyValue(*items[i]);
    QV4::ScopedValue body(scope, values->objectInShape(shape, made, count));
    events->append(*body);
}

quint32 WEXAScriptHostPrivate::eventToScript(const PendingEvent &event, WEXAScriptArrayWriter *events)
{
    if (event.isCallback()) {
        // The function, the number of values, the values.
        const QVariantList &args = *static_cast<const QVariantList *>(event.body.constData());
        events->append(event.function);
        events->append(QVariant(args.size()));
        for (const QVariant &value : args)
            events->append(value);
        return 2 + quint32(args.size());
    }
    if (event.name != lastEventName || lastEventNameValue.isUndefined()) {
        lastEventName = event.name;
        lastEventNameValue = QJSValue(event.name);
    }
    events->append(lastEventNameValue);
    QVarLengthArray<const QString *, 16> keys;
    QVarLengthArray<const QVariant *, 16> items;
    if (event.row >= 0) {
        // Rows keep their keys in a map's order.
        const WEXAEventRows &rows = *static_cast<const WEXAEventRows *>(event.body.constData());
        const int count = rows.columnCount();
        const QVariant *row = rows.row(event.row);
        for (int i = 0; i < count; ++i) {
            keys.append(&rows.keys().at(i));
            items.append(row + i);
        }
    } else if (event.body.userType() == QMetaType::QVariantMap) {
        const QVariantMap &map = *static_cast<const QVariantMap *>(event.body.constData());
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            keys.append(&it.key());
            items.append(&it.value());
        }
    } else {
        events->append(event.body);
        return 2;
    }
    bodyToScript(keys.constData(), items.constData(), keys.size(), events);
    return 2;
}

void WEXAScriptHostPrivate::flushEvents()
{
    // An array of more values would be one of the engine's large items,
    // whose memory goes back to the system when collected (fresh pages for
    // every round); a smaller one comes from the engine's reused blocks. A
    // round with more events takes more calls.
    constexpr quint32 MaxValues = 0x1000 - 1;
    while (!pendingEvents.empty() && !isStopped()) {
        // Events a listener causes meanwhile come after these.
        const std::deque<PendingEvent> round = std::exchange(pendingEvents, std::deque<PendingEvent>());
        size_t first = 0;
        while (first < round.size() && !isStopped()) {
            size_t end = first;
            quint32 count = 0;
            while (end < round.size()) {
                const quint32 n = eventValueCount(round.at(end));
                if (end > first && count + n > MaxValues)
                    break;
                count += n;
                ++end;
            }
            QJSValue events;
            quint32 written = 0;
            {
                // round holds the values converted until the writer is gone.
                WEXAScriptArrayWriter writer(engine, count);
                for (size_t i = first; i < end; ++i)
                    written += eventToScript(round.at(i), &writer);
                events = writer.array();
            }
            call(deviceEventsFunction, QJSValueList{events, written});
            first = end;
        }
    }
    collectIfDue();
}

void WEXAScriptHostPrivate::collectIfDue()
{
    if (isStopped())
        return;
    if (const qint64 bytes = WEXAHostMemory::takeCollectionDue()) {
        wexa_debug("host", "%lld bytes handed to the script as buffers since the last collection: collecting",
                   (long long)bytes);
        engine->collectGarbage();
    }
}

void WEXAScriptHostPrivate::deliver(const char *function, const QJSValueList &args)
{
    deliver(dispatch.property(QLatin1String(function)), args);
}

void WEXAScriptHostPrivate::deliver(const QJSValue &function, const QJSValueList &args)
{
    if (isStopped())
        return;
    // Events gathered before this delivery reach the script first.
    flushEvents();
    call(function, args);
}

void WEXAScriptHostPrivate::call(const QJSValue &function, const QJSValueList &args)
{
    if (isStopped())
        return;
    QJSValue callable = function;
    {
        const GuiCallRound round(bridge);
        const QJSValue result = callable.call(args);
        // Script code runs guarded; an error here is the host script's own.
        if (result.isError() && !isStopped())
            reportUncaught(result);
    }
    // Out of the script and of every conversion: the buffers it got
    // (events, answers, module events) and dropped may go.
    collectIfDue();
}

void WEXAScriptHostPrivate::requestExit(int code)
{
    Q_Q(WEXAScriptHost);
    if (exitRequested)
        return;
    exitRequested = true;
    // The calls the script made before go first.
    bridge->flushGuiCalls();
    stop();
    Q_EMIT q->exitRequested(code);
}

void WEXAScriptHostPrivate::reportUncaught(const QJSValue &error, Uncaught kind)
{
    if (isStopped())
        return;
    const QByteArray text = describeError(error, kind).toUtf8();
    fprintf(stderr, "%s\n", text.constData());
    fflush(stderr);
    requestExit(1);
}

QString WEXAScriptHostPrivate::describeError(const QJSValue &error, Uncaught kind) const
{
    const QLatin1String what(kind == Uncaught::Rejection ? "unhandled promise rejection: " : "");
    if (!error.isError()) {
        const QLatin1String uncaught(kind == Uncaught::Rejection ? what : QLatin1String("uncaught exception: "));
        return QStringLiteral("%1: %2%3").arg(scriptFile, uncaught, error.toString());
    }
    // The stack reads "function@place" per frame, innermost first. Frames of
    // the host's own script are left out, so that an error raised by a host
    // function points at the script line that called it.
    QStringList frames;
    QString place;
    const QStringList lines = error.property(QStringLiteral("stack")).toString().split(QLatin1Char('\n'),
                                                                                    Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const int at = line.lastIndexOf(QLatin1Char('@'));
        const QString where = line.mid(at + 1);
        if (where.startsWith(QLatin1String(PreludeUrl)))
            continue;
        const QString function = at > 0 ? line.left(at) : QString();
        if (place.isEmpty())
            place = localPlace(where);
        frames.append(function.isEmpty() || function.startsWith(QLatin1Char('%'))
                          ? QStringLiteral("    at %1").arg(localPlace(where))
                          : QStringLiteral("    at %1 (%2)").arg(function, localPlace(where)));
    }
    if (place.isEmpty()) {
        // An error the host's own script made (a module's rejection) has no
        // place in the script: the script's file stands for it.
        const QString file = error.property(QStringLiteral("fileName")).toString();
        const int line = error.property(QStringLiteral("lineNumber")).toInt();
        place = file.isEmpty() || file.startsWith(QLatin1String(PreludeUrl))
                    ? scriptFile
                    : localPlace(QStringLiteral("%1:%2").arg(file).arg(line));
    }
    QString text = QStringLiteral("%1: %2%3").arg(place, what, error.toString());
    // An exception's own line says where it was thrown: its stack adds to
    // it from two frames on. A rejection is reported away from where its
    // error was made, so its stack comes whole, as Node gives it.
    if (frames.size() > 1 || (kind == Uncaught::Rejection && !frames.isEmpty()))
        text += QLatin1Char('\n') + frames.join(QLatin1Char('\n'));
    return text + missingModuleNotes(error, place);
}

QString WEXAScriptHostPrivate::missingModuleNotes(const QJSValue &error, const QString &place) const
{
    // What the engine says of a missing module in use: "Cannot call method
    // 'x' of undefined", "Cannot read property 'x' of undefined".
    if (missingModules.isEmpty() || error.property(QStringLiteral("name")).toString() != QLatin1String("TypeError")
        || !error.property(QStringLiteral("message")).toString().contains(QLatin1String("undefined")))
        return QString();
    // A lookup on the error's own line is its cause; otherwise any may be.
    QVector<MissingModule> causes;
    for (const MissingModule &m : missingModules) {
        if (m.place == place)
            causes.append(m);
    }
    if (causes.isEmpty())
        causes = missingModules;
    const QString loaded = libraries.isEmpty() ? QStringLiteral("none") : libraries.join(QStringLiteral(", "));
    QString notes;
    for (const MissingModule &m : qAsConst(causes)) {
        notes += QStringLiteral("\n%1: NativeModules.%2 is not a loaded module; loaded libraries: %3")
                     .arg(m.place, m.name, loaded);
    }
    return notes;
}

QString WEXAScriptHostPrivate::scriptPlace() const
{
    const QVector<QV4::StackFrame> stack = engine->handle()->stackTrace();
    for (const QV4::StackFrame &frame : stack) {
        if (!frame.source.startsWith(QLatin1String(PreludeUrl)))
            return localPlace(QStringLiteral("%1:%2").arg(frame.source).arg(frame.line));
    }
    return scriptFile;
}

void WEXAScriptHostPrivate::addCallback(qint64 id, qint64 first, int count, QJSValue function)
{
    // Moved in: a copy of a QJSValue is a new handle in the engine.
    Callback &callback = callbacks[id];
    callback.function = std::move(function);
    callback.first = first;
    callback.count = count;
}

void WEXAScriptHostPrivate::removeCallbacks(qint64 first, int count)
{
    for (qint64 id = first; id < first + count; ++id)
        callbacks.remove(id);
}
