#pragma once

#include <thread>

namespace brindo {

// Reads the system's font configuration on a thread of its own while the
// program starts. The first text brindo measures would otherwise parse the
// configuration on the main thread (several milliseconds of XML and cache
// files) before the character's first frame; Qt's font database reads the
// same, already loaded, configuration afterwards.
//
// Made before QApplication; wait() is called before anything measures text,
// so Qt never reads fonts while the thread still does. Leaving the scope
// waits too.
class FontConfigWarmUp {
public:
    FontConfigWarmUp();
    ~FontConfigWarmUp();
    FontConfigWarmUp(const FontConfigWarmUp&) = delete;
    FontConfigWarmUp& operator=(const FontConfigWarmUp&) = delete;

    // Returns once the configuration is loaded (at once after the first call).
    void wait();

private:
    std::thread thread_;
};

} // namespace brindo
