#ifndef RCTQLOTTIEVIEW_H
#define RCTQLOTTIEVIEW_H

#include "voguiglobal.h"
#include "content/lottie/lottieanimation.h"

#include <wexaview.h>

#include <QtCore/QPointer>

class WEXABridge;

// A script's Lottie animation: the animation widget with the runtime's view
// part. The script hands the animation over as JSON text (sourceJson), which
// is loaded once the props of the same update are in place; loop switches
// between one play and playing for ever; speed and resizeMode are accepted
// and change nothing (the animation plays at its own rate, stretched to the
// view). Each end of a play is the view event onAnimationFinish.
// Made by RCTQLottieViewManager and owned by the runtime; GUI thread.
class RCTQLottieView : public LottieAnimation, public WEXAView
{
    Q_OBJECT
    Q_PROPERTY(QString resizeMode READ resizeMode WRITE setResizeMode)
    Q_PROPERTY(double speed READ speed WRITE setSpeed)
    Q_PROPERTY(bool loop READ loop WRITE setLoop)
    Q_PROPERTY(QString sourceName READ sourceName WRITE setSourceName)
    Q_PROPERTY(QString sourceJson READ sourceJson WRITE setSourceJson)
public:
    explicit RCTQLottieView(WEXABridge *bridge);
    ~RCTQLottieView() override;

    QString resizeMode() const { return QString(); }
    void setResizeMode(const QString &) {}
    double speed() const { return 1.0; }
    void setSpeed(double) {}
    bool loop() const { return loops() == Infinite; }
    void setLoop(bool loop) { setLoops(loop ? Infinite : 1); }
    QString sourceName() const { return m_sourceName; }
    void setSourceName(const QString &name) { m_sourceName = name; }
    QString sourceJson() const { return m_sourceJson; }
    void setSourceJson(const QString &json);

Q_SIGNALS:
    void onAnimationFinish();

private Q_SLOTS:
    void loadSource();

private:
    QPointer<WEXABridge> m_bridge;
    QString m_sourceName;
    QString m_sourceJson;
};

#endif // RCTQLOTTIEVIEW_H
