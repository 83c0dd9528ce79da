/*
 * Gives scripts a set of methods whose results show how the bridge carries values, threads,
 * callbacks, promises, events and views. Callback and promise methods end in enqueueCallback() on
 * the bridge, while the synchronous ones return a QVariant directly. Answers meant to come from
 * another thread go through answerFromWorker(), whose threads stay in m_workers until the
 * destructor joins them. Roots opened by openRoot() are kept in m_roots by tag, for updateRoot()
 * and closeRoot() to find, and invalidate() deletes those still alive. A hold set through
 * holdEnd() takes effect only in invalidate(), before that deletion.
 */
#include "wexatestmodule.h"
#include "wexatestviews.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QThread>

WexaTestModule::WexaTestModule()
    : EventEmitter("WexaTestModule")
{
}

WexaTestModule::~WexaTestModule()
{
    // A std::thread destroyed while still joinable ends the process, so each one is joined here.
    // The workers never take this mutex, so holding it while joining cannot deadlock with them.
    QMutexLocker lock(&m_workersMutex);
    for (std::thread &worker : m_workers)
        worker.join();
    wexa_info("wtest", "module deleted");
}

QVariant WexaTestModule::getConstants()
{
    return QVariantMap{
        {QStringLiteral("NAME"), QStringLiteral("wexatest")},
        {QStringLiteral("ANSWER"), 42},
        {QStringLiteral("RATIO"), 0.5},
        {QStringLiteral("FLAGS"), QVariantList{1, 2, 3}},
        {QStringLiteral("NESTED"),
         QVariantMap{{QStringLiteral("deep"), QVariantMap{{QStringLiteral("value"), QStringLiteral("x")}}}}},
    };
}

void WexaTestModule::invalidate()
{
    wexa_info("wtest", "module invalidated");
    // Zero, the initial value, means no hold. The sleep comes before the roots are deleted, so
    // they stay alive during it.
    if (m_holdEnd > 0) {
        wexa_info("wtest", "holding the end");
        QThread::sleep(m_holdEnd);
    }
    // The loop runs over a copy, so m_roots is already empty while the destructors run. A root
    // destroyed earlier reads as null through its QPointer, and deleting null does nothing.
    const auto roots = m_roots;
    m_roots.clear();
    for (const QPointer<WEXARootView> &root : roots)
        delete root.data();
}

void WexaTestModule::startObserving()
{
    // The flag holds only the latest state; the counters also show repeated or unpaired calls,
    // which observing() reports.
    m_observing = true;
    ++m_starts;
    wexa_info("wtest", "start observing");
}

void WexaTestModule::stopObserving()
{
    m_observing = false;
    ++m_stops;
    wexa_info("wtest", "stop observing");
}

QString WexaTestModule::threadName() const
{
    // Compares with the thread this object lives in. A thread that is neither this one nor the
    // bridge's script thread counts as a worker, as does the script thread while there is no
    // bridge.
    if (QThread::currentThread() == thread())
        return QStringLiteral("gui");
    if (bridge() && QThread::currentThread() == bridge()->jsThread())
        return QStringLiteral("js");
    return QStringLiteral("worker");
}

void WexaTestModule::answerFromWorker(const QVariant &id, const QVariantList &args)
{
    // The bridge outlives the module, which joins its workers when deleted.
    WEXABridge *bridge = this->bridge();
    // The new thread starts inside emplace_back() and may outlast this call, so id and args are
    // captured by value. A finished thread keeps its entry until the destructor, so the vector
    // grows with each answer.
    QMutexLocker lock(&m_workersMutex);
    m_workers.emplace_back([bridge, id, args] { bridge->enqueueCallback(id, QVariant(args)); });
}

void WexaTestModule::echoUI(const QVariant &value, const QVariant &callback)
{
    // threadName() is evaluated before the answer is queued, so it names the thread this method
    // runs on, not the one that delivers the callback.
    bridge()->enqueueCallback(callback, QVariantList{value, threadName()});
}

void WexaTestModule::echoJS(const QVariant &value, const QVariant &callback)
{
    bridge()->enqueueCallback(callback, QVariantList{value, threadName()});
}

void WexaTestModule::echoWorker(const QVariant &value, const QVariant &callback)
{
    // The name is written out because threadName() would run here, on the calling thread, and not
    // on the worker.
    answerFromWorker(callback, QVariantList{value, QStringLiteral("worker")});
}

QVariant WexaTestModule::syncUI(const QVariant &value)
{
    return QVariantMap{{QStringLiteral("value"), value}, {QStringLiteral("thread"), threadName()}};
}

QVariant WexaTestModule::syncJS(const QVariant &value)
{
    return QVariantMap{{QStringLiteral("value"), value}, {QStringLiteral("thread"), threadName()}};
}

// Exactly one of the two callbacks is queued. A rejected value goes through toString(), so the
// number 5 arrives as the text "5" and a map as an empty text.
void WexaTestModule::settle(bool ok, const QVariant &value, const QVariant &resolve, const QVariant &reject)
{
    if (ok)
        bridge()->enqueueCallback(resolve, QVariantList{value});
    else
        bridge()->enqueueCallback(reject, QVariantList{value.toString()});
}

void WexaTestModule::settleUI(const QVariant &ok, const QVariant &value, const QVariant &resolve,
                              const QVariant &reject)
{
    // toBool() takes 0, an invalid value and the texts "", "0" and "false" as false, so these
    // reject.
    settle(ok.toBool(), value, resolve, reject);
}

void WexaTestModule::settleJS(const QVariant &ok, const QVariant &value, const QVariant &resolve,
                              const QVariant &reject)
{
    settle(ok.toBool(), value, resolve, reject);
}

void WexaTestModule::settleWorker(const QVariant &ok, const QVariant &value, const QVariant &resolve,
                                  const QVariant &reject)
{
    // The choice and the conversion to text happen on the calling thread; the worker only queues
    // the finished list.
    if (ok.toBool())
        answerFromWorker(resolve, QVariantList{value});
    else
        answerFromWorker(reject, QVariantList{value.toString()});
}

void WexaTestModule::rejectWithCode(const QVariant &code, const QVariant &text, const QVariant &resolve,
                                    const QVariant &reject)
{
    Q_UNUSED(resolve);
    bridge()->enqueueCallback(reject, QVariantList{code, text});
}

void WexaTestModule::answerTwice(const QVariant &value, const QVariant &callback)
{
    // The second item tells the answers apart: "a" gives ["a", 1], then ["a", 2].
    bridge()->enqueueCallback(callback, QVariantList{value, 1});
    bridge()->enqueueCallback(callback, QVariantList{value, 2});
}

void WexaTestModule::choose(const QVariant &which, const QVariant &firstCallback, const QVariant &secondCallback)
{
    // Any value but 1, including one that is not a number, puts the second callback first. Both
    // callbacks get the same [which], so only their order differs.
    const bool one = which.toInt() == 1;
    bridge()->enqueueCallback(one ? firstCallback : secondCallback, QVariantList{which});
    bridge()->enqueueCallback(one ? secondCallback : firstCallback, QVariantList{which});
}

void WexaTestModule::remember(const QVariant &value) { m_remembered.append(value); }

QVariant WexaTestModule::recall() { return m_remembered; }

// Type names are Qt's own: a list of the int 1 and the QString "a" gives type "QVariantList" and
// items ["int", "QString"]. For a map each item is "key:type", in ascending key order. Only one
// level is described; nested containers show just their own type.
QVariant WexaTestModule::describe(const QVariant &value)
{
    QVariantMap answer{{QStringLiteral("type"), value.isValid() ? QString::fromLatin1(value.typeName())
                                                                 : QStringLiteral("invalid")},
                       {QStringLiteral("value"), value}};
    QStringList items;
    if (value.userType() == QMetaType::QVariantList) {
        const QVariantList list = value.toList();
        for (const QVariant &item : list)
            items.append(item.isValid() ? QString::fromLatin1(item.typeName()) : QStringLiteral("invalid"));
    } else if (value.userType() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            items.append(it.key() + QLatin1Char(':')
                         + (it.value().isValid() ? QString::fromLatin1(it.value().typeName())
                                                 : QStringLiteral("invalid")));
    }
    // An empty list or map therefore has no "items" key, just like a plain value.
    if (!items.isEmpty())
        answer.insert(QStringLiteral("items"), items);
    return answer;
}

QVariant WexaTestModule::count(const QVariant &value)
{
    // The type check is what makes the cast valid; the size is then read in place, without taking
    // the map out of the variant. A value that is neither a map nor convertible to a list counts
    // as 0.
    if (value.userType() == QMetaType::QVariantMap)
        return static_cast<const QVariantMap *>(value.constData())->size();
    return value.toList().size();
}

QVariant WexaTestModule::overload(const QVariant &a)
{
    // The leading number tells which overload was picked: ("a") gives [1, "a"], and ("a", "b")
    // gives [2, "a", "b"].
    return QVariantList{1, a};
}

QVariant WexaTestModule::overload(const QVariant &a, const QVariant &b)
{
    return QVariantList{2, a, b};
}

void WexaTestModule::emitEvent(const QVariant &name, const QVariant &body)
{
    sendEventWithName(name.toString(), body);
}

void WexaTestModule::emitDevice(const QVariant &name, const QVariant &body)
{
    bridge()->eventDispatcher()->sendDeviceEventWithName(name.toString(), body);
}

void WexaTestModule::emitDeviceRows(const QVariant &name, const QVariant &keys, const QVariant &rows)
{
    // Rows are appended value by value without their boundaries: keys [a, b] with rows [[1, 2],
    // [3, 4]] append 1, 2, 3, 4. Each row must therefore hold one value per key, in the order of
    // the keys.
    WEXAEventRows events(keys.toStringList());
    const QVariantList list = rows.toList();
    for (const QVariant &row : list) {
        const QVariantList values = row.toList();
        for (const QVariant &value : values)
            events.append(value);
    }
    bridge()->eventDispatcher()->sendDeviceEvents(name.toString(), events, {});
}

void WexaTestModule::note(const QVariant &text)
{
    // The text is an argument and not the format, so a percent sign in it is printed as it is.
    wexa_info("wtest", "note %s", text.toString().toUtf8().constData());
    // Unconditional, as the modules' debug lines are: the host shows them
    // only with --debug.
    wexa_debug("wtest", "noted");
}

void WexaTestModule::emitApp(const QVariant &name, const QVariant &body)
{
    bridge()->eventDispatcher()->sendAppEventWithName(name.toString(), body);
}

QVariant WexaTestModule::observing()
{
    return QVariantMap{{QStringLiteral("listeners"), listenerCount()},
                       {QStringLiteral("observing"), m_observing},
                       {QStringLiteral("starts"), m_starts},
                       {QStringLiteral("stops"), m_stops}};
}

void WexaTestModule::openRoot(const QVariant &appName, const QVariant &props, const QVariant &callback)
{
    // Without a parent the root is a window of its own and no parent widget deletes it;
    // invalidate() does.
    auto *root = new WEXARootView(nullptr, Qt::WindowFlags(), "WexaTestRoot");
    root->resize(400, 300);
    root->show();
    // The lambda needs the connection that connect() has yet to return, so it captures a shared
    // holder that is filled afterwards.
    auto connection = QSharedPointer<QMetaObject::Connection>::create();
    QPointer<WEXABridge> bridge = this->bridge();
    *connection = connect(root, &WEXARootView::viewLoaded, this, [root, bridge, callback, connection] {
        // Disconnecting first makes the callback answer once, even if the root reports loading
        // again.
        disconnect(*connection);
        if (bridge)
            bridge->enqueueCallback(callback, QVariantList{root->rootTag()});
    });
    // Started only after the connection is made, so that a viewLoaded emitted during the start is
    // not missed.
    root->startApplication(bridge, appName.toString(), props);
    m_roots.insert(root->rootTag(), root);
}

void WexaTestModule::updateRoot(const QVariant &rootTag, const QVariant &props)
{
    // An unknown tag and a root already destroyed both give null here, and the call does nothing.
    if (WEXARootView *root = m_roots.value(rootTag.toInt()))
        root->setAppProperties(props.toMap());
}

void WexaTestModule::closeRoot(const QVariant &rootTag)
{
    // The entry stays in m_roots, so invalidate() still deletes the root if it is alive by then.
    if (WEXARootView *root = m_roots.value(rootTag.toInt()))
        root->closeViews();
}

QVariant WexaTestModule::viewInfo(const QVariant &tag)
{
    UIManager *ui = bridge()->uiManager();
    WEXAView *view = ui->findView(tag.toInt());
    // A view without a widget is reported like an unknown tag, with "exists" false and no other
    // key.
    QWidget *widget = view ? view->widget() : nullptr;
    if (!widget)
        return QVariantMap{{QStringLiteral("exists"), false}};
    // The superview's tag comes first. A view without one takes the tag of the root its widget
    // sits in directly, and 0 remains when neither is found.
    int parent = 0;
    if (WEXAView *super = view->reactSuperview())
        parent = ui->tagOfView(super);
    else if (auto *root = qobject_cast<WEXARootView *>(widget->parentWidget()))
        parent = root->rootTag();
    QVariantMap info{
        {QStringLiteral("exists"), true},
        {QStringLiteral("view"), QString::fromLatin1(view->viewName())},
        {QStringLiteral("x"), widget->x()},
        {QStringLiteral("y"), widget->y()},
        {QStringLiteral("width"), widget->width()},
        {QStringLiteral("height"), widget->height()},
        {QStringLiteral("hintWidth"), widget->sizeHint().width()},
        {QStringLiteral("hintHeight"), widget->sizeHint().height()},
        {QStringLiteral("parent"), parent},
        {QStringLiteral("toolTip"), widget->toolTip()},
        {QStringLiteral("eventCount"), view->eventCount},
    };
    // Only a WexaTestEdit adds these two keys; for other views they are absent, not empty.
    if (auto *edit = dynamic_cast<WexaTestEdit *>(view)) {
        info.insert(QStringLiteral("text"), edit->text());
        info.insert(QStringLiteral("placeholderText"), edit->placeholderText());
    }
    return info;
}

void WexaTestModule::userEdit(const QVariant &tag, const QVariant &text)
{
    // The cast gives null for an unknown tag as well as for another kind of view, and both are
    // ignored.
    if (auto *edit = dynamic_cast<WexaTestEdit *>(bridge()->uiManager()->findView(tag.toInt())))
        edit->setText(text.toString());
}

void WexaTestModule::poke(const QVariant &tag, const QVariant &value)
{
    if (auto *edit = dynamic_cast<WexaTestEdit *>(bridge()->uiManager()->findView(tag.toInt())))
        edit->poke(value);
}

void WexaTestModule::sendInput(const QVariant &tag, const QVariant &name, const QVariant &body)
{
    QVariantMap map = body.toMap();
    // Inserted after the body is copied, so tag wins over a "target" in the body: tag 5 with
    // {target: 9} sends target 5.
    map.insert(QStringLiteral("target"), tag.toInt());
    bridge()->eventDispatcher()->sendInputEventWithName(name.toString(), map);
}

void WexaTestModule::blockUI(const QVariant &seconds)
{
    wexa_info("wtest", "blocking the GUI thread");
    // Sleeping, unlike running a nested event loop, leaves the thread's events unhandled until the
    // time is over.
    QThread::sleep(seconds.toUInt());
}

QVariant WexaTestModule::blockJS(const QVariant &seconds)
{
    wexa_info("wtest", "blocking the script thread");
    QThread::sleep(seconds.toUInt());
    return true;
}

void WexaTestModule::holdEnd(const QVariant &seconds)
{
    // Text that is not a number becomes 0, which also cancels an earlier hold.
    m_holdEnd = seconds.toUInt();
}

void WexaTestModule::qtMessage(const QVariant &kind, const QVariant &category, const QVariant &text)
{
    // QLoggingCategory keeps the pointer to its name without copying it, so this array must
    // outlive the category declared after it.
    const QByteArray name = category.toString().toUtf8();
    const QLoggingCategory logging(name.isEmpty() ? "default" : name.constData());
    const QByteArray message = text.toString().toUtf8();
    // An unknown kind does nothing. For "connect" the leading 2 and 1 are the codes that SIGNAL()
    // and SLOT() add; such text is looked up at run time, whereas a missing signal given as a
    // member pointer would not compile.
    const QString type = kind.toString();
    QMessageLogger logger;
    if (type == QLatin1String("debug"))
        logger.debug(logging, "%s", message.constData());
    else if (type == QLatin1String("info"))
        logger.info(logging, "%s", message.constData());
    else if (type == QLatin1String("warning"))
        logger.warning(logging, "%s", message.constData());
    else if (type == QLatin1String("critical"))
        logger.critical(logging, "%s", message.constData());
    else if (type == QLatin1String("connect"))
        connect(this, "2noSuchSignal()", this, "1deleteLater()");
}
