// A small seeded fuzzer of the script methods: every tagged method of every
// module a library loads is found through the runtime's own method table and
// called with hostile values (huge and negative numbers, NaN and infinities,
// empty, NUL-bearing and very long texts, nested lists and maps, wrong
// types). A module added later is covered without a change here.
//
// Everything stays inside one temporary folder: it is the working folder,
// the data folder, the home, the config folder and the folder of temporary
// files, and every argument that names a file (by its parameter's name) is
// a path below it. There is no session bus.
// Network addresses point at closed ports on 127.0.0.1. Methods that start
// or stop programs or quit the application are never called.
//
// The run is deterministic (a fixed seed, methods in name order) and
// bounded (CallsPerLibrary calls); afterwards the runtime must still answer
// a plain call.
//
// The view tree gets the same treatment: views of every kind the GUI library
// has, made with extreme frames and long item lists, children lists that
// would make a view its own ancestor (directly, through other views or
// through a root view inside one of them), updates and drops; the cycles
// must be refused and every frame must stay within what a widget holds.

#include <wexatestkit.h>

#include <wexarootview.h>

#include <QtCore/QDir>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

#if defined(__SANITIZE_ADDRESS__)
// A window of the largest size Qt's geometry holds asks for a backing store
// no malloc gives; the release allocator answers null and Qt draws nothing.
// The sanitizer's allocator must answer the same instead of aborting.
// Visible, so the sanitizer finds it in a build that hides symbols by default.
extern "C" __attribute__((visibility("default"))) const char *__asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace {

constexpr int CallsPerLibrary = 400;
constexpr int ViewOperations = 600;
// Long enough to show a cost that grows with the square of the count.
constexpr int LongListSize = 1500;
constexpr quint32 Seed = 0x5eed1107;

// Module::method pairs that would start, stop or reveal programs, or quit.
const char *const Excluded[] = {
    "RNProcessManager::startProcess", "RNProcessManager::killProcess", "RNProcessManager::startDetached",
    "RNProcessManager::startElevated", "RNProcessManager::showWindow", "RNAppUtils::quitApp",
};

// Parameters that take a file or folder, and those that take an address.
const char *const PathParameters[] = {"path", "filepath", "from", "to", "outdir", "fileName", "file", "dir"};
const char *const CallbackParameters[] = {"callback", "resolver", "rejecter", "resolve", "reject", "success", "error"};

bool isOneOf(const QByteArray &name, const char *const *list, size_t count)
{
    return std::any_of(list, list + count, [&](const char *entry) { return name == entry; });
}

class Generator
{
public:
    Generator(quint32 seed, const QString &playDir) : m_rng(seed), m_playDir(playDir) {}

    int below(int n) { return int(m_rng.bounded(quint32(n))); }
    bool chance(int percent) { return below(100) < percent; }

    QVariant number()
    {
        static const double nan = std::numeric_limits<double>::quiet_NaN();
        static const double inf = std::numeric_limits<double>::infinity();
        switch (below(16)) {
        case 0: return qint64(INT_MAX);
        case 1: return qint64(INT_MIN);
        case 2: return qint64(LLONG_MAX);
        case 3: return qint64(LLONG_MIN);
        case 4: return nan;
        case 5: return inf;
        case 6: return -inf;
        case 7: return 1e308;
        case 8: return -1e308;
        case 9: return qint64(1) << 31;
        case 10: return -1;
        case 11: return 0.5;
        case 12: return std::ldexp(1.0, 53);
        default: return below(5); // small ids hit the objects made so far
        }
    }

    QString text()
    {
        switch (below(12)) {
        case 0: return QString();
        case 1: return QString(QChar(0));
        case 2: return QStringLiteral("a") + QChar(0) + QStringLiteral("b");
        case 3: return QString(70000, QLatin1Char('x'));
        case 4: return QStringLiteral("%s%n%x%d");
        case 5: return QString::fromUtf8("\xf0\x9f\x98\x80 \xc3\xbc \xe2\x80\xae");
        case 6: return QStringLiteral("'; DROP TABLE t; --");
        case 7: return QStringLiteral("1e309");
        case 8: return QStringLiteral("\n\r\t\x7f");
        case 9: return QStringLiteral("#zzzzzz");
        case 10: return QStringLiteral("null");
        default: return QString::number(below(5));
        }
    }

    // A path below the play folder, or an empty text.
    QString path()
    {
        static const char *const names[] = {"", "a", "a/b", "b.txt", "c.ini", "d.db", "e.7z", "a/b/c/d", "x.lock",
                                            "sp ace", "f.pvd"};
        if (chance(8))
            return QString();
        QString name = QLatin1String(names[below(int(sizeof names / sizeof *names))]);
        if (chance(8))
            name += QString(300, QLatin1Char('n'));
        if (chance(8))
            name += QChar(0) + QStringLiteral("tail");
        return name.isEmpty() ? m_playDir : m_playDir + QLatin1Char('/') + name;
    }

    QString url()
    {
        static const char *const urls[] = {"http://127.0.0.1:1/x", "https://127.0.0.1:1/x", "ftp://127.0.0.1:1/x",
                                           "", "not a url", "http://127.0.0.1:1/%00%ff", "data:,abc"};
        return QLatin1String(urls[below(int(sizeof urls / sizeof *urls))]);
    }

    QVariant value(int depth = 2)
    {
        static const char *const keys[] = {"name", "path", "dblocation", "dbname", "sql", "params", "executes",
                                           "dbargs", "ex", "x", "y", "width", "height", "unit", "geometry",
                                           "skiparea", "parent", "style", "title_height", "border_size", "qid"};
        switch (below(depth > 0 ? 9 : 6)) {
        case 0: return QVariant();
        case 1: return chance(50);
        case 2:
        case 3: return number();
        case 4: return text();
        case 5: return QByteArray(below(64), char(below(256)));
        case 6:
        case 7: {
            QVariantMap map;
            const int n = below(6);
            for (int i = 0; i < n; ++i) {
                const QString key = chance(85) ? QLatin1String(keys[below(int(sizeof keys / sizeof *keys))]) : text();
                map.insert(key, (key == QLatin1String("name") || key == QLatin1String("path")) && chance(50)
                                    ? QVariant(path())
                                    : value(depth - 1));
            }
            return map;
        }
        default: {
            QVariantList list;
            const int n = below(6);
            for (int i = 0; i < n; ++i)
                list.append(value(depth - 1));
            return list;
        }
        }
    }

    QVariant argument(const QByteArray &parameter)
    {
        if (isOneOf(parameter, PathParameters, sizeof PathParameters / sizeof *PathParameters))
            return chance(85) ? QVariant(path()) : value(0);
        if (parameter == "url")
            return url();
        return value();
    }

private:
    QRandomGenerator m_rng;
    QString m_playDir;
};

struct Target
{
    WEXAModule *module;
    WEXAMethodInfo info;
    QByteArray label; // Module::method
};

} // namespace

class tst_MethodFuzz : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void fuzz_data();
    void fuzz();
    void viewTree();

private:
    QTemporaryDir m_dir;
    QString m_play;
    QString m_oldCurrent;
};

void tst_MethodFuzz::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_play = m_dir.filePath(QStringLiteral("work/play"));
    QVERIFY(QDir().mkpath(m_play));
    for (const char *sub : {"home", "tmp", "data", "config", "cache"})
        QVERIFY(QDir().mkpath(m_dir.filePath(QLatin1String(sub))));
    qputenv("HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("home"))));
    qputenv("TMPDIR", QFile::encodeName(m_dir.filePath(QStringLiteral("tmp"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("cache"))));
    // No desktop session either: the screen saver and the file manager are
    // reached over the session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(m_dir.filePath(QStringLiteral("no-bus"))));
    ZUDSetAppDataDir(m_dir.filePath(QStringLiteral("data")));
    m_oldCurrent = QDir::currentPath();
}

void tst_MethodFuzz::cleanupTestCase() { QDir::setCurrent(m_oldCurrent); }

void tst_MethodFuzz::fuzz_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<QByteArray>("probeModule");
    QTest::addColumn<QByteArray>("probeMethod");
    QTest::addColumn<QVariantList>("probeArgs");
    QTest::newRow("vomod") << "vomod" << QByteArray("RNFileManager") << QByteArray("existsSync")
                           << QVariantList{QStringLiteral("/")};
    QTest::newRow("vogui") << "vogui" << QByteArray("RCTQWinManager") << QByteArray("screenGeometrySync")
                           << QVariantList{0, false};
}

void tst_MethodFuzz::fuzz()
{
    QFETCH(QString, library);
    QFETCH(QByteArray, probeModule);
    QFETCH(QByteArray, probeMethod);
    QFETCH(QVariantList, probeArgs);
    // A script may remove the play folder: each library starts with one.
    QVERIFY(QDir().mkpath(m_play));
    QVERIFY(QDir::setCurrent(m_play));

    WexaTestKit kit;
    const QList<WEXAModule *> before = kit.bridge()->modules();
    QString error;
    QVERIFY2(kit.loadLibrary(library, &error), qPrintable(error));

    QList<Target> targets;
    const QList<WEXAModule *> modules = kit.bridge()->modules();
    for (WEXAModule *module : modules) {
        // The runtime's own script modules go with the first library.
        if (before.contains(module) && (library != QLatin1String("vomod") || !qobject_cast<WebSocketModule *>(module)))
            continue;
        const QList<WEXAMethodInfo> methods = WEXABridge::methodsOf(module);
        for (const WEXAMethodInfo &info : methods) {
            const QByteArray label = QByteArray(module->metaObject()->className()) + "::" + info.name;
            if (!isOneOf(label, Excluded, sizeof Excluded / sizeof *Excluded))
                targets.append({module, info, label});
        }
    }
    std::sort(targets.begin(), targets.end(), [](const Target &a, const Target &b) { return a.label < b.label; });
    QVERIFY(!targets.isEmpty());

    // Message boxes, menus and the screen capture run nested loops until a
    // person answers: answer them as a person would, so their calls are
    // fuzzed too and return.
    QTimer closer;
    closer.setInterval(20);
    connect(&closer, &QTimer::timeout, [] {
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else if (modal)
            modal->close();
    });
    closer.start();

    Generator gen(Seed, m_play);
    for (int call = 0; call < CallsPerLibrary; ++call) {
        const Target &t = targets.at(call % targets.size());
        // The leading parameters take values; the callback ids the kit adds.
        const QList<QByteArray> names = t.info.method.parameterNames();
        QVariantList args;
        for (const QByteArray &name : names) {
            if (t.info.kind != WEXAMethodKind::Sync
                && isOneOf(name, CallbackParameters, sizeof CallbackParameters / sizeof *CallbackParameters))
                break;
            args.append(gen.argument(name));
        }
        const WexaCall c = kit.call(t.module, t.info.name.constData(), args);
        QVERIFY2(c.ok, qPrintable(t.label + ": " + c.error.toUtf8()));
        if (call % 16 == 15) {
            kit.runtime()->runOnJsThreadAndWait([] {});
            QCoreApplication::processEvents();
        }
    }
    kit.runtime()->runOnJsThreadAndWait([] {});
    kit.drain();

    // The runtime still answers, on the GUI thread and on the script thread.
    WEXAModule *probe = kit.module(QString::fromLatin1(probeModule));
    QVERIFY(probe);
    const WexaCall answer = kit.call(probe, probeMethod.constData(), probeArgs);
    QVERIFY2(answer.ok, qPrintable(answer.error));
    QVERIFY(answer.result.isValid());
    bool ran = false;
    kit.runtime()->runOnJsThreadAndWait([&ran] { ran = true; });
    QVERIFY(ran);
    QDir::setCurrent(m_oldCurrent);
}

namespace {

// An extreme number for a frame.
QVariant frameNumber(Generator &gen)
{
    static const QVariant values[] = {qint64(INT_MIN), qint64(INT_MAX), 1e308, -1e308, 1e9, -1,
                                      std::numeric_limits<double>::quiet_NaN(),
                                      std::numeric_limits<double>::infinity(), 0, 40};
    return values[gen.below(int(sizeof values / sizeof *values))];
}

QVariantMap extremeStyle(Generator &gen)
{
    QVariantMap style;
    for (const char *key : {"left", "top", "width", "height"}) {
        if (gen.chance(80))
            style.insert(QLatin1String(key), frameNumber(gen));
    }
    return style;
}

// A long list for a prop that takes one: texts, numbers or small maps.
QVariant longList(Generator &gen, int metaType)
{
    const int n = gen.chance(50) ? LongListSize : gen.below(LongListSize);
    if (metaType == QMetaType::QStringList) {
        QStringList list;
        for (int i = 0; i < n; ++i)
            list.append(QStringLiteral("item %1").arg(i));
        return list;
    }
    QVariantList list;
    const int shape = gen.below(3);
    for (int i = 0; i < n; ++i) {
        if (shape == 0)
            list.append(QStringLiteral("item %1").arg(i));
        else if (shape == 1)
            list.append(i);
        else
            list.append(QVariantMap{{"id", i}, {"name", QStringLiteral("item %1").arg(i)}, {"title", i}});
    }
    return list;
}

// Props typed as lists, and the item lists of menus, combo boxes and tab
// bars, which take any value.
bool takesList(const QString &key, const WEXAPropConfig &cfg)
{
    if (cfg.kind == 4)
        return false;
    return cfg.metaType == QMetaType::QVariantList || cfg.metaType == QMetaType::QStringList
           || (qstrcmp(cfg.typeName, "QVariant") == 0 && key.endsWith(QLatin1String("items"), Qt::CaseInsensitive));
}

} // namespace

void tst_MethodFuzz::viewTree()
{
    WexaTestKit kit;
    QString error;
    QVERIFY2(kit.loadLibrary(QStringLiteral("vogui"), &error), qPrintable(error));
    UIManager *ui = kit.bridge()->uiManager();

    // Every view kind and its list props, in name order.
    QMap<QString, QStringList> kinds;
    for (WEXAModule *module : kit.bridge()->modules()) {
        auto *manager = qobject_cast<ViewManager *>(module);
        if (!manager)
            continue;
        WEXAPropTableList tables;
        manager->propConfig(QString(), &tables);
        QStringList lists;
        for (const WEXAPropTable *table : qAsConst(tables)) {
            if (!table)
                continue;
            for (auto it = table->cbegin(); it != table->cend(); ++it) {
                if (takesList(it.key(), it.value()))
                    lists.append(it.key());
            }
        }
        kinds.insert(manager->getViewName(), lists);
    }
    QVERIFY(kinds.size() > 10);
    int listProps = 0;
    for (const QStringList &lists : qAsConst(kinds))
        listProps += lists.size();
    qInfo("%d view kinds, %d list props", int(kinds.size()), listProps);
    const QStringList names = kinds.keys();

    // A root view inside the first view made, so that a children list of
    // the root can hold one of its ancestors.
    QWidget host;
    QPointer<WEXARootView> root; // goes with the view it is in

    Generator gen(Seed ^ 0x7ee, m_play);
    QList<int> tags;
    int nextTag = 2, refused = 0, created = 0;
    auto someTag = [&] { return tags.at(gen.below(tags.size())); };
    for (int op = 0; op < ViewOperations; ++op) {
        const int what = tags.size() < 4 ? 0 : gen.below(10);
        if (what <= 2) {
            // A view of the next kind in turn, with hostile layout and lists.
            const QString kind = names.at(nextTag / 2 % names.size());
            QVariantMap props{{"style", extremeStyle(gen)}};
            for (const QString &list : kinds.value(kind))
                props.insert(list, longList(gen, QMetaType::QVariantList));
            const int tag = nextTag;
            nextTag += 2;
            if (ui->createView(tag, kind, 0, props, &error)) {
                tags.append(tag);
                ++created;
            }
            if (!root && !tags.isEmpty() && op < ViewOperations / 2) {
                root = new WEXARootView(&host, Qt::WindowFlags(), "FuzzRoot");
                root->setHostWidget(&host);
                root->startApplication(kit.bridge(), QStringLiteral("fuzz"), QVariantMap());
                if (QWidget *w = ui->findView(tags.first())->widget())
                    root->setParent(w);
            }
        } else if (what <= 5) {
            // Children: now and then one that is the parent or above it.
            const int parent = gen.chance(15) && root ? root->rootTag() : someTag();
            QList<int> children;
            const int n = 1 + gen.below(4);
            for (int i = 0; i < n; ++i)
                children.append(someTag());
            if (gen.chance(30))
                children.append(parent & 1 ? tags.first() : parent);
            if (!ui->setChildren(parent, children, &error) && error.contains(QLatin1String("cannot be a child")))
                ++refused;
        } else if (what <= 8) {
            QVariantMap props{{"style", extremeStyle(gen)}};
            const int tag = someTag();
            if (WEXAView *view = ui->findView(tag)) {
                const QStringList lists = kinds.value(QString::fromLatin1(view->viewName()));
                if (!lists.isEmpty() && gen.chance(30))
                    props.insert(lists.at(gen.below(lists.size())), longList(gen, QMetaType::QVariantList));
            }
            ui->updateView(tag, QString(), props);
        } else if (tags.size() > 8) {
            const int tag = someTag();
            if (!(root && ui->findView(tag) && ui->findView(tag)->widget() == root->parentWidget()))
                ui->dropView(tag);
            tags.removeAll(tag);
            for (int i = tags.size() - 1; i >= 0; --i) {
                if (!ui->findView(tags.at(i)))
                    tags.removeAt(i);
            }
        }
        if (op % 32 == 31)
            QCoreApplication::processEvents();
    }
    qInfo("views made %d, left %d, cycles refused %d", created, int(tags.size()), refused);
    QVERIFY2(refused > 0, "the run made no cycle to refuse");

    // No view is its own ancestor, and every frame is within a widget's reach.
    for (int tag : qAsConst(tags)) {
        WEXAView *view = ui->findView(tag);
        if (!view)
            continue;
        int depth = 0;
        for (WEXAView *v = view->reactSuperview(); v && depth <= tags.size(); v = v->reactSuperview())
            ++depth;
        QVERIFY2(depth <= tags.size(), qPrintable(QStringLiteral("view %1 is its own ancestor").arg(tag)));
        if (QWidget *w = view->widget()) {
            int widgetDepth = 0;
            for (QWidget *p = w->parentWidget(); p && widgetDepth <= 1000; p = p->parentWidget())
                ++widgetDepth;
            QVERIFY(widgetDepth <= 1000);
            QVERIFY(qAbs(w->x()) <= QWIDGETSIZE_MAX && qAbs(w->y()) <= QWIDGETSIZE_MAX);
        }
    }
    if (root)
        root->closeViews();
    kit.runtime()->runOnJsThreadAndWait([] {});
    kit.drain();
    QVERIFY(kit.module(QStringLiteral("RCTQWinManager")));
}

QTEST_MAIN(tst_MethodFuzz)
#include "tst_methodfuzz.moc"
