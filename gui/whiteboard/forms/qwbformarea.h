#ifndef QWBFORMAREA_H
#define QWBFORMAREA_H

#include <wexaobject.h>

#include <QtCore/QVariant>
#include <QtWidgets/QWidget>

class QWBFormAreaPrivate;
class WEXABridge;

// The transparent widget that carries the board (its first child) and the
// floating forms above it. Each form runs a script application in a form
// view, found by its form key and kept at its record's pixel rectangle for
// the current view scale (area width / view width). Script-driven changes
// never emit the signals; only the user's moves, resizes and raises on a
// form view do. GUI thread only.
class QWBFormArea : public QWidget, public WEXAObject
{
    Q_OBJECT

public:
    explicit QWBFormArea(QWidget *parent);
    ~QWBFormArea() override;

    WEXABridge *bridge() const;
    void setBridge(WEXABridge *bridge);
    QSize viewSize() const;
    void setViewSize(const QSize &size);
    float viewScale() const;
    void updateFormSize();
    bool enableMove() const { return m_enableMove; }
    void setEnableMove(bool enable) { m_enableMove = enable; }

    void addForm(const QVariantMap &map);
    void updateForm(const QVariantMap &map);
    void raiseForm(const QVariantMap &map);
    void removeForm(const QVariantMap &map);
    void setForms(const QVariantList &list);
    // The form's rect in the coordinates of the area's parent; an empty
    // rect (0, 0, -1 x -1 corners) for a missing form.
    QRect measureForm(const QVariantMap &map) const;

    // The form view of a form key, null when there is none (tests).
    QWidget *formView(qint64 key) const;
    int formCount() const;

Q_SIGNALS:
    void onFormUpdate(QVariant info);
    void onFormRaise(QVariant info);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class QWBFormView;
    QWBFormAreaPrivate *d;
    bool m_enableMove = false;
};

#endif // QWBFORMAREA_H
