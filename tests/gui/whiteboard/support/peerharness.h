#ifndef PEERHARNESS_H
#define PEERHARNESS_H

// Two boards of two participants in one process, joined the way the class
// joins them: every message board A sends reaches board B's annotMessage
// (and B's reach A's) as JSON text, the form the peers exchange. After any
// sequence of actions both boards must hold equal records in equal stacking
// order (sameRecords).
//
// Two ways to join them:
// - Direct: each board's dispatcher writes every message as JSON, reads it
//   back and hands it to the other board at once; the messages stay in
//   sent() (a seed corpus for fuzzing annotMessage).
// - Threaded: each board has the real view dispatcher (RCTQWBEventDisp) on
//   the runtime's script thread, with or without coalescing; its "wbmsg"
//   frames, sent on socket id 1 (A) or 2 (B) of the runtime's web socket,
//   are parsed back and applied on the GUI thread. sync() waits until every
//   frame sent so far has been applied.
// Either way the harness runs a runtime (WexaTestKit), so the runtime's log
// is captured: make no other kit while one lives.
//
// PeerActions does what the board's interaction does for one user action:
// apply it locally, then send its messages in the order the board sends them.
//
// GUI thread (the test's), except the threaded dispatchers.

#include "whiteboard/bridge/rctqwbeventdisp.h"
#include "whiteboard/events/qwbeventdisp.h"
#include "whiteboard/items/qwbitem.h"
#include "whiteboard/qwhiteboard.h"
#include "whiteboard/scene/qwbscene.h"

#include <wexatestkit.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtCore/QMutex>
#include <QtCore/QSemaphore>
#include <QtWidgets/QGraphicsItem>
#include <QtWidgets/QWidget>

#include <memory>

// The message {wid, msg, data} through a JSON writer and reader.
inline QVariantMap peerJsonRoundTrip(const QVariantMap &message)
{
    const QByteArray json = QJsonDocument(QJsonObject::fromVariantMap(message)).toJson(QJsonDocument::Compact);
    return QJsonDocument::fromJson(json).object().toVariantMap();
}

// The peer message inside one frame 42["wbmsg", {...}]; an empty map when
// the text is no such frame.
inline QVariantMap parseWbmsgFrame(const QString &text)
{
    static const QString head = QStringLiteral("42[\"wbmsg\", ");
    if (!text.startsWith(head) || !text.endsWith(QLatin1Char(']')))
        return QVariantMap();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.mid(2).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 2
        || doc.array().at(0).toString() != QLatin1String("wbmsg"))
        return QVariantMap();
    return doc.array().at(1).toObject().toVariantMap();
}

// Direct link: writes each message as JSON and applies it to the peer.
class JsonLoopDisp : public QWBEventDisp
{
public:
    JsonLoopDisp() : QWBEventDisp("JsonLoopDisp") {}

    void dispatchEvent(int wid, int msg, const QVariantMap &data, bool) override
    {
        const QVariantMap message = peerJsonRoundTrip(QVariantMap{
            { QStringLiteral("wid"), wid }, { QStringLiteral("msg"), msg }, { QStringLiteral("data"), data } });
        sent.append(message);
        if (peer)
            peer->annotMessage(message);
    }

    QPointer<QWhiteBoard> peer;
    QList<QVariantMap> sent;
};

struct PeerBoard
{
    explicit PeerBoard(int userId) : board(new QWhiteBoard(&host, false, &host))
    {
        host.resize(800, 600);
        board->resize(800, 600);
        board->setUserId(userId);
    }
    QWBScene *scene() const { return board->wbScene(); }

    QWidget host;
    QWhiteBoard *board;
};

class PeerHarness : public QObject
{
public:
    enum Mode { Direct, Threaded, ThreadedCoalesce };

    explicit PeerHarness(Mode mode = Direct)
        : a(11), b(22), m_mode(mode), m_kit(new WexaTestKit)
    {
        if (mode == Direct) {
            m_loopA.peer = b.board;
            m_loopB.peer = a.board;
            a.board->setEventDispatch(&m_loopA);
            b.board->setEventDispatch(&m_loopB);
            return;
        }
        m_socket = m_kit->module<WebSocketModule>();
        m_dispA = makeDispatcher(1, mode == ThreadedCoalesce);
        m_dispB = makeDispatcher(2, mode == ThreadedCoalesce);
        a.board->setEventDispatch(m_dispA);
        b.board->setEventDispatch(m_dispB);
        // Emitted on the script thread: noted there, applied on this one.
        QObject::connect(m_socket, &WebSocketModule::textMessageSent, this,
                         [this](int socketId, const QString &text) {
                             QMutexLocker lock(&m_framesMutex);
                             m_frames.append(qMakePair(socketId, text));
                         }, Qt::DirectConnection);
        QObject::connect(m_socket, &WebSocketModule::textMessageSent, this,
                         [this](int socketId, const QString &text) {
                             const QVariantMap message = parseWbmsgFrame(text);
                             ++m_applied;
                             if (message.isEmpty()) {
                                 ++m_badFrames;
                                 return;
                             }
                             (socketId == 1 ? b : a).board->annotMessage(message);
                         });
    }

    ~PeerHarness() override
    {
        a.board->setEventDispatch(nullptr);
        b.board->setEventDispatch(nullptr);
        for (RCTQWBEventDisp *disp : { m_dispA, m_dispB }) {
            if (disp)
                QMetaObject::invokeMethod(disp, [disp] { delete disp; }, Qt::BlockingQueuedConnection);
        }
    }

    Mode mode() const { return m_mode; }
    // The runtime both boards may be given as their bridge (networking,
    // image loader); one image cache serves both.
    WexaTestKit *kit() const { return m_kit.get(); }

    // Every message sent so far has been applied to the other board.
    bool sync(int timeoutMs = 10000)
    {
        if (m_mode == Direct)
            return true;
        // A call queued behind the flushes returns when they have sent.
        for (RCTQWBEventDisp *disp : { m_dispA, m_dispB })
            QMetaObject::invokeMethod(disp, [] {}, Qt::BlockingQueuedConnection);
        return WexaTestKit::waitFor([this] { return m_applied == frames().size(); },
                                    timeoutMs)
               && m_badFrames == 0;
    }

    // Threaded modes: holds the script thread until releaseFlushes(), so
    // that the messages sent meanwhile wait in the queues together (and
    // merge when coalescing is on).
    void holdFlushes()
    {
        if (m_mode == Direct)
            return;
        QSemaphore *gate = &m_gate;
        QMetaObject::invokeMethod(m_dispA, [gate] { gate->acquire(); }, Qt::QueuedConnection);
    }
    void releaseFlushes()
    {
        if (m_mode != Direct)
            m_gate.release();
    }

    // Messages sent by a board so far (Direct mode).
    QList<QVariantMap> sentBy(const PeerBoard &board) const
    {
        return &board == &a ? m_loopA.sent : m_loopB.sent;
    }
    // Frames sent on the web socket so far (threaded modes).
    QList<QPair<int, QString>> frames() const
    {
        QMutexLocker lock(&m_framesMutex);
        return m_frames;
    }

    // Both scenes' records, every key, in stacking order; on a difference
    // *why names the first one.
    static bool sameRecords(const PeerBoard &x, const PeerBoard &y, QString *why = nullptr)
    {
        const QList<QWBItemInfo> rx = x.scene()->itemInfos(QWBRecord::All);
        const QList<QWBItemInfo> ry = y.scene()->itemInfos(QWBRecord::All);
        if (rx.size() != ry.size()) {
            if (why)
                *why = QStringLiteral("%1 items against %2").arg(rx.size()).arg(ry.size());
            return false;
        }
        for (int i = 0; i < rx.size(); ++i) {
            if (rx.at(i) != ry.at(i) || rx.at(i).type != ry.at(i).type) {
                if (why)
                    *why = QStringLiteral("item %1: %2 against %3")
                               .arg(i)
                               .arg(QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(rx.at(i).props)).toJson()),
                                    QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(ry.at(i).props)).toJson()));
                return false;
            }
        }
        return true;
    }
    bool converged(QString *why = nullptr) const { return sameRecords(a, b, why); }

    PeerBoard a;
    PeerBoard b;

private:
    RCTQWBEventDisp *makeDispatcher(int socketId, bool coalesce)
    {
        auto *disp = new RCTQWBEventDisp(m_kit->bridge(), socketId, QStringLiteral("onEvent"));
        disp->setEnabled(true);
        disp->setEnableCoalesce(coalesce);
        disp->setSocketId(socketId);
        disp->moveToThread(m_kit->bridge()->jsThread());
        return disp;
    }

    Mode m_mode;
    JsonLoopDisp m_loopA;
    JsonLoopDisp m_loopB;
    // A real runtime: its script thread runs the threaded dispatchers, its
    // web socket module carries their frames, and it captures the log.
    std::unique_ptr<WexaTestKit> m_kit;
    QPointer<WebSocketModule> m_socket;
    RCTQWBEventDisp *m_dispA = nullptr;
    RCTQWBEventDisp *m_dispB = nullptr;
    QSemaphore m_gate;
    mutable QMutex m_framesMutex;
    QList<QPair<int, QString>> m_frames;
    int m_applied = 0;
    int m_badFrames = 0;
};

// One user's actions on a board, applied and sent as the board's
// interaction does (apply, then send).
namespace PeerActions {

// A new local item of kind, in the board's pen.
inline QWBItem *newItem(PeerBoard &p, int kind)
{
    QWBItem *item = p.scene()->createItem(kind, 0, 0);
    if (item)
        item->setDrawPen(p.board->drawPen());
    return item;
}

// A drawing from the first point through the others: the press sends the
// whole record, each accepted move a drawing step, the release the whole
// record as an edit.
inline QWBItem *draw(PeerBoard &p, int kind, const QList<QPointF> &points)
{
    QWBItem *item = newItem(p, kind);
    if (!item || points.isEmpty())
        return item;
    const QPointF first = points.first();
    item->beginDraw(first);
    p.board->dispatchAddEvent(item->info(QWBRecord::All), &first);
    for (int i = 1; i < points.size(); ++i) {
        if (item->drawing(points.at(i)))
            p.board->dispatchDrawingEvent(item->info(QWBRecord::Geometry), points.at(i));
    }
    const QPointF last = points.last();
    item->endDraw(last);
    p.board->dispatchEditEvent(item->info(QWBRecord::All), &last);
    return item;
}

// A change of some keys of the item (a style change, a text edit, a
// resize), sent with the flag set of its cause.
inline void edit(PeerBoard &p, QWBItem *item, const QVariantMap &props, int flags)
{
    item->changeProps(props);
    p.board->dispatchEditEvent(item->info(flags), nullptr);
}

inline void move(PeerBoard &p, const QList<QWBItem *> &items, const QPointF &delta)
{
    QList<QWBItemInfo> infos;
    for (QWBItem *item : items) {
        item->setItemPos(item->itemPos() + delta);
        infos.append(item->info(QWBRecord::Geometry));
    }
    p.board->dispatchEditEvent(infos, nullptr);
}

inline void remove(PeerBoard &p, const QList<QWBItem *> &items)
{
    QList<QWBItemInfo> infos;
    for (QWBItem *item : items) {
        infos.append(item->info(QWBRecord::All));
        delete item->graphicsItem();
    }
    p.board->dispatchDelEvent(infos, nullptr);
}

inline void clear(PeerBoard &p)
{
    QList<QWBItem *> items;
    const QList<QGraphicsItem *> all = p.scene()->items(Qt::AscendingOrder);
    for (QGraphicsItem *graphics : all) {
        if (QWBItem *item = p.scene()->itemFromGraphicsItem(graphics))
            items.append(item);
    }
    if (!items.isEmpty())
        remove(p, items);
}

} // namespace PeerActions

#endif // PEERHARNESS_H
