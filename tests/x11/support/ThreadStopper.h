#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <optional>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace brindo::test {

// Stops one thread of this process for a while, as a busy machine or a
// debugger does, while the others go on: a child process traces it. A
// process cannot trace its own threads, hence the child.
class ThreadStopper {
public:
    // The thread of this process named `name`, if there is one.
    static std::optional<pid_t> threadNamed(const QString& name)
    {
        const QDir tasks(QStringLiteral("/proc/self/task"));
        for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
            if (comm.open(QIODevice::ReadOnly) && QString::fromUtf8(comm.readAll()).trimmed() == name) {
                return tid.toInt();
            }
        }
        return std::nullopt;
    }

    // From `afterMs` on, stops thread `tid` for `forMs`; returns at once.
    ThreadStopper(pid_t tid, int afterMs, int forMs)
    {
        // Where Yama allows tracing only by ancestors.
        prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
        child_ = fork();
        if (child_ != 0) {
            return;
        }
        // Only system calls from here: the parent has other threads.
        sleepFor(afterMs);
        if (ptrace(PTRACE_SEIZE, tid, nullptr, nullptr) != 0) {
            _exit(2);
        }
        if (ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr) != 0) {
            _exit(3);
        }
        int status = 0;
        if (waitpid(tid, &status, __WALL) != tid) {
            _exit(4);
        }
        sleepFor(forMs);
        ptrace(PTRACE_DETACH, tid, nullptr, nullptr);
        _exit(0);
    }
    ~ThreadStopper() { finished(); }
    ThreadStopper(const ThreadStopper&) = delete;
    ThreadStopper& operator=(const ThreadStopper&) = delete;

    // Waits for it: whether the thread was stopped and let go again.
    bool finished()
    {
        if (child_ > 0) {
            int status = 0;
            waitpid(child_, &status, 0);
            ok_ = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            child_ = -1;
        }
        return ok_;
    }

private:
    static void sleepFor(int ms)
    {
        timespec left {ms / 1000, (ms % 1000) * 1000000L};
        while (nanosleep(&left, &left) != 0) {
        }
    }

    pid_t child_ = -1;
    bool ok_ = false;
};

} // namespace brindo::test
