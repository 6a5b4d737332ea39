#pragma once

#include <functional>

namespace brindo {

// A last action for a run that a library ends with exit() on the thread that
// made the hook, with no main loop's end and no signal before it: Qt's X11
// plugin does so on the main thread when its connection to the X server
// breaks (the X server ended with the session).
//
// The action runs at most once, first thing in exit(), as the thread's
// objects of thread storage go: before any object of static storage is
// destroyed and before any atexit() function runs, so whatever it uses is
// still there. It must not call exit() again nor wait for an event loop.
// disarm() and the hook's end take it back. One hook per thread.
class ExitHook {
public:
    explicit ExitHook(std::function<void()> action);
    ~ExitHook();
    ExitHook(const ExitHook&) = delete;
    ExitHook& operator=(const ExitHook&) = delete;

    // The way out has run by the ordinary road, or must not run any more.
    void disarm();
};

} // namespace brindo
