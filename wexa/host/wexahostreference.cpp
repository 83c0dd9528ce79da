#include "wexahostreference.h"
#include "wexascripthost.h"

#include <wexabridge.h>
#include <wexamodule.h>
#include <wexaview.h>

#include <QtCore/QMetaType>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <algorithm>

namespace {

const char TypeNameEvent[] = "ZUDDirectEventBlock";

QString code(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('|'), QLatin1String("\\|"));
    return QLatin1Char('`') + escaped + QLatin1Char('`');
}

// What a script gives for a prop of a Qt type.
QString scriptForm(const QString &qtType, bool isEnum)
{
    if (isEnum)
        return QStringLiteral("number (enum %1)").arg(qtType);
    static const struct
    {
        const char *qt;
        const char *script;
    } forms[] = {
        {"bool", "boolean"},
        {"int", "number (integer)"},
        {"uint", "number (integer)"},
        {"qlonglong", "number (integer)"},
        {"qreal", "number"},
        {"double", "number"},
        {"float", "number"},
        {"QString", "string"},
        {"QStringList", "array of strings"},
        {"QVariantList", "array"},
        {"QVariantMap", "object"},
        {"QVariant", "any value"},
        {"QColor", "colour (\"#RRGGBB\", \"#AARRGGBB\", a name, 0xAARRGGBB)"},
        {"QSize", "size {width, height}"},
        {"QSizeF", "size {width, height}"},
        {"QRect", "rectangle {x, y, width, height}"},
        {"QRectF", "rectangle {x, y, width, height}"},
        {"QPoint", "point {x, y}"},
        {"QPointF", "point {x, y}"},
        {"QFont", "font"},
        {"QUrl", "string (URL)"},
        {"QDate", "string (date)"},
        {"QDateTime", "string (date and time)"},
    };
    for (const auto &form : forms) {
        if (qtType == QLatin1String(form.qt))
            return QString::fromLatin1(form.script);
    }
    return qtType;
}

// A constant's value as JSON would show it; what depends on the machine or
// the run (paths, long texts, the process id, the build's time) is shown by
// its type only, so that the reference reads the same on every machine.
QString constantValue(const QString &name, const QVariant &value)
{
    // These describe the running process and the build, not the module.
    if (name == QLatin1String("APPLICATION_PID"))
        return QStringLiteral("number");
    if (name == QLatin1String("BUILD_TIME"))
        return QStringLiteral("string");
    switch (value.userType()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toString();
    case QMetaType::QString: {
        const QString text = value.toString();
        if (text.contains(QLatin1Char('/')) || text.size() > 40)
            return QStringLiteral("string");
        return QLatin1Char('"') + text + QLatin1Char('"');
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return QStringLiteral("array");
    case QMetaType::QVariantMap:
        return QStringLiteral("object");
    default:
        return value.isValid() ? QString::fromLatin1(value.typeName()) : QStringLiteral("null");
    }
}

QString kindText(const WEXAMethodInfo &info)
{
    switch (info.kind) {
    case WEXAMethodKind::Method:
        return QStringLiteral("callbacks");
    case WEXAMethodKind::Sync:
        return QStringLiteral("returns");
    case WEXAMethodKind::Promise:
        return QStringLiteral("promise");
    default:
        return QString();
    }
}

void writeMethods(QString *out, WEXAModule *module)
{
    QList<WEXAMethodInfo> methods = WEXABridge::methodsOf(module);
    if (methods.isEmpty())
        return;
    std::stable_sort(methods.begin(), methods.end(), [](const WEXAMethodInfo &a, const WEXAMethodInfo &b) {
        return a.name < b.name;
    });
    *out += QStringLiteral("\n| method | arguments | answer | thread |\n|---|---|---|---|\n");
    for (const WEXAMethodInfo &info : qAsConst(methods)) {
        const QList<QByteArray> names = info.method.parameterNames();
        QStringList arguments;
        for (int i = 0; i < wexaScriptArgumentCount(info); ++i) {
            const QByteArray name = i < names.size() ? names.at(i) : QByteArray();
            arguments.append(name.isEmpty() ? QStringLiteral("arg%1").arg(i + 1) : QString::fromLatin1(name));
        }
        *out += QStringLiteral("| %1 | %2 | %3 | %4 |\n")
                    .arg(code(QString::fromLatin1(info.name)),
                         arguments.isEmpty() ? QStringLiteral("—") : code(arguments.join(QStringLiteral(", "))),
                         kindText(info),
                         info.onGuiThread ? QStringLiteral("GUI") : QStringLiteral("script"));
    }
}

void writeConstants(QString *out, WEXAModule *module)
{
    const QVariantMap constants = module->getConstants().toMap();
    if (constants.isEmpty())
        return;
    *out += QStringLiteral("\n| constant | value |\n|---|---|\n");
    for (auto it = constants.cbegin(); it != constants.cend(); ++it)
        *out += QStringLiteral("| %1 | %2 |\n").arg(code(it.key()), code(constantValue(it.key(), it.value())));
}

void writeEvents(QString *out, WEXAModule *module)
{
    auto *emitter = qobject_cast<EventEmitter *>(module);
    if (!emitter)
        return;
    QStringList events = emitter->supportedEvents();
    if (events.isEmpty())
        return;
    events.sort();
    QStringList quoted;
    for (const QString &event : qAsConst(events))
        quoted.append(code(event));
    *out += QStringLiteral("\nEvents (`new NativeEventEmitter(NativeModules.%1)`): %2.\n")
                .arg(QString::fromLatin1(module->moduleName()), quoted.join(QStringLiteral(", ")));
}

void writeView(QString *out, ViewManager *manager)
{
    WEXAPropTableList tables;
    manager->propConfig(QString(), &tables);
    QMap<QString, const WEXAPropConfig *> props;
    // The manager's own table comes first and wins over its bases'.
    for (const WEXAPropTable *table : qAsConst(tables)) {
        if (!table)
            continue;
        for (auto it = table->cbegin(); it != table->cend(); ++it) {
            if (!props.contains(it.key()))
                props.insert(it.key(), &it.value());
        }
    }
    *out += QStringLiteral("\nView `%1` (`UIManager.createView(tag, \"%1\", rootTag, props)`).\n")
                .arg(manager->getViewName());
    if (props.isEmpty())
        return;
    QString propRows;
    QString eventRows;
    for (auto it = props.cbegin(); it != props.cend(); ++it) {
        const WEXAPropConfig &config = *it.value();
        const QString typeName = config.typeName ? QString::fromLatin1(config.typeName)
                                                 : QString::fromLatin1(QMetaType::typeName(config.metaType));
        if (typeName == QLatin1String(TypeNameEvent)) {
            QString note;
            if (config.flags & 1)
                note = QStringLiteral("changes a controlled value");
            if (config.flags & 4)
                note += (note.isEmpty() ? QString() : QStringLiteral("; ")) + QStringLiteral("coalesced");
            eventRows += QStringLiteral("| %1 | %2 |\n").arg(code(it.key()), note);
        } else {
            propRows += QStringLiteral("| %1 | %2 |\n").arg(code(it.key()), scriptForm(typeName, config.flags & 2));
        }
    }
    if (!propRows.isEmpty())
        *out += QStringLiteral("\n| prop | value |\n|---|---|\n") + propRows;
    if (!eventRows.isEmpty())
        *out += QStringLiteral("\n| event prop | note |\n|---|---|\n") + eventRows;
}

} // namespace

QString WEXAHostReference::markdown(const QList<WEXAHostLibraryModules> &libraries)
{
    QString out = QStringLiteral(
        "# Module reference\n\n"
        "What scripts see of the modules of the module libraries: `NativeModules.<Module>` with its\n"
        "methods, events and constants, and the views `UIManager.createView` makes, with their props\n"
        "and event props. Made by `wexa-host --reference` from the libraries themselves; do not edit\n"
        "it by hand (the test `check_modules_reference` compares it with the build).\n\n"
        "How to read it (see [SCRIPTING.md](../wexa/SCRIPTING.md) for calls, values and events):\n\n"
        "- *arguments*: what the script gives, in order; a method's `length` is their number (of its\n"
        "  shortest form, where a method has several).\n"
        "- *answer*: `returns`: the call returns the answer; `callbacks`: the trailing function\n"
        "  arguments are called with the answer; `promise`: the call returns a Promise.\n"
        "- *thread*: where the method runs: the GUI thread (its call is handed over to it, see\n"
        "  SCRIPTING.md) or the script thread (it runs within the call).\n"
        "- *constants*: properties of the module object; a text that depends on the machine (a\n"
        "  path, say) shows as `string`.\n"
        "- *event props*: functions given as props; they are called with the event's body.\n");
    for (const WEXAHostLibraryModules &library : libraries) {
        QList<WEXAModule *> modules = library.modules;
        std::sort(modules.begin(), modules.end(), [](WEXAModule *a, WEXAModule *b) {
            return qstrcmp(a->moduleName(), b->moduleName()) < 0;
        });
        out += QStringLiteral("\n## %1\n").arg(library.library);
        for (WEXAModule *module : qAsConst(modules)) {
            out += QStringLiteral("\n### %1\n").arg(QString::fromLatin1(module->moduleName()));
            writeMethods(&out, module);
            writeEvents(&out, module);
            writeConstants(&out, module);
            if (auto *manager = qobject_cast<ViewManager *>(module))
                writeView(&out, manager);
        }
    }
    return out;
}
