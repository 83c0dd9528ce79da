#include "wexahostreference.h"
#include "wexascripthost.h"

#include <wexabridge.h>
#include <wexamodule.h>
#include <wexaview.h>

#include <QtCore/QHash>
#include <QtCore/QMetaProperty>
#include <QtCore/QMetaType>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cstdio>

namespace {

const char TypeNameEvent[] = "ZUDDirectEventBlock";

QString code(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('|'), QLatin1String("\\|"));
    return QLatin1Char('`') + escaped + QLatin1Char('`');
}

// A cell of a table: no line breaks, no bare bars.
QString cell(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Bars inside code spans are escaped by code(); the others here.
    QString out;
    bool inCode = false;
    for (int i = 0; i < escaped.size(); ++i) {
        const QChar c = escaped.at(i);
        if (c == QLatin1Char('`'))
            inCode = !inCode;
        if (c == QLatin1Char('|') && (i == 0 || escaped.at(i - 1) != QLatin1Char('\\')))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

// A method's note as an item of the list under the method table: a long
// note's later paragraphs and bullets are indented under its first line.
QString listItem(const QString &name, const QString &note)
{
    QStringList lines = note.split(QLatin1Char('\n'));
    for (int i = 1; i < lines.size(); ++i) {
        if (!lines.at(i).isEmpty())
            lines[i].prepend(QLatin1String("  "));
    }
    return QStringLiteral("- %1: %2\n").arg(code(name), lines.join(QLatin1Char('\n')));
}

// What a script gives or gets for a value of a Qt type, in the script's own
// terms; empty for a type that says nothing by itself (QVariant and the
// like), which a note must then describe.
QString scriptForm(int type, const QByteArray &typeName)
{
    switch (type) {
    case QMetaType::Bool:
        return QStringLiteral("boolean");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return QStringLiteral("number (integer)");
    case QMetaType::Double:
    case QMetaType::Float:
        return QStringLiteral("number");
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return QStringLiteral("text");
    case QMetaType::QStringList:
        return QStringLiteral("list of texts");
    case QMetaType::QColor:
        return QStringLiteral("a colour (\"#RRGGBB\", \"#AARRGGBB\", \"rgb(r,g,b)\", \"rgba(r,g,b,a)\", a colour name, "
                              "or a number 0xAARRGGBB)");
    case QMetaType::QSize:
        return QStringLiteral("map {width, height} in pixels (or a list [width, height])");
    case QMetaType::QRect:
        return QStringLiteral("map {x, y, width, height} in pixels (or a list [x, y, width, height])");
    case QMetaType::QPoint:
        return QStringLiteral("map {x, y} in pixels (or a list [x, y])");
    case QMetaType::QUrl:
        return QStringLiteral("text (a URL)");
    case QMetaType::QDate:
        return QStringLiteral("text (a date, \"YYYY-MM-DD\")");
    case QMetaType::QTime:
        return QStringLiteral("text (a time, \"hh:mm:ss\" or \"hh:mm:ss.zzz\")");
    case QMetaType::QDateTime:
        return QStringLiteral("text (a date and time, ISO 8601: \"YYYY-MM-DDThh:mm:ss\")");
    default:
        break;
    }
    if (QMetaType::typeFlags(type) & QMetaType::IsEnumeration) {
        return QStringLiteral("number (a %1 value)").arg(QString::fromLatin1(typeName));
    }
    return QString();
}

// An enum or flags prop: the runtime takes the number or the key names.
QString enumForm(const QMetaEnum &e)
{
    const QString name = QString::fromLatin1(e.scope()) + QLatin1String("::") + QString::fromLatin1(e.name());
    QStringList keys;
    for (int i = 0; i < e.keyCount() && i < 12; ++i)
        keys.append(QStringLiteral("%1 = %2").arg(QString::fromLatin1(e.key(i))).arg(e.value(i)));
    if (e.keyCount() > 12)
        keys.append(QStringLiteral("…"));
    return QStringLiteral("number (%1%2: %3), or text naming its keys%4 (an unknown name gives 0)")
        .arg(name, e.isFlag() ? QStringLiteral(" flags") : QString(), keys.join(QStringLiteral(", ")),
             e.isFlag() ? QStringLiteral(" joined by \"|\"") : QString());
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
        return QStringLiteral("text");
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
            return QStringLiteral("text");
        return QLatin1Char('"') + text + QLatin1Char('"');
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return QStringLiteral("list");
    case QMetaType::QVariantMap:
        return QStringLiteral("map");
    default:
        return value.isValid() ? QString::fromLatin1(value.typeName()) : QStringLiteral("null");
    }
}

QString kindText(const WEXAMethodInfo &info)
{
    switch (info.kind) {
    case WEXAMethodKind::Method:
        return wexaCallbackPlaces(info) == 0 ? QStringLiteral("nothing") : QStringLiteral("callbacks");
    case WEXAMethodKind::Sync:
        return QStringLiteral("returns");
    case WEXAMethodKind::Promise:
        return QStringLiteral("promise");
    default:
        return QString();
    }
}

// The notes of one module by item, and which of them were used.
class ModuleNotes
{
public:
    ModuleNotes(const QString &module, QStringList *problems)
        : m_module(module), m_problems(problems)
    {
        for (const WEXAHostReference::Note *n = WEXAHostReference::notes(); n->module; ++n) {
            if (m_module == QLatin1String(n->module))
                m_notes.insert(QString::fromLatin1(n->item), QString::fromUtf8(n->text));
        }
    }

    QString take(const QString &item)
    {
        m_used.insert(item);
        return m_notes.value(item);
    }
    QString take(const char *kind, const QString &name) { return take(QLatin1String(kind) + name); }
    // Notes of one kind, by name (device channels).
    QStringList namesOf(const char *kind) const
    {
        QStringList names;
        const QString prefix = QLatin1String(kind);
        for (auto it = m_notes.cbegin(); it != m_notes.cend(); ++it) {
            if (it.key().startsWith(prefix))
                names.append(it.key().mid(prefix.size()));
        }
        names.sort();
        return names;
    }
    void missing(const QString &what)
    {
        m_problems->append(QStringLiteral("%1: %2 is not described").arg(m_module, what));
    }
    // Every note must name something of the module.
    void checkUsed()
    {
        for (auto it = m_notes.cbegin(); it != m_notes.cend(); ++it) {
            if (!m_used.contains(it.key()))
                m_problems->append(QStringLiteral("%1: the note on %2 names nothing").arg(m_module, it.key()));
        }
    }

private:
    QString m_module;
    QStringList *m_problems;
    QHash<QString, QString> m_notes;
    QSet<QString> m_used;
};

void writeMethods(QString *out, WEXAModule *module, ModuleNotes *notes)
{
    QList<WEXAMethodInfo> methods = WEXABridge::methodsOf(module);
    if (methods.isEmpty())
        return;
    std::stable_sort(methods.begin(), methods.end(), [](const WEXAMethodInfo &a, const WEXAMethodInfo &b) {
        return a.name < b.name;
    });
    QString list;
    QSet<QByteArray> seen;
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
        if (seen.contains(info.name))
            continue;
        seen.insert(info.name);
        const QString note = notes->take("method:", QString::fromLatin1(info.name));
        if (!note.isEmpty())
            list += listItem(QString::fromLatin1(info.name), note);
    }
    if (!list.isEmpty())
        *out += QLatin1Char('\n') + list;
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

void writeEvents(QString *out, WEXAModule *module, ModuleNotes *notes)
{
    auto *emitter = qobject_cast<EventEmitter *>(module);
    if (!emitter)
        return;
    QStringList events = emitter->supportedEvents();
    if (events.isEmpty())
        return;
    events.sort();
    *out += QStringLiteral("\nEvents (`new NativeEventEmitter(NativeModules.%1).addListener(name, fn)`):\n\n"
                           "| event | body |\n|---|---|\n")
                .arg(QString::fromLatin1(module->moduleName()));
    for (const QString &event : qAsConst(events)) {
        const QString note = notes->take("emit:", event);
        if (note.isEmpty())
            notes->missing(QStringLiteral("the body of event %1").arg(event));
        *out += QStringLiteral("| %1 | %2 |\n").arg(code(event), cell(note));
    }
}

void writeDeviceEvents(QString *out, ModuleNotes *notes)
{
    const QStringList channels = notes->namesOf("device:");
    for (const QString &channel : channels) {
        *out += QStringLiteral("\nDevice events on %1 (`DeviceEventEmitter.addListener(\"%2\", fn)`): %3\n")
                    .arg(code(channel), channel, notes->take("device:", channel));
    }
}

// One prop or event prop of a view as the script sees it.
struct ViewItem
{
    bool event = false;
    QString text; // prop: its value; event: its body
    QString note; // event: what the table's flags say
};

// The body of an event bound to a signal: its arguments under their names,
// "arg0", "arg1"... where the signal names none.
QString signalBody(const QMetaMethod &signal, bool *untyped)
{
    QStringList keys;
    const QList<QByteArray> names = signal.parameterNames();
    for (int i = 0; i < signal.parameterCount(); ++i) {
        const int type = signal.parameterType(i);
        if (type == QMetaType::UnknownType)
            continue; // the runtime leaves such arguments out
        const QString key = names.value(i).isEmpty() ? QStringLiteral("arg%1").arg(i)
                                                     : QString::fromLatin1(names.at(i));
        QString form = scriptForm(type, QMetaType::typeName(type));
        if (form.isEmpty()) {
            *untyped = true;
            form = type == QMetaType::QVariantMap ? QStringLiteral("map")
                 : type == QMetaType::QVariantList ? QStringLiteral("list") : QStringLiteral("any value");
        }
        // Enum arguments arrive as numbers.
        if (QMetaType::typeFlags(type) & QMetaType::IsEnumeration)
            form = QStringLiteral("number (%1)").arg(QString::fromLatin1(QMetaType::typeName(type)));
        keys.append(QStringLiteral("%1 (%2)").arg(code(key), form));
    }
    return keys.join(QStringLiteral(", "));
}

// The type a prop is converted to: the Qt property the runtime writes.
QString propForm(const QMetaProperty &property)
{
    if (property.isEnumType())
        return enumForm(property.enumerator());
    return scriptForm(property.userType(), property.typeName());
}

QMap<QString, ViewItem> describeView(ViewManager *manager, WEXAView *view, ModuleNotes *notes)
{
    WEXAPropTableList tables;
    manager->propConfig(QString(), &tables);
    QMap<QString, const WEXAPropConfig *> configs;
    // The manager's own table comes first and wins over its bases'.
    for (const WEXAPropTable *table : qAsConst(tables)) {
        if (!table)
            continue;
        for (auto it = table->cbegin(); it != table->cend(); ++it) {
            if (!configs.contains(it.key()))
                configs.insert(it.key(), &it.value());
        }
    }
    QWidget *widget = view->widget();
    QMap<QString, ViewItem> items;
    for (auto it = configs.cbegin(); it != configs.cend(); ++it) {
        const QString &key = it.key();
        const WEXAPropConfig &config = *it.value();
        ViewItem item;
        item.event = config.typeName && qstrcmp(config.typeName, TypeNameEvent) == 0;
        if (item.event) {
            QStringList flags;
            if (config.flags & 1)
                flags.append(QStringLiteral("changes a controlled value; the body holds `eventCount`"));
            if (config.flags & 4)
                flags.append(QStringLiteral("coalesced: a pending one may be replaced by a newer one"));
            item.note = flags.join(QStringLiteral("; "));
            const QString note = notes->take("event:", key);
            bool untyped = false;
            if (config.kind == 4 && config.extra && config.extra[0] == '2') {
                const QByteArray signature = QMetaObject::normalizedSignature(config.extra + 1);
                const int index = widget->metaObject()->indexOfSignal(signature.constData());
                if (index < 0) {
                    notes->missing(QStringLiteral("event prop %1 (no signal %2)").arg(key, QString::fromLatin1(signature)));
                    continue;
                }
                item.text = signalBody(widget->metaObject()->method(index), &untyped);
                if (item.text.isEmpty())
                    item.text = QStringLiteral("no other keys");
            } else {
                untyped = true; // sent by the view's code: only a note tells
            }
            if (!note.isEmpty())
                item.text = item.text.isEmpty() ? note : item.text + QStringLiteral(". ") + note;
            else if (untyped)
                notes->missing(QStringLiteral("the body of event prop %1").arg(key));
            items.insert(key, item);
            continue;
        }
        QObject *target = widget;
        QByteArray name = key.toLatin1();
        if (config.kind == 2)
            target = manager;
        else if (config.kind == 3 && config.extra)
            name = QByteArray(config.extra);
        const int index = target->metaObject()->indexOfProperty(name.constData());
        const QString note = notes->take("prop:", key);
        if (index < 0 || !target->metaObject()->property(index).isWritable()) {
            // The runtime takes it and writes nothing.
            item.text = QStringLiteral("any value; accepted and ignored");
        } else {
            item.text = propForm(target->metaObject()->property(index));
        }
        if (!note.isEmpty())
            item.text = item.text.isEmpty() ? note : item.text + QStringLiteral("; ") + note;
        else if (item.text.isEmpty())
            notes->missing(QStringLiteral("the value of prop %1").arg(key));
        items.insert(key, item);
    }
    // Props the table has not but the view's layout node takes (a label's
    // text): the runtime writes them there.
    if (WEXAShadowView *shadow = view->shadowView()) {
        const QMetaObject *meta = shadow->metaObject();
        for (int i = WEXAShadowView::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            const QString key = QString::fromLatin1(property.name());
            if (!property.isWritable() || items.contains(key))
                continue;
            ViewItem item;
            item.text = propForm(property);
            const QString note = notes->take("prop:", key);
            if (!note.isEmpty())
                item.text = item.text.isEmpty() ? note : item.text + QStringLiteral("; ") + note;
            else if (item.text.isEmpty())
                notes->missing(QStringLiteral("the value of prop %1").arg(key));
            items.insert(key, item);
        }
    }
    return items;
}

void writeView(QString *out, ViewManager *manager, WEXABridge *bridge, ModuleNotes *notes)
{
    UIManager *ui = bridge ? bridge->uiManager() : nullptr;
    if (!ui)
        return;
    const QString viewName = manager->getViewName();
    const int tag = ui->allocateTag();
    if (!ui->createView(tag, viewName, 0, QVariantMap())) {
        // A base of other views' managers: its props show under each of them.
        *out += QStringLiteral("\nMakes no view (`UIManager.createView` with %1 fails).\n").arg(code(viewName));
        return;
    }
    WEXAView *view = ui->findView(tag);
    const QMap<QString, ViewItem> items = view && view->widget() ? describeView(manager, view, notes)
                                                                 : QMap<QString, ViewItem>();
    ui->dropView(tag);
    *out += QStringLiteral("\nView %1 (`UIManager.createView(tag, \"%2\", rootTag, props)`).\n")
                .arg(code(viewName), viewName);
    QString propRows;
    QString eventRows;
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        if (it->event) {
            eventRows += QStringLiteral("| %1 | %2 | %3 |\n").arg(code(it.key()), cell(it->text), cell(it->note));
        } else {
            propRows += QStringLiteral("| %1 | %2 |\n").arg(code(it.key()), cell(it->text));
        }
    }
    if (!propRows.isEmpty())
        *out += QStringLiteral("\n| prop | value |\n|---|---|\n") + propRows;
    if (!eventRows.isEmpty())
        *out += QStringLiteral("\n| event prop | body (besides `target`) | note |\n|---|---|---|\n") + eventRows;
}

const char Introduction[] =
    "# Module reference\n\n"
    "What scripts see of the modules of the module libraries: `NativeModules.<Module>` with its\n"
    "methods, events and constants, and the views `UIManager.createView` makes, with their props\n"
    "and event props. Made by `wexa-host --reference` from the libraries themselves (their method\n"
    "tags, event lists, constants and prop tables, and one view of each kind made for the purpose),\n"
    "with the notes of `wexa/host/wexahostreferencenotes.cpp` for what no registry tells; do not\n"
    "edit it by hand (the test `check_modules_reference` compares it with the build, and fails\n"
    "when an event or an untyped value is left undescribed or a note names nothing).\n\n"
    "How to read it (see [SCRIPTING.md](../wexa/SCRIPTING.md) for calls, values and events):\n\n"
    "- *values* are named in the script's terms: number, text, boolean, list, map (a plain\n"
    "  object), a colour, an image source (a URL text, or a map {uri, width, height, scale}; a\n"
    "  file of the machine, a file: URL or a path, is read only when it is a regular file, anything\n"
    "  else failing to load as a missing file does, with the text \"not a regular file\", and is\n"
    "  judged before its bytes are read: at most 128 MiB of it (\"file too large: more than\n"
    "  134217728 bytes\"), a picture's header within the bound below, and it is read off the GUI\n"
    "  thread; a\n"
    "  picture is decoded within a bound, failing to load beyond it with the reason and a warning:\n"
    "  at most 40 000 000 pixels as decoded (\"picture too large: WxH\"; an ICO or CUR counts the\n"
    "  entry it shows, its first, at its PNG's own size, whatever its directory says, a GIF its\n"
    "  logical screen, a BMP or an XBM the size its header declares, which Qt's reader leaves out\n"
    "  or decodes whole to find; a picture read at a reduced size, as a\n"
    "  courseware page's or a board's picture is, counts what its decoder holds on the way: a\n"
    "  progressive JPEG, or one whose components come in separate scans, and an interlaced, grey,\n"
    "  palette or 16-bit PNG at their full size, whatever size is asked of them; an SVG document\n"
    "  read through its file, as a courseware page, an animation's picture or a document another\n"
    "  names, of at most 128 MiB: \"svg document too large: more than 134217728 bytes\"), and\n"
    "  for an SVG document, the pictures its `<image>` elements embed (data: URLs)\n"
    "  or name (paths, a relative one from the working folder; a file: URL is taken as such a\n"
    "  relative path, not as a URL), which QtSvg decodes whole as it reads it, at most as many\n"
    "  together, nested documents included (\"embedded picture too large: WxH\"), documents\n"
    "  nested at most 8 deep, the outer one counted (8 in all), a gzip-packed one unpacking to at\n"
    "  most 64 MiB, and a named picture only a regular file (\"embedded picture not a regular\n"
    "  file: PATH\"; a name that opens nothing is read, as QtSvg reads it, with each picture\n"
    "  suffix appended until one opens: `big` as `big.png`, say); over http(s) a picture's body\n"
    "  is taken only whole, at most\n"
    "  128 MiB of it: one cut, reset, framed or coded badly, or larger fails to load with its\n"
    "  error, as for `trans_events`), or any value (kept as it is given).\n"
    "  An ArrayBuffer is what a native byte array becomes; `null` and `undefined` are no value.\n"
    "- *arguments*: what the script gives, in order; a method's `length` is their number (of its\n"
    "  shortest form, where a method has several).\n"
    "- *answer*: `returns`: the call returns the answer; `callbacks`: the trailing function\n"
    "  arguments, in the places named `callback` (or `success` and `error`), are called with the\n"
    "  answer (spread as arguments), at most one of them, once; `promise`: the call returns a\n"
    "  Promise; `nothing`: the method takes no callback and answers nothing (a function given\n"
    "  to it is a `TypeError`); what it did shows in what later calls answer.\n"
    "- *thread*: where the method runs: the GUI thread (its call is handed over to it, see\n"
    "  SCRIPTING.md) or the script thread (it runs within the call).\n"
    "- *constants*: properties of the module object; a text that depends on the machine (a\n"
    "  path, say) shows as `text`.\n"
    "- *props*: every view also takes `style: {left, top, width, height}` (pixels; a missing\n"
    "  width or height comes from the view's size hint); a view with a layout node also takes\n"
    "  `objectName` and ignores it. Any other name is ignored (with `--debug`, a warning\n"
    "  \"unknown prop or event\" names it once).\n"
    "- *event props*: functions given as props; they are called with the event's body, a map\n"
    "  that always holds `target`, the view's tag. A body key `argN` is the Nth argument of a\n"
    "  signal that names none. An event prop that *changes a controlled value* raises the view's\n"
    "  event count and carries it as `eventCount` (compare it with `mostRecentEventCount`).\n";

} // namespace

QString WEXAHostReference::markdown(const QList<WEXAHostLibraryModules> &libraries, QStringList *problems)
{
    QString out = QString::fromUtf8(Introduction);
    WEXABridge *bridge = nullptr;
    QSet<QString> names;
    for (const WEXAHostLibraryModules &library : libraries) {
        names.insert(library.library);
        for (WEXAModule *module : library.modules) {
            if (!bridge)
                bridge = module->bridge();
        }
    }
    // Other libraries than the shipped pair (a test's) have no notes: only
    // the pair is held to them.
    const bool shipped = names.contains(QStringLiteral("libvogui")) && names.contains(QStringLiteral("libvomod"));
    QStringList found;
    QStringList ignored;
    QStringList *collect = !shipped ? &ignored : problems ? problems : &found;
    problems = collect;
    QSet<QString> described;
    for (const WEXAHostLibraryModules &library : libraries) {
        QList<WEXAModule *> modules = library.modules;
        std::sort(modules.begin(), modules.end(), [](WEXAModule *a, WEXAModule *b) {
            return qstrcmp(a->moduleName(), b->moduleName()) < 0;
        });
        out += QStringLiteral("\n## %1\n").arg(library.library);
        for (WEXAModule *module : qAsConst(modules)) {
            const QString name = QString::fromLatin1(module->moduleName());
            described.insert(name);
            ModuleNotes notes(name, problems);
            out += QStringLiteral("\n### %1\n").arg(name);
            const QString about = notes.take(QStringLiteral("module"));
            if (!about.isEmpty())
                out += QLatin1Char('\n') + about + QLatin1Char('\n');
            writeMethods(&out, module, &notes);
            writeEvents(&out, module, &notes);
            writeDeviceEvents(&out, &notes);
            writeConstants(&out, module);
            if (auto *manager = qobject_cast<ViewManager *>(module))
                writeView(&out, manager, bridge, &notes);
            notes.checkUsed();
        }
    }
    // A note on a module that is not loaded names nothing either.
    for (const Note *n = notes(); n->module; ++n) {
        const QString module = QString::fromLatin1(n->module);
        if (!described.contains(module)) {
            problems->append(QStringLiteral("%1: the note on %2 names no loaded module")
                                 .arg(module, QString::fromLatin1(n->item)));
            described.insert(module); // once per module
        }
    }
    for (const QString &problem : qAsConst(found))
        fprintf(stderr, "wexa-host: reference: %s\n", problem.toUtf8().constData());
    return out;
}
