#include "services/rnprocessgroups.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace {

// One process as /proc/PID/stat shows it.
struct Seen
{
    pid_t pid = 0;
    pid_t group = 0;
    quint64 start = 0;
    bool live = false; // neither a zombie nor dead
};

bool readStat(pid_t pid, Seen *out)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[1024];
    const ssize_t size = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (size <= 0)
        return false;
    text[size] = '\0';
    // "PID (NAME) STATE PPID PGRP ... STARTTIME(22) ...": the name may hold
    // anything, ')' and blanks too.
    const char *end = strrchr(text, ')');
    char state = 0;
    int group = 0;
    unsigned long long start = 0;
    if (!end
        || sscanf(end + 1, " %c %*d %d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu", &state,
                  &group, &start)
            != 3) {
        return false;
    }
    out->pid = pid;
    out->group = pid_t(group);
    out->start = start;
    out->live = state != 'Z' && state != 'X' && state != 'x';
    return true;
}

// Calls fn for every process the system shows.
template<class Fn>
void forEachProcess(Fn fn)
{
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return;
    while (const dirent *entry = ::readdir(proc)) {
        char *end = nullptr;
        const long pid = strtol(entry->d_name, &end, 10);
        Seen seen;
        if (pid > 0 && *end == '\0' && readStat(pid_t(pid), &seen))
            fn(seen);
    }
    ::closedir(proc);
}

} // namespace

void RNProcessGroups::enterOwnGroup()
{
    ::setpgid(0, 0);
}

void RNProcessGroups::add(qint64 pid)
{
    if (pid <= 1 || pid > std::numeric_limits<pid_t>::max())
        return;
    // Made before the child may have made it itself: a group signalled from
    // here on exists. Once the child has run its program this fails
    // (EACCES), its own call having made the group.
    ::setpgid(pid_t(pid), pid_t(pid));
    // The groups left by their leaders are looked at on each start: their
    // lists stay fresh, and those that have emptied go.
    for (const Group &group : qAsConst(m_groups)) {
        if (!group.leaderFollowed) {
            renew();
            break;
        }
    }
    Seen leader;
    if (!readStat(pid_t(pid), &leader))
        return; // ended and reaped already
    Group group;
    group.members.append(Process{leader.pid, leader.start});
    group.leaderStart = leader.start;
    m_groups.insert(leader.pid, group);
}

void RNProcessGroups::leaderGone(qint64 pid)
{
    auto it = m_groups.find(pid_t(pid));
    if (pid <= 1 || it == m_groups.end() || !it->leaderFollowed)
        return;
    // Most programs leave nothing behind.
    if (::kill(-pid_t(pid), 0) != 0 && errno == ESRCH) {
        m_groups.erase(it);
        return;
    }
    // The members now are the leader's: its id has had no time to come
    // round again.
    renew();
    it = m_groups.find(pid_t(pid));
    if (it != m_groups.end())
        it->leaderFollowed = false;
}

bool RNProcessGroups::renew()
{
    if (m_groups.isEmpty())
        return false;
    QHash<pid_t, QVector<Seen>> members;
    QHash<pid_t, quint64> idHolders; // the start of the process holding each group's id
    forEachProcess([&](const Seen &seen) {
        if (m_groups.contains(seen.group))
            members[seen.group].append(seen);
        if (m_groups.contains(seen.pid))
            idHolders.insert(seen.pid, seen.start);
    });
    for (auto it = m_groups.begin(); it != m_groups.end();) {
        const QVector<Seen> now = members.value(it.key());
        bool known = false;
        bool live = false;
        for (const Seen &seen : now) {
            live = live || seen.live;
            known = known || it->members.contains(Process{seen.pid, seen.start});
        }
        // Until its end has been handled, a group whose leader's id no
        // other process holds is the leader's.
        if (it->leaderFollowed) {
            const auto holder = idHolders.constFind(it.key());
            known = known || holder == idHolders.cend() || holder.value() == it->leaderStart;
        }
        if (!known || !live) {
            it = m_groups.erase(it);
            continue;
        }
        it->members.clear();
        for (const Seen &seen : now)
            it->members.append(Process{seen.pid, seen.start});
        ++it;
    }
    return !m_groups.isEmpty();
}

void RNProcessGroups::signalAll(int signal) const
{
    const pid_t own = ::getpgrp();
    for (auto it = m_groups.cbegin(); it != m_groups.cend(); ++it) {
        // Never a negative id of 0 or 1 (this process's group, every process).
        if (it.key() > 1 && it.key() != own)
            ::kill(-it.key(), signal);
    }
}

void RNProcessGroups::stopAll(std::chrono::milliseconds grace)
{
    if (!renew())
        return;
    signalAll(SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + grace;
    bool left = true;
    while ((left = renew()) && std::chrono::steady_clock::now() < deadline)
        ::usleep(10000);
    // Members that outlived the grace, whether their leader has ended or not.
    if (left)
        signalAll(SIGKILL);
    m_groups.clear();
}
