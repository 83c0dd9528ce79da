#ifndef RCTQVIDEOVIEW_H
#define RCTQVIDEOVIEW_H

#include "voguiglobal.h"

#include "content/media/rctqmediaengine.h"

#include "qtavtypes.h"

#include <wexaview.h>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class WEXABridge;
class RCTQAvPlayer;

// A script's video view: one player and its picture, which fills the view.
// A new url stops the current media; autoLoad and autoPlay are read by the
// check queued after a url change. The player's notices become the view's
// signals (the script's events), most with the current media path.
// Made by the media library for RCTQVideoViewManager and owned by the
// runtime; GUI thread.
class RCTQVideoView : public QWidget, public WEXAView, public RCTQVideoTransport
{
    Q_OBJECT
    Q_PROPERTY(QString url READ getURL WRITE setURL)
    Q_PROPERTY(int mostRecentEventCount READ getMostRecentEventCount WRITE setMostRecentEventCount)
    Q_PROPERTY(bool autoLoad READ getAutoLoad WRITE setAutoLoad)
    Q_PROPERTY(bool autoPlay READ getAutoPlay WRITE setAutoPlay)
    Q_PROPERTY(qlonglong startPos READ getStartPos WRITE setStartPos)
public:
    explicit RCTQVideoView(WEXABridge *bridge);
    ~RCTQVideoView() override;

    QString getURL() const;
    void setURL(const QString &url);
    int getMostRecentEventCount() const { return m_mostRecentEventCount; }
    void setMostRecentEventCount(int count) { m_mostRecentEventCount = count; }
    bool getAutoLoad() const { return m_autoLoad; }
    void setAutoLoad(bool on) { m_autoLoad = on; }
    bool getAutoPlay() const { return m_autoPlay; }
    void setAutoPlay(bool on) { m_autoPlay = on; }
    qlonglong getStartPos() const;
    void setStartPos(qlonglong ms);

    RCTQAvPlayer *player() const { return m_player; }
    QWidget *pictureWidget() const { return m_output.widget(); }

    // The manager's transport operations.
    void syncState() override;
    void load() override;
    void play() override;
    void seek(qint64 ms) override;
    void pause() override;
    void stop() override;

Q_SIGNALS:
    void started(const QString &file);
    void stopped(const QString &file);
    void mediaStatusChanged(int status, const QString &file);
    void stateChanged(int state, const QString &file);
    void playError(int code, int fferrCode, const QString &desc, const QString &file);
    void durationChanged(qint64 msec);
    void positionChanged(qint64 msec);

protected:
    void resizeEvent(QResizeEvent *event) override;

private Q_SLOTS:
    void checkAutoPlay();

private:
    QPointer<WEXABridge> m_bridge;
    RCTQAvPlayer *m_player; // the view's reference held
    QtAV::VideoOutput m_output;
    int m_mostRecentEventCount = 0;
    bool m_autoLoad = false;
    bool m_autoPlay = false;
};

#endif // RCTQVIDEOVIEW_H
