#ifndef RCTQLABEL_H
#define RCTQLABEL_H

#include "voguiglobal.h"

#include <wexaview.h>

#include <QtCore/QScopedPointer>
#include <QtWidgets/QLabel>

class WEXABridge;
class RCTQLabelPrivate;

// A script's label. It shows text, an image or a movie, whichever the script
// gave last. With `elided` on, a text wider than the label is cut at the
// right end, and the label asks for the whole text's size. Images and movies
// are loaded through the bridge's image loader, one handler per kind.
// Made by RCTQLabelManager and owned by the runtime; GUI thread.
class RCTQLabel : public QLabel, public WEXAView
{
    Q_OBJECT
    Q_PROPERTY(QString textJS READ getTextJS WRITE setTextJS)
    Q_PROPERTY(QVariant image READ getImageJS WRITE setImageJS)
    Q_PROPERTY(QVariant movie READ getMovieJS WRITE setMovieJS)
    Q_PROPERTY(bool elided READ getElided WRITE setElided)
    Q_PROPERTY(int mostRecentEventCount READ getMostRecentEventCount WRITE setMostRecentEventCount)
public:
    explicit RCTQLabel(WEXABridge *bridge);
    ~RCTQLabel() override;

    // The whole text last given, not the elided one shown.
    QString getTextJS() const;
    void setTextJS(const QString &text);
    QVariant getImageJS() const;
    void setImageJS(const QVariant &image);
    QVariant getMovieJS() const;
    void setMovieJS(const QVariant &movie);
    bool getElided() const;
    void setElided(bool elided);
    int getMostRecentEventCount() const;
    void setMostRecentEventCount(int count);

    // The whole text's width and one line's height while eliding.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private Q_SLOTS:
    void imageLoaderCompletion(int error, const QString &errorString, const QString &url);
    void movieLoaderCompletion(int error, const QString &errorString, const QString &url);

private:
    Q_DECLARE_PRIVATE_D(d_label, RCTQLabel)
    QScopedPointer<RCTQLabelPrivate> d_label;
};

// Layout node of a label. It holds the label's text, which the runtime writes
// as the prop `text`, and hands it to the label before the node is measured.
// Made by RCTQLabelManager and owned by the runtime; GUI thread.
class RCTQShadowLabel : public WEXAShadowView
{
    Q_OBJECT
    Q_PROPERTY(QString text READ getText WRITE setText)
public:
    RCTQShadowLabel();
    ~RCTQShadowLabel() override;

    QString getText() const { return m_text; }
    void setText(const QString &text);

    QVariant processUpdatedProperties(const QVariant &props) override;

private:
    QString m_text;
};

#endif // RCTQLABEL_H
