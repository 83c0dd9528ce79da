#ifndef QSCREENSHOT_H
#define QSCREENSHOT_H

#include "core/screenshot/qwbdrawdelegate.h"

#include <wexaobject.h>

#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>

class QScreenShotPrivate;

// What the overlay covers: the virtual desktop's rectangle and its screens in
// desktop coordinates, and a picture of all of it.
struct QScreenShotDesktop
{
    QRect virtualGeometry;
    QList<QRect> screens;
    QPixmap picture;
};

// The modal region capture: a borderless overlay over the whole virtual
// desktop shows a frozen picture of it dimmed; the user points at a window or
// a screen (snapping) or drags a rubber band, adjusts the selection with its
// handles or moves it, and then finishes (the image is returned), saves it
// to a file or cancels. GUI thread only.
class QScreenShot : public QWidget, public QWBDrawDelegate, public WEXAObject
{
    Q_OBJECT
public:
    // How a capture ended, so that a caller can tell a save from a cancel.
    enum Outcome { Cancelled, Finished, Saved, SaveFailed };
    Q_ENUM(Outcome)

    explicit QScreenShot(QWidget *parent = nullptr);
    ~QScreenShot() override;

    // Blocks in local event loops (the delay, then the capture) while the
    // application keeps processing events. Answers the selection's image
    // after a finish, a null image otherwise; outcome and savedPath, when
    // given, tell how it ended and which file a save wrote.
    static QImage takeScreenShot(QWidget *parent, const QString &defaultPath, int delayMs,
                                 Outcome *outcome = nullptr, QString *savedPath = nullptr);

    bool start(QWidget *parent, const QString &defaultPath);
    // Test hook: the overlays started from now on cover this desktop instead
    // of the screens' own (not owned; null restores them).
    static void setDesktopForTest(const QScreenShotDesktop *desktop);
    QImage image() const;
    QImage takeImage();
    Outcome outcome() const;
    QString savedPath() const;
    QRect selection() const;
    int state() const; // 0 choosing, 1 selected

    void drawBackground(QPainter *painter, const QRectF &rect) override;
    void drawForeground(QPainter *painter, const QRectF &rect) override;

Q_SIGNALS:
    void closed();

public Q_SLOTS:
    void save();
    void cancel();
    void finish();
    void updatePos();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QScreenShotPrivate *d;
    friend class QScreenShotPrivate;
};

#endif // QSCREENSHOT_H
