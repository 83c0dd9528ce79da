#ifndef WEXAPROPS_P_H
#define WEXAPROPS_P_H

#include "wexaview.h"
#include <QtCore/QMetaProperty>
#include <QtCore/QVector>

class UIManager;

// Converts a script value to what a Qt property of a view expects.
QVariant wexaConvertForProperty(const QMetaProperty &property, const QVariant &value);
// Makes a signal argument something a script can read.
QVariant wexaScriptValueOf(const QVariant &value);

// Receives view signals bound to event props and turns each emission into a
// view event whose body maps the signal's parameter names to its arguments.
// Lives on the GUI thread. Not a Q_OBJECT: it answers qt_metacall itself for
// the dynamic slots it hands out.
class WEXASignalForwarder : public QObject
{
public:
    explicit WEXASignalForwarder(UIManager *ui);

    bool bind(QObject *sender, const char *signalText, int tag, const QString &prop);
    void unbind(int tag, const QString &prop);
    void unbindAll(int tag);

    int qt_metacall(QMetaObject::Call call, int id, void **args) override;

private:
    struct Slot
    {
        int tag = 0;
        QString prop;
        QList<QByteArray> names;
        QList<int> types;
        QMetaObject::Connection connection;
        bool live = false;
    };
    UIManager *m_ui;
    QVector<Slot> m_slots;
    QVector<int> m_free;
};

#endif // WEXAPROPS_P_H
