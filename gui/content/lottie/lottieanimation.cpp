/*
 * Drives playback from a GUI timer while frames are prepared elsewhere: load() reads the header,
 * registers the widget and may start the timer. A tick asks for the current frame; if it is there,
 * the tick marks an advance as pending and schedules a repaint, and that paint draws the tree,
 * reports the frame as rendered and moves the position. If it is missing, the widget waits for a
 * signal and the position stands still, so a slow frame delays playback instead of being skipped.
 */
#include "content/lottie/lottieanimation.h"
#include "content/lottie/batchrenderer.h"
#include "content/lottie/bmbase.h"
#include "content/lottie/bmtree.h"
#include "content/lottie/lottierasterrenderer.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>
#include <QtCore/QVariant>
#include <QtCore/QtNumeric>
#include <QtGui/QPainter>

Q_LOGGING_CATEGORY(lcLottieQtBodymovinRender2, "qt.lottieqt.bodymovin.render2", QtWarningMsg)
Q_LOGGING_CATEGORY(lcLottieQtBodymovinParser2, "qt.lottieqt.bodymovin.parser2", QtWarningMsg)

namespace {

// A header number as a whole number within -bound .. bound: a number is
// rounded, a numeric text converted, anything else gives 0.
int boundedInt(const QJsonValue &value, int bound)
{
    const QVariant variant = value.toVariant();
    qreal number = 0;
    if (variant.type() == QVariant::String) {
        bool ok = false;
        // A text has to hold a whole number: "25" gives 25, but "29.97" fails the conversion and
        // gives 0, while the number 29.97 is rounded to 30.
        const qlonglong whole = variant.toString().toLongLong(&ok);
        number = ok ? qreal(whole) : 0;
    } else {
        number = variant.toDouble();
    }
    if (!qIsFinite(number))
        return 0;
    // Bounding comes before rounding, so the result fits an int: 1e12 with a bound of 240 gives
    // 240.
    return qRound(qBound<qreal>(-bound, number, bound));
}

} // namespace

LottieAnimation::LottieAnimation(QWidget *parent)
    : QWidget(parent)
    , m_frameTimer(new QTimer(this))
{
    // Queued calls carry this pointer type as an argument, and Qt has to know the type by name to
    // store it in the event.
    qRegisterMetaType<LottieAnimation *>("LottieAnimation*");
    m_frameTimer->setInterval(tickInterval());
    m_frameTimer->setSingleShot(false);
    connect(m_frameTimer, &QTimer::timeout, this, &LottieAnimation::renderNextFrame);
    // Held in a QPointer, which turns null when the renderer is destroyed; hence the null checks
    // before it is used.
    m_frameThread = BatchRenderer::instance();
}

LottieAnimation::~LottieAnimation()
{
    if (m_frameThread)
        QMetaObject::invokeMethod(m_frameThread, "deregisterAnimator", Qt::AutoConnection,
                                  Q_ARG(LottieAnimation *, this));
}

// Calls a method of the renderer by name: at once if the renderer object lives in the calling
// thread, otherwise through its event queue. The name and argument types are matched at run time,
// so renaming a slot there still compiles here but the call is no longer made.
void LottieAnimation::tellThread(const char *method, int frame, bool withFrame)
{
    if (!m_frameThread)
        return;
    if (withFrame)
        QMetaObject::invokeMethod(m_frameThread, method, Qt::AutoConnection, Q_ARG(LottieAnimation *, this),
                                  Q_ARG(int, frame));
    else
        QMetaObject::invokeMethod(m_frameThread, method, Qt::AutoConnection, Q_ARG(LottieAnimation *, this));
}

void LottieAnimation::load(const QByteArray &json)
{
    setStatus(Loading);
    loadFinished(json);
}

void LottieAnimation::loadFinished(QByteArray json)
{
    if (parse(json) == -1) {
        setStatus(Error);
        return;
    }
    // Registration goes first, because start() already sends a gotoFrame for this animation. Ready
    // is set last, so a listener of statusChanged finds the animation registered and, with auto
    // play, running.
    tellThread("registerAnimator", 0, false);
    if (m_autoPlay)
        start();
    if (m_frameThread)
        m_frameThread->start();
    setStatus(Ready);
}

int LottieAnimation::parse(const QByteArray &json)
{
    // Stored before the check: after a rejected header jsonSource() returns the new bytes, while
    // range, rate and markers keep their earlier values.
    m_jsonSource = json;
    // Only the header is read here, on the GUI thread: the frame thread
    // parses the whole document and builds its tree.
    QJsonObject root;
    QString error;
    int members = 0;
    if (!BMTree::readHeader(json, &root, &members, &error)) {
        qCWarning(lcLottieQtBodymovinParser2) << "JSON parse error:" << error;
        return -1;
    }
    if (members == 0)
        return -1;
    const auto toInt = [&root](const char *key, int bound) { return boundedInt(root.value(QLatin1String(key)), bound); };
    const int startFrame = toInt("ip", MaxFrame);
    const int endFrame = toInt("op", MaxFrame);
    m_animFrameRate = toInt("fr", MaxFrameRate);
    m_animWidth = root.value(QLatin1String("w")).toVariant().toReal();
    m_animHeight = root.value(QLatin1String("h")).toVariant().toReal();

    // Markers belong to the animation just read: names of an earlier one
    // would jump to frames of another animation.
    m_markers.clear();
    for (const QJsonValue &value : root.value(QLatin1String("markers")).toArray()) {
        const QJsonObject marker = value.toObject();
        // A repeated name keeps its last frame, and a time that is missing or no whole number
        // gives frame 0. The frame may lie outside the playing range; gotoFrame() clamps it when
        // the marker is used.
        m_markers.insert(marker.value(QLatin1String("cm")).toVariant().toString(),
                         qBound(-MaxFrame, marker.value(QLatin1String("tm")).toInt(), MaxFrame));
        if (marker.value(QLatin1String("dr")).toInt() != 0)
            qCWarning(lcLottieQtBodymovinParser2) << "property 'dr' not support in a marker";
    }
    const QJsonValue chars = root.value(QLatin1String("chars"));
    if (chars.isArray() && !chars.toArray().isEmpty())
        qCWarning(lcLottieQtBodymovinParser2) << "chars not supported";

    setStartFrame(startFrame);
    setEndFrame(endFrame);
    // A missing or zero rate leaves the current one in force. m_frameRate must stay at 1 or more,
    // since tickInterval() and getDuration() divide by it.
    if (m_animFrameRate >= 1 && m_animFrameRate != m_frameRate) {
        m_frameRate = m_animFrameRate;
        emit frameRateChanged();
        m_frameTimer->setInterval(tickInterval());
    }
    return 0;
}

void LottieAnimation::setStatus(Status status)
{
    if (status == m_status)
        return;
    m_status = status;
    emit statusChanged();
}

void LottieAnimation::setSource(const QUrl &source)
{
    if (source == m_source)
        return;
    m_source = source;
    emit sourceChanged();
}

void LottieAnimation::setStartFrame(int frame)
{
    if (frame == m_startFrame)
        return;
    m_startFrame = frame;
    emit startFrameChanged();
}

void LottieAnimation::setEndFrame(int frame)
{
    if (frame == m_endFrame)
        return;
    m_endFrame = frame;
    emit endFrameChanged();
}

void LottieAnimation::setFrameRate(int frameRate)
{
    if (frameRate < 1 || frameRate == m_frameRate)
        return;
    m_frameRate = frameRate;
    emit frameRateChanged();
    // The interval is in whole milliseconds with a floor: a rate of 30 gives 1000 / 30 = 33, and
    // 240 gives 4, raised to the minimum of 5.
    m_frameTimer->setInterval(tickInterval());
}

void LottieAnimation::resetFrameRate() { setFrameRate(m_animFrameRate); }

void LottieAnimation::setDirection(Direction direction)
{
    if (direction == m_direction)
        return;
    m_direction = direction;
    // Loops are counted anew but the position is kept: turned to Reverse at frame 40, playback
    // goes on with 39.
    m_currentLoop = 0;
    emit directionChanged();
    if (m_frameThread)
        m_frameThread->gotoFrame(this, m_currentFrame);
}

int LottieAnimation::timerInterval() const { return m_frameTimer->interval(); }

bool LottieAnimation::isPlaying() const { return m_frameTimer->isActive(); }

void LottieAnimation::reset()
{
    // Playback begins at the end it runs away from: with a range of 0 to 60, Forward starts at 0
    // and Reverse at 60.
    m_currentFrame = m_direction > 0 ? m_startFrame : m_endFrame;
    m_currentLoop = 0;
    tellThread("gotoFrame", m_currentFrame);
}

void LottieAnimation::gotoFrame(int frame)
{
    // With a range of 10 to 50, a request for 5 goes to 10 and one for 99 goes to 50.
    m_currentFrame = clamped(frame);
    tellThread("gotoFrame", m_currentFrame);
}

void LottieAnimation::start()
{
    reset();
    if (!m_frameTimer->isActive())
        m_frameTimer->start();
}

// Goes on from the current frame and keeps the loop count, unlike start(), which rewinds first.
void LottieAnimation::play()
{
    if (!m_frameTimer->isActive())
        m_frameTimer->start();
}

void LottieAnimation::pause()
{
    if (m_frameTimer->isActive())
        m_frameTimer->stop();
}

void LottieAnimation::togglePause()
{
    if (m_frameTimer->isActive())
        m_frameTimer->stop();
    else
        m_frameTimer->start();
}

void LottieAnimation::stop()
{
    m_frameTimer->stop();
    reset();
    // With the timer stopped no tick will fetch the frame, so it is requested by hand; if it is
    // not ready, the wait set up there repaints later.
    renderNextFrame();
}

void LottieAnimation::gotoAndPlay(int frame)
{
    gotoFrame(frame);
    m_currentLoop = 0;
    if (!m_frameTimer->isActive())
        m_frameTimer->start();
}

bool LottieAnimation::gotoAndPlay(const QString &frameMarker)
{
    // An unknown marker returns false before anything is changed, so playback goes on as it was.
    const auto it = m_markers.constFind(frameMarker);
    if (it == m_markers.constEnd())
        return false;
    gotoAndPlay(it.value());
    return true;
}

void LottieAnimation::gotoAndStop(int frame)
{
    gotoFrame(frame);
    m_frameTimer->stop();
    renderNextFrame();
}

bool LottieAnimation::gotoAndStop(const QString &frameMarker)
{
    const auto it = m_markers.constFind(frameMarker);
    if (it == m_markers.constEnd())
        return false;
    gotoAndStop(it.value());
    return true;
}

double LottieAnimation::getDuration(bool inFrames)
{
    // Uses the rate in force, not the document's: 60 frames last 2 seconds at 30, and 1 second
    // after setFrameRate(60).
    return double(m_endFrame - m_startFrame) / (inFrames ? 1 : m_frameRate);
}

void LottieAnimation::renderNextFrame()
{
    if (m_currentFrame >= m_startFrame && m_currentFrame <= m_endFrame) {
        if (m_frameThread && m_frameThread->getFrame(this, m_currentFrame)) {
            m_advancePending = true;
            update();
        } else if (!m_frameWait && m_frameThread) {
            qCDebug(lcLottieQtBodymovinRender2)
                << static_cast<void *>(this) << "Frame cache was empty for frame" << m_currentFrame;
            // Connected once per wait: later ticks see m_frameWait set and do nothing, so a single
            // signal does not cause several calls.
            m_frameWait = connect(m_frameThread, &BatchRenderer::frameReady, this, &LottieAnimation::onFrameReady);
        }
    } else if (m_loops == m_currentLoop) {
        if (m_loops != Infinite)
            m_frameTimer->stop();
        emit finished();
    }
}

void LottieAnimation::onFrameReady(LottieAnimation *target, int frameNumber)
{
    // The signal is emitted for other animations too. No advance is marked pending here: the
    // repaint shows the frame, and the next tick that finds it moves on.
    if (target != this)
        return;
    qCDebug(lcLottieQtBodymovinRender2) << static_cast<void *>(this) << "Frame ready" << frameNumber;
    disconnect(m_frameWait);
    m_frameWait = QMetaObject::Connection();
    update();
}

void LottieAnimation::paint(QPainter *painter)
{
    // Fetched again instead of being kept from the tick. If it is gone by now nothing is drawn,
    // and a pending advance stays pending for the next paint that succeeds.
    BMBase *tree = m_frameThread ? m_frameThread->getFrame(this, m_currentFrame) : nullptr;
    if (!tree) {
        qCDebug(lcLottieQtBodymovinRender2) << "LottieAnimation::paint: Got empty element tree."
                                               "Cannot draw (Animator:"
                                            << static_cast<void *>(this) << ")";
        return;
    }
    {
        LottieRasterRenderer renderer(painter);
        qCDebug(lcLottieQtBodymovinRender2) << static_cast<void *>(this) << "Start to paint frame" << m_currentFrame;
        for (const BMBase *element : tree->children()) {
            if (element->active(m_currentFrame))
                element->render(renderer);
            else
                qCDebug(lcLottieQtBodymovinRender2) << "Element '" << element->name() << "' inactive. No need to paint";
        }
    }
    // A repaint that no tick asked for, such as after a resize, draws the same frame again without
    // speeding up playback.
    if (!m_advancePending)
        return;
    m_advancePending = false;
    // Must come before m_currentFrame changes, as it names the frame just drawn.
    if (m_frameThread)
        m_frameThread->frameRendered(this, m_currentFrame);
    // Frames are bounded far inside int; the direction is stored as given.
    const qint64 next = qint64(m_currentFrame) + qBound(-MaxFrame, int(m_direction), MaxFrame);
    // With a range of 0 to 60 and 2 loops, passing 60 first makes the count 1 and wraps to 0; the
    // second time the count is 2, the position becomes 61, and the next tick emits finished().
    // Loop settings of 0 and 1 both play once, and Infinite never equals the count, so it keeps
    // wrapping.
    if (next < m_startFrame || next > m_endFrame) {
        if (m_loops >= 1)
            ++m_currentLoop;
        if (m_loops != m_currentLoop)
            m_currentFrame = next < m_startFrame ? m_endFrame : m_startFrame;
        else
            m_currentFrame = int(next);
    } else {
        m_currentFrame = int(next);
    }
}

void LottieAnimation::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Edges are smoothed whatever the quality setting, which is only reported.
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // Width and height scale separately: a 512 by 512 canvas in a 256 by 128 widget gets 0.5 and
    // 0.25. A canvas size missing from the header is 0 and leaves the painter unscaled, avoiding a
    // division by zero.
    if (m_animWidth > 0 && m_animHeight > 0 && width() > 0 && height() > 0)
        painter.scale(width() / m_animWidth, height() / m_animHeight);
    paint(&painter);
}
