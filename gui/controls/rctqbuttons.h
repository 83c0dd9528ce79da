/*
 * Joins four Qt button classes to the shared script button part. The Qt base supplies behaviour
 * and signals, the second base holds the check state and the icon, and the classes here add only
 * painting, the icon request and the slot that ends it.
 */
#ifndef RCTQBUTTONS_H
#define RCTQBUTTONS_H

#include "voguiglobal.h"
#include "controls/rctqabstractbutton.h"

#include <QtCore/QPointer>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QToolButton>

class WEXABridge;

// The script's buttons: each paints as its Qt class does, but inside the
// view's border (ZUDDrawClipBorder), and shows icons loaded through the
// bridge (RCTQAbstractButton). Made by their managers and owned by the
// runtime; GUI thread.

class RCTQPushButton : public QPushButton, public RCTQAbstractButton
{
    Q_OBJECT
public:
    // The Qt base is listed first and so is constructed first; the view part can then be given
    // this object as a finished button.
    RCTQPushButton(WEXABridge *bridge, int flags);
    ~RCTQPushButton() override;
    void setIconSource(const WEXAImageSource &source) override;

protected:
    void paintEvent(QPaintEvent *event) override;

private Q_SLOTS:
    // The parameters must match the completion pointer that loadIcon takes.
    void imageLoaderCompletion(int error, const QString &errorString, const QString &url);

private:
    // Does not own the bridge, and turns null when the bridge is destroyed.
    QPointer<WEXABridge> m_bridge;
};

// Checkable from the start, whereas a push or tool button ignores a checked value until it is made
// checkable.
class RCTQCheckBox : public QCheckBox, public RCTQAbstractButton
{
    Q_OBJECT
public:
    RCTQCheckBox(WEXABridge *bridge, int flags);
    ~RCTQCheckBox() override;
    void setIconSource(const WEXAImageSource &source) override;

protected:
    void paintEvent(QPaintEvent *event) override;

private Q_SLOTS:
    void imageLoaderCompletion(int error, const QString &errorString, const QString &url);

private:
    QPointer<WEXABridge> m_bridge;
};

// Auto-exclusive by default: checking one unchecks its siblings under the same parent, and the
// checked one of such a group cannot be unchecked directly.
class RCTQRadioButton : public QRadioButton, public RCTQAbstractButton
{
    Q_OBJECT
public:
    RCTQRadioButton(WEXABridge *bridge, int flags);
    ~RCTQRadioButton() override;
    void setIconSource(const WEXAImageSource &source) override;

protected:
    void paintEvent(QPaintEvent *event) override;

private Q_SLOTS:
    void imageLoaderCompletion(int error, const QString &errorString, const QString &url);

private:
    QPointer<WEXABridge> m_bridge;
};

// Drawn as a complex control, unlike the other three.
class RCTQToolButton : public QToolButton, public RCTQAbstractButton
{
    Q_OBJECT
public:
    RCTQToolButton(WEXABridge *bridge, int flags);
    ~RCTQToolButton() override;
    void setIconSource(const WEXAImageSource &source) override;

protected:
    void paintEvent(QPaintEvent *event) override;

private Q_SLOTS:
    void imageLoaderCompletion(int error, const QString &errorString, const QString &url);

private:
    QPointer<WEXABridge> m_bridge;
};

#endif // RCTQBUTTONS_H
