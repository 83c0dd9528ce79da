/*
 * Gives the runtime's tests a module, a view, a shadow view and a view manager whose effects can
 * be read back from plain fields. ProbeModule's methods answer by queueing callbacks on the bridge
 * or by returning a value, and leave traces such as the thread they ran on or a log line.
 * ProbeLabelManager creates the label and its shadow, and its prop table ties prop names to types
 * and signal signatures. Controlled values go from the manager's properties to the current label,
 * which compares event counts before taking them.
 */
#ifndef TESTMODULES_H
#define TESTMODULES_H

#include <wexa.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtWidgets/QLabel>

#include <atomic>

// A module with every method form, used by the runtime's own tests.
// Lives on the GUI thread; its _JS methods run on the script thread.
class ProbeModule : public EventEmitter
{
    Q_OBJECT
public:
    ProbeModule() : EventEmitter("ProbeModule") {}
    // A list that log was pointed at must outlive the module, since this still appends to it;
    // ownLog works too, as members are destroyed after this body.
    ~ProbeModule() override { log->append(QStringLiteral("deleted")); }

    QVariant getConstants() override { return QVariantMap{{QStringLiteral("ANSWER"), 42}}; }
    void invalidate() override { log->append(QStringLiteral("invalidate")); }
    void startObserving() override { log->append(QStringLiteral("start")); }
    void stopObserving() override { log->append(QStringLiteral("stop")); }

    Q_INVOKABLE WEXA_METHOD_UI void echoUi(const QVariant &v, const QVariant &cb)
    {
        lastThread = QThread::currentThread();
        // The list holds the callback's arguments, so v = [1, 2] goes out as the single argument
        // [[1, 2]], not as two.
        bridge()->enqueueCallback(cb, QVariant(QVariantList{v}));
    }
    Q_INVOKABLE WEXA_METHOD_JS void echoJs(const QVariant &v, const QVariant &cb)
    {
        lastThread = QThread::currentThread();
        bridge()->enqueueCallback(cb, QVariant(QVariantList{v, QStringLiteral("js")}));
    }
    // Runs an event loop of its own until releaseUi() ends it (at most
    // 5 s); answers whether it was released.
    Q_INVOKABLE WEXA_METHOD_UI void nestUi(const QVariant &cb)
    {
        QEventLoop loop;
        nested = &loop;
        released = false;
        // With the loop as context the timer dies with it; if the timer ends the loop, released is
        // still false and that is the answer.
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        // The loop is on this stack frame, so releaseUi() must find null once it has ended.
        nested = nullptr;
        bridge()->enqueueCallback(cb, QVariant(QVariantList{released}));
    }
    Q_INVOKABLE WEXA_METHOD_UI void releaseUi()
    {
        // A release that comes before nestUi() has no effect on it, because nestUi() resets this
        // flag first.
        released = true;
        if (nested)
            nested->quit();
    }
    // Notes the call in the log, on the thread it runs on (no answer).
    Q_INVOKABLE WEXA_METHOD_UI void noteUi(const QVariant &v)
    {
        log->append(QStringLiteral("call %1").arg(v.toInt()));
    }
    Q_INVOKABLE WEXA_METHOD_UI void twoCallbacks(const QVariant &ok, const QVariant &cbOk, const QVariant &cbErr)
    {
        bridge()->enqueueCallback(ok.toBool() ? cbOk : cbErr, QVariant(QVariantList{ok}));
        // Queued in either case: ok = true gives cbOk(true) and then cbErr("late"), ok = false
        // gives cbErr(false) and then cbErr("late").
        bridge()->enqueueCallback(cbErr, QVariant(QVariantList{QStringLiteral("late")}));
    }
    Q_INVOKABLE WEXA_METHOD_UI void fromWorker(const QVariant &v, const QVariant &cb)
    {
        // The bridge pointer and both values are captured by copy, because the thread can run
        // after this method has returned.
        QThread *t = QThread::create([b = bridge(), v, cb] { b->enqueueCallback(cb, QVariant(QVariantList{v})); });
        connect(t, &QThread::finished, t, &QObject::deleteLater);
        t->start();
    }
    Q_INVOKABLE WEXA_SYNC_UI QVariant addUi(const QVariant &a, const QVariant &b)
    {
        lastThread = QThread::currentThread();
        return a.toInt() + b.toInt();
    }
    Q_INVOKABLE WEXA_SYNC_JS QVariant addJs(const QVariant &a, const QVariant &b)
    {
        lastThread = QThread::currentThread();
        return a.toInt() + b.toInt();
    }
    Q_INVOKABLE WEXA_PROMISE_JS void divide(const QVariant &a, const QVariant &b, const QVariant &resolve,
                                            const QVariant &reject)
    {
        lastThread = QThread::currentThread();
        // Tests the converted integer, so text that is no number counts as 0 and rejects too. The
        // quotient is cut towards zero: 7 and 2 resolve with 3.
        if (b.toInt() == 0)
            bridge()->enqueueCallback(reject, QVariant(QVariantList{QStringLiteral("division by zero")}));
        else
            bridge()->enqueueCallback(resolve, QVariant(QVariantList{a.toInt() / b.toInt()}));
    }
    // Calls markUi() through the bridge, as module code may, and waits (at
    // most 5 s) until it has run on the GUI thread; answers whether it did.
    Q_INVOKABLE WEXA_SYNC_JS QVariant awaitUiJs()
    {
        // Cleared before the call is sent, so that a markUi() from an earlier run cannot end the
        // wait.
        marked = false;
        const QList<WEXAMethodInfo> methods = WEXABridge::methodsOf(this);
        for (const WEXAMethodInfo &info : methods) {
            if (info.name == "markUi")
                bridge()->invokeMethod(this, info, QVariantList(), nullptr, nullptr);
        }
        QElapsedTimer waited;
        waited.start();
        while (!marked && waited.elapsed() < 5000)
            QThread::msleep(1);
        return marked.load();
    }
    Q_INVOKABLE WEXA_METHOD_UI void markUi() { marked = true; }
    Q_INVOKABLE void untagged(const QVariant &) {}

    // Set only by the echo, add and divide methods; the others leave the previous value.
    QThread *lastThread = nullptr;
    // Atomic because the GUI thread sets it while awaitUiJs() polls it from the script thread.
    std::atomic<bool> marked{false};
    QStringList *log = &ownLog;
    QEventLoop *nested = nullptr;
    bool released = false;
    QStringList ownLog;
};

// A label view with a plain prop, an enum prop, a colour prop, a controlled
// value set through its manager, a gate event and a signal event.
class ProbeLabel : public QLabel, public WEXAView
{
    Q_OBJECT
    Q_PROPERTY(QColor tint READ tint WRITE setTint)
    Q_PROPERTY(bool onGate READ gate WRITE setGate)
public:
    ProbeLabel() : QLabel(), WEXAView("ProbeLabel", this, 0x100) {}
    ~ProbeLabel() override { ++destroyedCount; }

    QColor tint() const { return m_tint; }
    void setTint(const QColor &c) { m_tint = c; }
    bool gate() const { return m_gate; }
    void setGate(bool on) { m_gate = on; }

    // A default QColor is invalid, so this holds only if neither a text nor a tint arrived before
    // the call.
    void reactCreated() override { createdBeforeProps = text().isEmpty() && !m_tint.isValid(); }
    void didSetProps(const QStringList &changed) override { lastChanged = changed; }

    void applyValue(const QString &v)
    {
        // Drops a value based on an older event: with eventCount 3, a mostRecent of 2 leaves the
        // text alone and 3 sets it. mostRecent must therefore be set before the value it belongs
        // to.
        if (mostRecent < eventCount)
            return;
        setText(v);
    }
    int mostRecent = 0;
    bool createdBeforeProps = false;
    QStringList lastChanged;
    // Only declared here; whatever links this class needs one definition, as probelib.cpp has.
    static int destroyedCount;

Q_SIGNALS:
    // The manager's prop table names these signals by signature text, which the compiler does not
    // check: change both together.
    void valueEdited(const QString &value, int reason);
    void ping();
    void bytesArrived(const QByteArray &data);

private:
    QColor m_tint;
    bool m_gate = false;
};

class ProbeShadow : public WEXAShadowView
{
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
public:
    ProbeShadow() : WEXAShadowView("ProbeShadow", 0) {}
    QString caption() const { return m_caption; }
    void setCaption(const QString &c)
    {
        // An unchanged caption does not mark the text dirty.
        if (c != m_caption) {
            m_caption = c;
            dirtyText();
        }
    }
    QVariant processUpdatedProperties(const QVariant &props) override
    {
        // Replaces the label's text with the caption, whatever applyValue() put there; a view that
        // is null or no ProbeLabel is skipped.
        if (auto *label = dynamic_cast<ProbeLabel *>(view))
            label->setText(m_caption);
        return WEXAShadowView::processUpdatedProperties(props);
    }

private:
    QString m_caption;
};

class ProbeLabelManager : public ViewManager
{
    Q_OBJECT
    Q_PROPERTY(QString value READ value WRITE setValue)
    Q_PROPERTY(int mostRecentEventCount READ mostRecent WRITE setMostRecent)
public:
    ProbeLabelManager() : ViewManager("ProbeLabelManager") {}
    WEXAView *createView() override { return new ProbeLabel; }
    WEXAShadowView *createShadowView() override { return new ProbeShadow; }
    const WEXAPropConfig *propConfig(const QString &key, WEXAPropTableList *list) override
    {
        // Static, so the pointers handed out to the table and its entries stay valid after the
        // call. The leading 2 in the signal strings is the code Qt's SIGNAL() macro puts before a
        // signature.
        static const WEXAPropTable table = {
            {QStringLiteral("alignment"), {1, 2, 0, "Qt::Alignment", nullptr}},
            {QStringLiteral("wordWrap"), {1, 0, 0, "bool", nullptr}},
            {QStringLiteral("tint"), {1, 0, 67, nullptr, nullptr}},
            {QStringLiteral("label"), {3, 0, 0, "QString", "text"}},
            {QStringLiteral("value"), {2, 0, 0, "QString", nullptr}},
            {QStringLiteral("mostRecentEventCount"), {2, 0, 0, "int", nullptr}},
            {QStringLiteral("onGate"), {1, 0, 0, "ZUDDirectEventBlock", nullptr}},
            {QStringLiteral("onValueEdited"), {4, 1, 0, "ZUDDirectEventBlock", "2valueEdited(const QString&,int)"}},
            {QStringLiteral("onPing"), {4, 4, 0, "ZUDDirectEventBlock", "2ping()"}},
            {QStringLiteral("onBytesArrived"), {4, 4, 0, "ZUDDirectEventBlock", "2bytesArrived(QByteArray)"}},
        };
        // With a list, key is not looked up here: this table is appended and the base class gets
        // the same list.
        if (list) {
            list->append(&table);
            return ViewManager::propConfig(key, list);
        }
        // Without a list, an entry here wins over one of the same key in the base class, which is
        // asked only when this table has none.
        auto it = table.constFind(key);
        return it != table.cend() ? &it.value() : ViewManager::propConfig(key, nullptr);
    }

    QString value() const { return label() ? label()->text() : QString(); }
    void setValue(const QString &v)
    {
        if (ProbeLabel *l = label())
            l->applyValue(v);
    }
    int mostRecent() const { return label() ? label()->mostRecent : 0; }
    void setMostRecent(int n)
    {
        if (ProbeLabel *l = label())
            l->mostRecent = n;
    }

private:
    // Null when there is no current view or it is another type; the getters then answer an empty
    // text or 0 and the setters do nothing.
    ProbeLabel *label() const { return dynamic_cast<ProbeLabel *>(currentView); }
};

#endif // TESTMODULES_H
