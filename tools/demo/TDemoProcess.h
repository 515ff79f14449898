// Child processes of the demo end with it: each one is asked to stop
// (SIGTERM) by the kernel when the demo process goes, however it goes.
#pragma once

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

inline void EndWithParent(QProcess &process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// The same for a child that forks workers of its own: it leads its own
// process group, so the whole group can be stopped at once.
inline void EndWithParentAsGroup(QProcess &process)
{
    process.setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
}

// nLeader: the leader's process id, kept from its start (QProcess forgets
// it once the leader has ended).
inline void StopGroup(QProcess &process, qint64 nLeader, int nGraceMs = 3000)
{
    const auto nGroup = static_cast<pid_t>(nLeader);
    if (nGroup <= 1)
        return;
    ::kill(-nGroup, SIGTERM);
    if (!process.waitForFinished(nGraceMs))
        process.kill();
    process.waitForFinished(1000);
    for (int i = 0; i < 20 && ::kill(-nGroup, 0) == 0; ++i)
        ::usleep(100000);
    ::kill(-nGroup, SIGKILL);  // workers that outlived their leader
}

// Asks a child to stop, then makes sure it has.
inline void StopChild(QProcess &process, int nGraceMs = 3000)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(nGraceMs)) {
        process.kill();
        process.waitForFinished(1000);
    }
}
