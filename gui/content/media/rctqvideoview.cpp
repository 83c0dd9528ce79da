/*
 * Puts one media player behind a widget that a script controls through properties and transport
 * calls. The constructor gives the player its picture output and forwards the player's signals as
 * the view's own, adding the player's current path to most of them. Setting a url replaces the
 * media at once but leaves loading or playing to checkAutoPlay, which runs from the event loop.
 */
#include "content/media/rctqvideoview.h"

#include "rctqavplayer.h"

#include <QtGui/QResizeEvent>

RCTQVideoView::RCTQVideoView(WEXABridge *bridge)
    : QWidget(nullptr)
    , WEXAView("RCTQVideoView", this, 0x100)
    , m_bridge(bridge)
    , m_player(new RCTQAvPlayer(0, nullptr))
{
    m_player->setRenderer(&m_output);
    m_output.widget()->setParent(this);
    m_output.widget()->setGeometry(rect());
    connect(m_player, &QtAV::AVPlayer::started, this, [this] { emit started(m_player->file()); });
    connect(m_player, &QtAV::AVPlayer::stopped, this, [this] { emit stopped(m_player->file()); });
    connect(m_player, &QtAV::AVPlayer::mediaStatusChanged, this,
            [this](QtAV::MediaStatus status) { emit mediaStatusChanged(int(status), m_player->file()); });
    connect(m_player, &QtAV::AVPlayer::stateChanged, this,
            [this](QtAV::AVPlayer::State state) { emit stateChanged(int(state), m_player->file()); });
    connect(m_player, &QtAV::AVPlayer::error, this, [this](const QtAV::AVError &e) {
        emit playError(int(e.error()), e.ffmpegErrorCode(), e.string(), m_player->file());
    });
    connect(m_player, &QtAV::AVPlayer::durationChanged, this, &RCTQVideoView::durationChanged);
    connect(m_player, &QtAV::AVPlayer::positionChanged, this, &RCTQVideoView::positionChanged);
}

RCTQVideoView::~RCTQVideoView()
{
    // The player may outlive the view (another holder, a queued release):
    // it stops and lets go of the picture before the picture goes.
    m_player->disconnect(this);
    // The disconnect comes first, so this stop no longer raises a signal from a view being
    // destroyed.
    m_player->stop();
    m_player->clearRenderers();
    m_player->release();
}

QString RCTQVideoView::getURL() const { return m_player->file(); }

void RCTQVideoView::setURL(const QString &url)
{
    m_player->clearLastError();
    m_player->stop();
    m_player->setFile(url);
    // Queued so that autoPlay or autoLoad set right after the url in the same pass still counts.
    // Setting either one later, without a new url, starts nothing.
    QMetaObject::invokeMethod(this, &RCTQVideoView::checkAutoPlay, Qt::QueuedConnection);
}

qlonglong RCTQVideoView::getStartPos() const { return m_player->startPosition(); }

void RCTQVideoView::setStartPos(qlonglong ms) { m_player->setStartPosition(ms); }

void RCTQVideoView::checkAutoPlay()
{
    // With both flags set, autoPlay wins and load() is not called here.
    if (m_autoPlay) {
        m_player->clearLastError();
        m_player->play();
    } else if (m_autoLoad && !m_player->isLoaded()) {
        m_player->clearLastError();
        m_player->load();
    }
}

void RCTQVideoView::syncState() { m_player->syncState(); }

void RCTQVideoView::load()
{
    m_player->clearLastError();
    m_player->load();
}

// Emits started itself when it resumes or finds the media already playing; a fresh start leaves
// that to the player's own signal.
void RCTQVideoView::play()
{
    if (m_player->isPaused()) {
        m_player->pause(false);
        emit started(m_player->file());
    } else if (!m_player->isPlaying()) {
        m_player->clearLastError();
        m_player->play();
    } else {
        emit started(m_player->file());
    }
}

void RCTQVideoView::seek(qint64 ms) { m_player->seek(ms); }

void RCTQVideoView::pause() { m_player->pause(true); }

void RCTQVideoView::stop() { m_player->stop(); }

void RCTQVideoView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout manages the picture, so each resize sets its size by hand.
    m_output.widget()->setGeometry(0, 0, event->size().width(), event->size().height());
}
