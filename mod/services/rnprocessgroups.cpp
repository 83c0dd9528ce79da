#include "services/rnprocessgroups.h"

#include <wexareaper.h>

#include <limits>
#include <unistd.h>

void RNProcessGroups::enterOwnGroup()
{
    ::setpgid(0, 0);
}

bool RNProcessGroups::add(qint64 pid)
{
    if (pid <= 1 || pid > std::numeric_limits<pid_t>::max())
        return true;
    // Before anything the program leaves can be orphaned. It stays so for
    // the rest of the process: the programs of a later run are followed
    // the same way.
    WEXADescendants::becomeSubreaper();
    WEXAReaper::start();
    // Made before the child may have made it itself: a group signalled from
    // here on exists. Once the child has run its program this fails
    // (EACCES), its own call having made the group; a program that has
    // ended already left its group made.
    ::setpgid(pid_t(pid), pid_t(pid));
    m_started = true;
    // On this thread, before the loop can run the reaper: a program that
    // ended at once is still there for QProcess.
    return WEXADescendants::keep(pid_t(pid));
}

void RNProcessGroups::leaderGone(qint64 pid)
{
    if (pid > 1 && pid <= std::numeric_limits<pid_t>::max())
        WEXADescendants::release(pid_t(pid));
}

void RNProcessGroups::stopAll(std::chrono::milliseconds grace)
{
    if (!m_started)
        return;
    WEXADescendants::stop(WEXADescendants::Scope::OutsideOwnGroup, grace);
    // What ended meanwhile (a detached program).
    WEXAReaper::reapNow();
}
