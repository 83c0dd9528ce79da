#include "content/lottie/rctqlottieviewmanager.h"
#include "content/lottie/rctqlottieview.h"
#include "core/kit/voguikit.h"

#include <wexabridge.h>
#include <wexalog.h>

namespace {
constexpr char LottieMgrTag[] = "lottiemgr";
} // namespace

RCTQLottieViewManager::RCTQLottieViewManager()
    : ViewManager("RCTQLottieViewManager")
{
}

RCTQLottieViewManager::~RCTQLottieViewManager() = default;

WEXAView *RCTQLottieViewManager::createView() { return new RCTQLottieView(bridge()); }

const WEXAPropConfig *RCTQLottieViewManager::propConfig(const QString &key, WEXAPropTableList *list)
{
    // Built once, on first use; shared by every Lottie view.
    static const WEXAPropTable table{
        {QStringLiteral("resizeMode"), voProp("QString")},
        {QStringLiteral("speed"), voProp("int")},
        {QStringLiteral("loop"), voProp("bool")},
        {QStringLiteral("autoPlay"), voProp("bool")},
        {QStringLiteral("sourceName"), voProp("QString")},
        {QStringLiteral("sourceJson"), voProp("QString")},
        {QStringLiteral("onAnimationFinish"), voEvent("2onAnimationFinish()")},
    };
    return voChainProps<ViewManager>(table, this, key, list);
}

RCTQLottieView *RCTQLottieViewManager::getLottieView(int reactTag) const
{
    UIManager *ui = bridge() ? bridge()->uiManager() : nullptr;
    WEXAView *view = ui ? ui->findView(reactTag) : nullptr;
    auto *lottie = view ? qobject_cast<RCTQLottieView *>(view->widget()) : nullptr;
    if (!lottie)
        wexa_warning(LottieMgrTag, "invalid view: %d", reactTag);
    return lottie;
}

void RCTQLottieViewManager::play(const QVariant &reactTag, const QVariant &, const QVariant &)
{
    if (RCTQLottieView *view = getLottieView(reactTag.toInt()))
        view->play();
}

void RCTQLottieViewManager::reset(const QVariant &reactTag)
{
    if (RCTQLottieView *view = getLottieView(reactTag.toInt()))
        view->stop();
}

void RCTQLottieViewManager::pause(const QVariant &reactTag)
{
    if (RCTQLottieView *view = getLottieView(reactTag.toInt()))
        view->pause();
}

void RCTQLottieViewManager::resume(const QVariant &reactTag)
{
    if (RCTQLottieView *view = getLottieView(reactTag.toInt()))
        view->play();
}
