// libvogui loads the media library, and with it Qt Multimedia and the sound
// server's client, with the first sound call or video view: a process that
// loads the module library and plays nothing maps none of them. Links the
// shared library, as the host does.
#include "core/voguientry.h"

#include "viewfixture.h"
#include "votestlog.h"

#include "volazyload.h"

#include <wexatestkit.h>

#include <QtTest/QtTest>

class tst_RCTQMediaLazy : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void loadedWithTheFirstUse();
};

void tst_RCTQMediaLazy::loadedWithTheFirstUse()
{
    WexaTestKit kit;
    QVERIFY(voLoadedWithout(kit, &wexa_load_module, "RCTQSoundManager",
                            {"libvoguimedia", "libQt5Multimedia", "libpulse"}));
    QObject *sound = kit.bridge()->findModule(QStringLiteral("RCTQSoundManager"));
    QObject *videos = kit.bridge()->findModule(QStringLiteral("RCTQVideoViewManager"));
    QVERIFY(videos);

    // A tag of no view needs no player: the warning, nothing loaded.
    VoTestLog log;
    kit.call(videos, "seek", {99, 10});
    kit.drain();
    QCOMPARE(VoTestLog::count(2, QStringLiteral("videoviewmgr"), QStringLiteral("invalid view: 99")), 1);
    QVERIFY(!voMapped("libvoguimedia"));

    // The first sound call loads the library and is answered by it.
    const WexaAnswer time = kit.callAndWait(sound, "getCurrentTime", {7});
    QVERIFY(time.answered);
    QCOMPARE(time.args, (QVariantList{-1, false}));
    QVERIFY(voAllMapped({"libvoguimedia", "libQt5Multimedia", "libpulse"}));

    // Video views come from the same library.
    ViewFixture views(QStringLiteral("RCTQVideoView"));
    WEXAView *view = views.create<WEXAView>(kit, 1, {});
    QVERIFY(view);
    QCOMPARE(QByteArray(view->widget()->metaObject()->className()), QByteArray("RCTQVideoView"));
    kit.call(videos, "syncState", {1});
    kit.drain();
    QCOMPARE(VoTestLog::count(2, QStringLiteral("videoviewmgr"), QStringLiteral("invalid view")), 1);
}

QTEST_MAIN(tst_RCTQMediaLazy)
#include "tst_rctqmedialazy.moc"
