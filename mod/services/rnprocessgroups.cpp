#include "services/rnprocessgroups.h"

#include <QtCore/QSocketNotifier>
#include <QtCore/QVector>

#include <cerrno>
#include <limits>
#include <sys/syscall.h>
#include <unistd.h>

void RNProcessGroups::enterOwnGroup()
{
    ::setpgid(0, 0);
}

RNProcessGroups::~RNProcessGroups()
{
    const QList<pid_t> watched = m_watched.keys();
    for (pid_t pid : watched)
        unwatch(pid);
}

void RNProcessGroups::add(qint64 pid)
{
    if (pid <= 1 || pid > std::numeric_limits<pid_t>::max())
        return;
    // Before anything the program leaves can be orphaned. It stays so for
    // the rest of the process: the programs of a later run are followed
    // the same way.
    WEXADescendants::becomeSubreaper();
    // Made before the child may have made it itself: a group signalled from
    // here on exists. Once the child has run its program this fails
    // (EACCES), its own call having made the group; a program that has
    // ended already left its group made.
    ::setpgid(pid_t(pid), pid_t(pid));
    m_groups.insert(pid_t(pid), true);
}

void RNProcessGroups::leaderGone(qint64 pid)
{
    auto it = m_groups.find(pid_t(pid));
    if (it == m_groups.end() || !it.value())
        return;
    it.value() = false;
    look(true);
}

void RNProcessGroups::look(bool watch)
{
    QVector<WEXADescendants::Process> processes(WEXADescendants::Capacity);
    const int count = WEXADescendants::list(processes.data(), processes.size());
    QHash<pid_t, bool> inhabited; // groups with a member that runs
    for (int i = 0; i < count; ++i) {
        const WEXADescendants::Process &process = processes.at(i);
        if (process.live)
            inhabited.insert(process.group, true);
        if (!WEXADescendants::isAdopted(process))
            continue;
        if (!process.live)
            WEXADescendants::reapAdopted(process);
        else if (watch && !m_watched.contains(process.pid))
            watchAdopted(process);
    }
    // A list cut short says nothing of the groups it did not reach.
    if (count == processes.size())
        return;
    for (auto it = m_groups.begin(); it != m_groups.end();) {
        if (!it.value() && !inhabited.contains(it.key()))
            it = m_groups.erase(it);
        else
            ++it;
    }
}

void RNProcessGroups::watchAdopted(const WEXADescendants::Process &process)
{
    // A pidfd turns readable when its process ends. Without pidfds (before
    // Linux 5.3), or without a descriptor to spare, the child is reaped at
    // a later look.
    const int fd = int(::syscall(SYS_pidfd_open, process.pid, 0));
    if (fd < 0)
        return;
    auto *notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    const pid_t pid = process.pid;
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [this, pid] {
        unwatch(pid);
        // Reaps it, and watches what it leaves in turn.
        look(true);
    });
    m_watched.insert(pid, Watch{fd, notifier});
}

void RNProcessGroups::unwatch(pid_t pid)
{
    const Watch watch = m_watched.take(pid);
    if (!watch.notifier)
        return;
    // Off the event dispatcher before its descriptor closes; deleted later,
    // for this may run in the notifier's own signal.
    watch.notifier->setEnabled(false);
    watch.notifier->deleteLater();
    ::close(watch.fd);
}

void RNProcessGroups::stopAll(std::chrono::milliseconds grace)
{
    if (!m_groups.isEmpty()) {
        const QVector<pid_t> groups = m_groups.keys().toVector();
        WEXADescendants::stop(groups.constData(), groups.size(), grace);
        m_groups.clear();
    }
    const QList<pid_t> watched = m_watched.keys();
    for (pid_t pid : watched)
        unwatch(pid);
    // What ended meanwhile outside the groups (a detached program).
    look(false);
}
