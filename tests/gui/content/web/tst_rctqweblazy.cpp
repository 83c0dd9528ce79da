// libvogui loads the web library, and with it Qt WebEngine, when the first
// web view is made: a process that loads the module library and uses no web
// view maps neither. Links the shared library, as the host does.
#include "core/voguientry.h"

#include "viewfixture.h"

#include "volazyload.h"

#include <wexatestkit.h>

#include <QtTest/QtTest>

class tst_RCTQWebLazy : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void engineLoadedWithTheFirstView();
};

void tst_RCTQWebLazy::engineLoadedWithTheFirstView()
{
    WexaTestKit kit;
    QVERIFY(voLoadedWithout(kit, &wexa_load_module, "RCTQWebViewManager", {"libvoguiweb", "libQt5WebEngineCore"}));

    ViewFixture views(QStringLiteral("RCTQWebView"));
    views.showHost();
    WEXAView *view = views.create<WEXAView>(kit, 1, {{"source", QVariantMap{{"html", "<p>x</p>"}}}});
    QVERIFY(view);
    QCOMPARE(QByteArray(view->widget()->metaObject()->className()), QByteArray("RCTQWebView"));
    QVERIFY(voAllMapped({"libvoguiweb", "libQt5WebEngineCore"}));
}

QTEST_MAIN(tst_RCTQWebLazy)
#include "tst_rctqweblazy.moc"
