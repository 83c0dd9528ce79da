#include "services/rnsettings.h"

#include "services/rnmodulecommon.h"

#include <QtCore/QDebug>
#include <QtCore/QSettings>

namespace {

// Enters group (when one is given) for the lifetime of the scope.
class GroupScope
{
public:
    GroupScope(QSettings &settings, const QString &group)
        : m_settings(settings), m_entered(!group.isEmpty())
    {
        if (m_entered)
            m_settings.beginGroup(group);
    }
    ~GroupScope()
    {
        if (m_entered)
            m_settings.endGroup();
    }

private:
    Q_DISABLE_COPY(GroupScope)
    QSettings &m_settings;
    bool m_entered;
};

} // namespace

RNSettings::RNSettings()
    : WEXAModule("RNSettings")
{
}

RNSettings::~RNSettings() = default;

QVariant RNSettings::getConstants()
{
    return QVariant(QVariantMap());
}

void RNSettings::read(const QVariant &fileName, const QVariant &format, const QVariant &group,
                      const QVariant &vars, const QVariant &callback)
{
    QVariantMap values = vars.toMap();
    {
        QSettings settings(fileName.toString(), QSettings::Format(format.toInt()));
        GroupScope scope(settings, group.toString());
        for (auto it = values.begin(); it != values.end(); ++it)
            it.value() = settings.value(it.key(), it.value());
    }
    rnAnswer(bridge(), callback, QVariantList{values});
}

void RNSettings::write(const QVariant &fileName, const QVariant &format, const QVariant &group,
                       const QVariant &vars, const QVariant &callback)
{
    const QString file = fileName.toString();
    const QVariantMap values = vars.toMap();
    QSettings settings(file, QSettings::Format(format.toInt()));
    {
        GroupScope scope(settings, group.toString());
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            settings.setValue(it.key(), it.value());
    }
    settings.sync();
    const QSettings::Status status = settings.status();
    if (status != QSettings::NoError) {
        qWarning() << "settings sync error:" << file << int(status);
        rnAnswer(bridge(), callback, QVariantList{false});
        return;
    }
    rnAnswer(bridge(), callback, QVariantList{true});
}
