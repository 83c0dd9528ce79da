#ifndef VIEWFIXTURE_H
#define VIEWFIXTURE_H

// Views of a test kit's runtime inside a shown host widget, so that frame
// changes reach their resize handlers as they do in a window. GUI thread.
#include <wexatestkit.h>

#include <QtTest/QtTest>
#include <QtWidgets/QWidget>

class ViewFixture
{
public:
    explicit ViewFixture(const QString &viewName)
        : m_viewName(viewName)
    {
        m_host.resize(800, 200);
    }

    void showHost() { m_host.show(); }
    QWidget *host() { return &m_host; }

    template<class T> T *create(WexaTestKit &kit, int tag, const QVariantMap &props)
    {
        QString error;
        if (!kit.bridge()->uiManager()->createView(tag, m_viewName, 0, props, &error)) {
            qWarning("%s", qPrintable(error));
            return nullptr;
        }
        WEXAView *view = kit.bridge()->uiManager()->findView(tag);
        if (view)
            view->setQParent(&m_host);
        return dynamic_cast<T *>(view);
    }

    bool update(WexaTestKit &kit, int tag, const QVariantMap &props)
    {
        QString error;
        const bool ok = kit.bridge()->uiManager()->updateView(tag, m_viewName, props, &error);
        if (!ok)
            qWarning("%s", qPrintable(error));
        return ok;
    }

private:
    QString m_viewName;
    QWidget m_host;
};

#endif // VIEWFIXTURE_H
