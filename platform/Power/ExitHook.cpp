#include "platform/Power/ExitHook.h"

#include <utility>

namespace brindo {

namespace {

// Destroyed when its thread calls exit(): the language has exit() destroy
// the calling thread's objects of thread storage before anything of static
// storage, whenever those were made.
struct PendingAction {
    std::function<void()> action;

    ~PendingAction()
    {
        if (std::function<void()> run = std::exchange(action, nullptr)) {
            run();
        }
    }
};

PendingAction& pending()
{
    thread_local PendingAction value;
    return value;
}

} // namespace

ExitHook::ExitHook(std::function<void()> action)
{
    pending().action = std::move(action);
}

ExitHook::~ExitHook()
{
    disarm();
}

void ExitHook::disarm()
{
    pending().action = nullptr;
}

} // namespace brindo
