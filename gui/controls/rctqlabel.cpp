#include "controls/rctqlabel.h"
#include "core/kit/voguikit.h"
#include "core/kit/voimagehandler.h"

#include <wexabridge.h>
#include <wexaimage.h>

#include <QtCore/QPointer>
#include <QtGui/QFontMetrics>
#include <QtGui/QMovie>

class RCTQLabelPrivate
{
public:
    explicit RCTQLabelPrivate(RCTQLabel *q, WEXABridge *bridge)
        : q_ptr(q)
        , bridge(bridge)
    {
    }

    // Measures the whole text and shows it, cut at the right end when it is
    // wider than the label.
    void elide();
    void dropMovieImage();

    RCTQLabel *q_ptr;
    QPointer<WEXABridge> bridge;
    VoImageHandler imageHandler;
    VoImageHandler movieHandler;
    WEXAImage *movieImage = nullptr; // one reference held
    QString text;
    QVariant image;
    QVariant movie;
    QSize naturalSize{-1, -1};
    // The label has no user change of its own; the count is kept for the
    // script all the same, as every view with events does.
    VoControlledValue controlled;
    bool elided = false;

    Q_DECLARE_PUBLIC(RCTQLabel)
};

void RCTQLabelPrivate::elide()
{
    Q_Q(RCTQLabel);
    const QFontMetrics metrics = q->fontMetrics();
    const QSize measured(metrics.horizontalAdvance(text), metrics.height());
    const bool changed = measured != naturalSize;
    naturalSize = measured;
    const int available = q->width();
    q->QLabel::setText(naturalSize.width() > available ? metrics.elidedText(text, Qt::ElideRight, available) : text);
    if (changed)
        q->updateGeometry();
}

void RCTQLabelPrivate::dropMovieImage()
{
    Q_Q(RCTQLabel);
    if (!movieImage)
        return;
    q->QLabel::setMovie(nullptr);
    movieImage->stopMovie();
    movieImage->release();
    movieImage = nullptr;
}

// ---- RCTQLabel ---------------------------------------------------------------------

RCTQLabel::RCTQLabel(WEXABridge *bridge)
    : QLabel(nullptr)
    , WEXAView("RCTQLabel", this, 0x100)
    , d_label(new RCTQLabelPrivate(this, bridge))
{
}

RCTQLabel::~RCTQLabel()
{
    Q_D(RCTQLabel);
    // The handlers go with d_label: a load still running reaches no one.
    d->dropMovieImage();
}

QString RCTQLabel::getTextJS() const { return d_func()->text; }

void RCTQLabel::setTextJS(const QString &text)
{
    Q_D(RCTQLabel);
    if (text == d->text)
        return;
    d->text = text;
    if (d->elided)
        d->elide();
    else
        QLabel::setText(text);
}

QVariant RCTQLabel::getImageJS() const { return d_func()->image; }

void RCTQLabel::setImageJS(const QVariant &image)
{
    Q_D(RCTQLabel);
    d->image = image;
    if (image.isNull()) {
        setPixmap(QPixmap());
        return;
    }
    d->imageHandler.load(d->bridge, WEXAImageSource::fromVariant(image), this, &RCTQLabel::imageLoaderCompletion);
}

QVariant RCTQLabel::getMovieJS() const { return d_func()->movie; }

void RCTQLabel::setMovieJS(const QVariant &movie)
{
    Q_D(RCTQLabel);
    d->movie = movie;
    if (movie.isNull()) {
        // The image stays held until the next movie load ends.
        setMovie(nullptr);
        return;
    }
    d->movieHandler.load(d->bridge, WEXAImageSource::fromVariant(movie), this, &RCTQLabel::movieLoaderCompletion);
}

bool RCTQLabel::getElided() const { return d_func()->elided; }

void RCTQLabel::setElided(bool elided)
{
    Q_D(RCTQLabel);
    d->elided = elided;
    if (elided)
        d->elide();
    else
        QLabel::setText(d->text);
    updateGeometry();
}

int RCTQLabel::getMostRecentEventCount() const { return d_func()->controlled.mostRecentEventCount(); }

void RCTQLabel::setMostRecentEventCount(int count) { d_func()->controlled.setMostRecentEventCount(count); }

QSize RCTQLabel::sizeHint() const
{
    Q_D(const RCTQLabel);
    return d->elided ? d->naturalSize : QLabel::sizeHint();
}

QSize RCTQLabel::minimumSizeHint() const
{
    Q_D(const RCTQLabel);
    return d->elided ? QSize(-1, -1) : QLabel::minimumSizeHint();
}

void RCTQLabel::resizeEvent(QResizeEvent *event)
{
    Q_D(RCTQLabel);
    if (d->elided)
        d->elide();
    QWidget::resizeEvent(event);
}

void RCTQLabel::imageLoaderCompletion(int, const QString &, const QString &)
{
    Q_D(RCTQLabel);
    WEXAImage *image = d->imageHandler.takeImage();
    if (!image)
        return; // a failed load leaves the label as it was
    setPixmap(image->pixmap());
    image->release();
}

void RCTQLabel::movieLoaderCompletion(int, const QString &, const QString &)
{
    Q_D(RCTQLabel);
    d->dropMovieImage();
    WEXAImage *image = d->movieHandler.takeImage();
    if (!image)
        return;
    d->movieImage = image; // keeps the reference queryImage() gave
    setMovie(image->movie());
    image->startMovie();
}

// ---- RCTQShadowLabel -------------------------------------------------------------------

RCTQShadowLabel::RCTQShadowLabel()
    : WEXAShadowView("RCTQShadowLabel", 0x60000)
{
}

RCTQShadowLabel::~RCTQShadowLabel() = default;

void RCTQShadowLabel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    dirtyText();
}

QVariant RCTQShadowLabel::processUpdatedProperties(const QVariant &props)
{
    // The runtime has written the text already; the label takes it (and
    // elides it) before the node is measured through its size hint.
    if (auto *label = dynamic_cast<RCTQLabel *>(view))
        label->setTextJS(m_text);
    return WEXAShadowView::processUpdatedProperties(props);
}
