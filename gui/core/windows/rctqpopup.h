#ifndef RCTQPOPUP_H
#define RCTQPOPUP_H

#include "voguiglobal.h"
#include "core/windows/rctqwinbase.h"

#include <QtWidgets/QWidget>

class QVBoxLayout;

// A script's frameless popup. It shows itself once its script view has
// loaded, asks the other popups to close when it becomes active, asks to
// close itself (queued) when it loses activation or on Escape; a close
// request is only reported. Owned by the window module's map; GUI thread.
class RCTQPopup : public QWidget, public RCTQWinBase
{
    Q_OBJECT
public:
    RCTQPopup(RCTQWinManager *manager, int winId, QWidget *parent, Qt::WindowFlags flags, int border);
    ~RCTQPopup() override;

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool nativeEvent(const QByteArray &eventType, void *message, long *result) override;

private Q_SLOTS:
    void onViewLoaded();

private:
    QVBoxLayout *m_layout;
};

#endif // RCTQPOPUP_H
