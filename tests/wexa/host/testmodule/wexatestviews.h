#ifndef WEXATESTVIEWS_H
#define WEXATESTVIEWS_H

#include <wexa.h>

#include <QtWidgets/QLineEdit>
#include <QtWidgets/QWidget>

// Views of the host tests. All live on the GUI thread; the runtime owns them.

// A plain container with a fixed size hint (120 x 40).
class WexaTestBox : public QWidget, public WEXAView
{
    Q_OBJECT
public:
    WexaTestBox();
    QSize sizeHint() const override;
    void didCloseView() override;
};

class WexaTestBoxManager : public ViewManager
{
    Q_OBJECT
public:
    WexaTestBoxManager();
    WEXAView *createView() override;
    WEXAShadowView *createShadowView() override;
    const WEXAPropConfig *propConfig(const QString &key, WEXAPropTableList *list) override;
};

// A line edit whose text is a controlled value. Its event "onPoke" is sent
// by the view itself while the script handles it.
class WexaTestEdit : public QLineEdit, public WEXAView
{
    Q_OBJECT
    Q_PROPERTY(int mostRecentEventCount MEMBER m_mostRecentEventCount)
    Q_PROPERTY(bool onPoke MEMBER m_onPoke)
public:
    WexaTestEdit();
    // The script's text, applied unless the script is behind the user.
    void setEditTextJS(const QString &text);
    void poke(const QVariant &value);
    void didCloseView() override;

private:
    int m_mostRecentEventCount = 0;
    bool m_onPoke = false;
};

class WexaTestEditManager : public ViewManager
{
    Q_OBJECT
    Q_PROPERTY(QString text READ editText WRITE setEditText)
public:
    WexaTestEditManager();
    WEXAView *createView() override;
    WEXAShadowView *createShadowView() override;
    const WEXAPropConfig *propConfig(const QString &key, WEXAPropTableList *list) override;

    QString editText() const;
    void setEditText(const QString &text);
};

#endif // WEXATESTVIEWS_H
