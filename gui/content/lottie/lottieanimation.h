#ifndef LOTTIEANIMATION_H
#define LOTTIEANIMATION_H

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtWidgets/QWidget>

class QTimer;
class BatchRenderer;

// A widget that plays one Lottie animation given as JSON bytes: it reads the
// header (frame range, rate, canvas size, markers), registers with the
// process-wide frame thread (BatchRenderer), which builds the frames ahead,
// advances on a timer and paints each built frame stretched to its size.
// GUI thread; it never builds a frame itself.
class LottieAnimation : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(int frameRate READ frameRate WRITE setFrameRate RESET resetFrameRate NOTIFY frameRateChanged)
    Q_PROPERTY(int startFrame READ startFrame NOTIFY startFrameChanged)
    Q_PROPERTY(int endFrame READ endFrame NOTIFY endFrameChanged)
    Q_PROPERTY(Status status READ status WRITE setStatus NOTIFY statusChanged)
    Q_PROPERTY(Quality quality READ quality WRITE setQuality NOTIFY qualityChanged)
    Q_PROPERTY(bool autoPlay MEMBER m_autoPlay NOTIFY autoPlayChanged)
    Q_PROPERTY(int loops MEMBER m_loops NOTIFY loopsChanged)
    Q_PROPERTY(Direction direction READ direction WRITE setDirection NOTIFY directionChanged)
public:
    enum Status { Null = 0, Loading = 1, Ready = 2, Error = 3 };
    Q_ENUM(Status)
    enum Quality { LowQuality = 0, MediumQuality = 1, HighQuality = 2 };
    Q_ENUM(Quality)
    enum Direction { Forward = 1, Reverse = -1 };
    Q_ENUM(Direction)
    enum LoopCount { Infinite = -1 };
    Q_ENUM(LoopCount)

    // Frame numbers and rates of a document are bounded where they are read:
    // frames to +-MaxFrame, the rate to 1 .. MaxFrameRate (a larger rate than
    // a screen shows would only keep the GUI thread busy). The timer never
    // ticks more often than every MinTickInterval ms, whatever the rate.
    static constexpr int MaxFrame = 10000000;
    static constexpr int MaxFrameRate = 240;
    static constexpr int MinTickInterval = (1000 + MaxFrameRate - 1) / MaxFrameRate;

    explicit LottieAnimation(QWidget *parent = nullptr);
    ~LottieAnimation() override;

    void load(const QByteArray &json);
    QByteArray jsonSource() const { return m_jsonSource; }

    Status status() const { return m_status; }
    void setStatus(Status status);
    QUrl source() const { return m_source; }
    void setSource(const QUrl &source);
    int startFrame() const { return m_startFrame; }
    void setStartFrame(int frame);
    int endFrame() const { return m_endFrame; }
    void setEndFrame(int frame);
    int currentFrame() const { return m_currentFrame; }
    int loops() const { return m_loops; }
    void setLoops(int loops) { m_loops = loops; }
    int frameRate() const { return m_frameRate; }
    void setFrameRate(int frameRate);
    void resetFrameRate();
    Quality quality() const { return m_quality; }
    void setQuality(Quality quality) { m_quality = quality; }
    Direction direction() const { return m_direction; }
    void setDirection(Direction direction);
    bool autoPlay() const { return m_autoPlay; }
    QHash<QString, int> markers() const { return m_markers; }
    int timerInterval() const;
    bool isPlaying() const;

    Q_INVOKABLE void start();
    Q_INVOKABLE void play();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void togglePause();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void gotoAndPlay(int frame);
    Q_INVOKABLE bool gotoAndPlay(const QString &frameMarker);
    Q_INVOKABLE void gotoAndStop(int frame);
    Q_INVOKABLE bool gotoAndStop(const QString &frameMarker);
    Q_INVOKABLE double getDuration(bool inFrames = false);

Q_SIGNALS:
    void statusChanged();
    void qualityChanged();
    void sourceChanged();
    void finished();
    void frameRateChanged();
    void autoPlayChanged();
    void loopsChanged();
    void directionChanged();
    void startFrameChanged();
    void endFrameChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    // Reads the header; 0, or -1 when the bytes are no JSON object with members.
    virtual int parse(const QByteArray &json);
    // Draws the current frame and consumes a pending advance.
    void paint(QPainter *painter);
    void reset();
    void gotoFrame(int frame);

protected Q_SLOTS:
    void loadFinished(QByteArray json);
    void renderNextFrame();
    void onFrameReady(LottieAnimation *target, int frameNumber);

private:
    // The timer interval for the current rate.
    int tickInterval() const { return qMax(1000 / m_frameRate, MinTickInterval); }
    int clamped(int frame) const { return qMax(m_startFrame, qMin(frame, m_endFrame)); }
    void tellThread(const char *method, int frame = 0, bool withFrame = true);

    QPointer<BatchRenderer> m_frameThread;
    QMetaObject::Connection m_frameWait;
    Status m_status = Null;
    int m_startFrame = 0;
    int m_endFrame = 0;
    int m_currentFrame = 0;
    int m_frameRate = 30;
    int m_animFrameRate = 30;
    qreal m_animWidth = 0;
    qreal m_animHeight = 0;
    QHash<QString, int> m_markers;
    QUrl m_source;
    QTimer *m_frameTimer;
    Quality m_quality = HighQuality;
    bool m_autoPlay = true;
    bool m_advancePending = false;
    int m_loops = 1;
    int m_currentLoop = 0;
    Direction m_direction = Forward;
    QByteArray m_jsonSource;
};


#endif // LOTTIEANIMATION_H
