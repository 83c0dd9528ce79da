// libvogui loads the web library, and with it Qt WebEngine, when the first
// web view is made: a process that loads the module library and uses no web
// view maps neither. Links the shared library, as the host does.
#include "core/voguientry.h"

#include "viewfixture.h"

#include <wexatestkit.h>

#include <QtCore/QFile>
#include <QtTest/QtTest>

namespace {

// Whether a loaded object's file name contains text (/proc/self/maps).
bool mapped(const char *text)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return maps.readAll().contains(text);
}

} // namespace

class tst_RCTQWebLazy : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void engineLoadedWithTheFirstView();
};

void tst_RCTQWebLazy::engineLoadedWithTheFirstView()
{
    QVERIFY(!mapped("libQt5WebEngineCore"));
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    QVERIFY(kit.bridge()->findModule(QStringLiteral("RCTQWebViewManager")));
    QVERIFY(!mapped("libvoguiweb"));
    QVERIFY(!mapped("libQt5WebEngineCore"));

    ViewFixture views(QStringLiteral("RCTQWebView"));
    views.showHost();
    WEXAView *view = views.create<WEXAView>(kit, 1, {{"source", QVariantMap{{"html", "<p>x</p>"}}}});
    QVERIFY(view);
    QCOMPARE(QByteArray(view->widget()->metaObject()->className()), QByteArray("RCTQWebView"));
    QVERIFY(mapped("libvoguiweb"));
    QVERIFY(mapped("libQt5WebEngineCore"));
}

QTEST_MAIN(tst_RCTQWebLazy)
#include "tst_rctqweblazy.moc"
