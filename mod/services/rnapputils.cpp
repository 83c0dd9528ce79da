/*
 * Gives scripts and native code one shared map of application variables, plus constants, text
 * encryption and raw memory blocks. Variables come from the runtime's profile and from native
 * callers; both paths end in the merge that takes a map, which stores them, tells the scripts once
 * they have asked, and passes them to the URL handling. The mutex covers the map and the flag that
 * says the scripts have asked. The memory blocks are tracked in a separate set without a lock, as
 * only the GUI thread touches it.
 */
#include "services/rnapputils.h"
#include "services/rnapputils_p.h"
#include "common/rnmodulecommon.h"

#include <wexabridge.h>
#include <wexaeventdispatcher.h>
#include <wexalog.h>
#include <wexanetworking.h>
#include <wexautils.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>

// Carries the whole map when it answers requestVars, but only the merged entries after a later
// merge, so a receiver has to add them to what it holds rather than replace it.
static const char UpdateVarsEvent[] = "RNAppUtilsUpdateVars";

RNAppUtils::RNAppUtils()
    : WEXAModule("RNAppUtils")
    , d_ptr(new RNAppUtilsPrivate(this))
{
}

// Blocks the scripts did not free stay allocated: other native code may
// still hold their addresses.
RNAppUtils::~RNAppUtils() = default;

void RNAppUtils::setBridge(WEXABridge *bridge)
{
    Q_D(RNAppUtils);
    WEXAModule::setBridge(bridge);
    // A later call still stores the new bridge above, but stops here so that profileChanged is not
    // connected twice.
    if (d->profileClient)
        return;
    d->profileClient = WEXAProfileClient::instance();
    connect(d->profileClient.data(), &WEXAProfileClient::profileChanged, this,
            QOverload<>::of(&RNAppUtils::updateVars));
    // The first merge runs from the event loop, after the runtime's set-up.
    QMetaObject::invokeMethod(this, "updateVars", Qt::QueuedConnection);
}

QVariant RNAppUtils::getConstants()
{
    // Also the base of APP_BUNDLE, which drops the last two folders: /opt/app/bin gives /opt.
    const QString appDir = QCoreApplication::applicationDirPath();
    QVariantMap constants;
    constants.insert(QStringLiteral("ARGUMENTS"), ZUDGetArguments());
    constants.insert(QStringLiteral("CLIENT_ID"), ZUDGetClientUniqueId());
#if defined(Q_OS_LINUX)
    constants.insert(QStringLiteral("PLATFORM"), QStringLiteral("linux"));
#else
    constants.insert(QStringLiteral("PLATFORM"), QStringLiteral("mac"));
#endif
    constants.insert(QStringLiteral("ORGAN_DOMAIN"), QCoreApplication::organizationDomain());
    constants.insert(QStringLiteral("ORGAN_NAME"), QCoreApplication::organizationName());
    constants.insert(QStringLiteral("APP_NAME"), QCoreApplication::applicationName());
    constants.insert(QStringLiteral("APP_VERSION"), QCoreApplication::applicationVersion());
    constants.insert(QStringLiteral("APP_FILE"), QCoreApplication::applicationFilePath());
    constants.insert(QStringLiteral("APP_DIR"), appDir);
    // From the bundle's executable folder (Contents/MacOS) to the bundle.
    constants.insert(QStringLiteral("APP_BUNDLE"), QDir::cleanPath(QDir(appDir).absoluteFilePath(QStringLiteral("../.."))));
    constants.insert(QStringLiteral("DATA_DIR"), ZUDGetAppDataDir().absolutePath());
    constants.insert(QStringLiteral("BUILD_TIME"), ZUDGetBuildTime());
    return constants;
}

QVariant RNAppUtils::getVar(const QString &name) const
{
    Q_D(const RNAppUtils);
    QMutexLocker lock(&d->mutex);
    return d->vars.value(name);
}

// Keys missing from vars keep their value: {a: 1, b: 2} merged with {b: 3} gives {a: 1, b: 3}.
// Without a bridge the entries are still stored, ready for a later requestVars.
void RNAppUtils::updateVars(const QVariantMap &vars)
{
    Q_D(RNAppUtils);
    WEXABridge *b = bridge();
    {
        QMutexLocker lock(&d->mutex);
        for (auto it = vars.cbegin(); it != vars.cend(); ++it)
            d->vars.insert(it.key(), it.value());
        // Sent under the lock, so that the events of two merges go out in
        // the order of the merges.
        if (d->requested && !vars.isEmpty() && b && b->eventDispatcher())
            b->eventDispatcher()->sendAppEventWithName(QLatin1String(UpdateVarsEvent), QVariant(vars));
    }
    // Runs after the lock is released: the mutex is not recursive, so a call back into getVar from
    // here would otherwise deadlock.
    if (b && b->networking())
        b->networking()->updateUrlVars(vars);
}

void RNAppUtils::updateVars()
{
    Q_D(RNAppUtils);
    if (!d->profileClient)
        return;
    const QVariantMap profile = d->profileClient->profile();
    if (!profile.isEmpty())
        updateVars(profile);
}

void RNAppUtils::requestVars()
{
    Q_D(RNAppUtils);
    WEXABridge *b = bridge();
    // Flag and snapshot share one lock, so a merge on another thread lands either in this snapshot
    // or in an event of its own. With no variables yet nothing is sent, and the first merge that
    // has entries brings them.
    QMutexLocker lock(&d->mutex);
    d->requested = true;
    if (!d->vars.isEmpty() && b && b->eventDispatcher())
        b->eventDispatcher()->sendAppEventWithName(QLatin1String(UpdateVarsEvent), QVariant(d->vars));
}

void RNAppUtils::encrypt(const QVariant &data, const QVariant &key, const QVariant &callback)
{
    const QByteArray keyText = key.toString().toUtf8();
    rnAnswer(bridge(), callback, {hbAesEncryptStr(data.toString(), keyText.constData())});
}

void RNAppUtils::decrypt(const QVariant &data, const QVariant &key, const QVariant &callback)
{
    const QByteArray keyText = key.toString().toUtf8();
    rnAnswer(bridge(), callback, {hbAesDecryptStr(data.toString(), keyText.constData(), true)});
}

void RNAppUtils::clearCache()
{
    const int count = wexa_clear_cache();
    wexa_debug(RNTag::AppUtils, "%d cache cleared", count);
}

void RNAppUtils::quitApp() { QCoreApplication::quit(); }

QVariant RNAppUtils::allocMemory(const QVariant &size)
{
    Q_D(RNAppUtils);
    // Text that is not a number gives 0, which passes the check below and is requested as zero
    // bytes.
    const int bytes = size.toInt();
    // A negative size would turn into a huge unsigned request.
    void *block = bytes >= 0 ? wexa_malloc(size_t(bytes)) : nullptr;
    if (bytes < 0)
        wexa_warning(RNTag::AppUtils, "allocMemory invalid size: %d", bytes);
    // A failed allocation is not recorded; the script gets the text of a null pointer, which
    // freeMemory ignores.
    if (block)
        d->liveBlocks.insert(block);
    return ZUDPtr2String(block);
}

void RNAppUtils::freeMemory(const QVariant &p)
{
    Q_D(RNAppUtils);
    // The set lookup below works on the address alone and does not read the block, so a stale or
    // made-up address is not dereferenced.
    void *block = ZUDString2Ptr(p.toString());
    // Only a block handed out and not yet freed: anything else would free
    // memory the scripts do not own.
    if (block && d->liveBlocks.remove(block))
        wexa_free(block);
}
