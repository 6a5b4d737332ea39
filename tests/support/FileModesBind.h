#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace brindo::test {

// While it lives, file modes bind this thread as they bind any user: root's
// power to read, write and search past them (CAP_DAC_OVERRIDE and
// CAP_DAC_READ_SEARCH) is set aside from the thread's effective rights, and
// taken back at the end. The tests run as root here, where a file of mode 000
// would otherwise prove nothing. Nothing changes for any other user.
class FileModesBind {
public:
    FileModesBind()
    {
        if (::syscall(SYS_capget, &header_, saved_) != 0) {
            return;
        }
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        active_ = ::syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~FileModesBind()
    {
        if (active_) {
            ::syscall(SYS_capset, &header_, saved_);
        }
    }
    FileModesBind(const FileModesBind&) = delete;
    FileModesBind& operator=(const FileModesBind&) = delete;

    // Whether modes now bind this thread (false only where the rights could
    // not be set aside).
    bool binds() const { return active_ || ::geteuid() != 0; }

private:
    __user_cap_header_struct header_ {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2] {};
    bool active_ = false;
};

} // namespace brindo::test
