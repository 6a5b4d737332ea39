#include "platform/Text/FontConfigWarmUp.h"

#if BRINDO_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace brindo {

FontConfigWarmUp::FontConfigWarmUp()
{
#if BRINDO_HAVE_FONTCONFIG
    // FcInit loads the default configuration and its font caches; later
    // callers, Qt included, share it. A failure here is a failure Qt meets
    // again, and reports, on its own.
    thread_ = std::thread([] { (void)FcInit(); });
#endif
}

FontConfigWarmUp::~FontConfigWarmUp()
{
    wait();
}

void FontConfigWarmUp::wait()
{
    if (thread_.joinable()) {
        thread_.join();
    }
}

} // namespace brindo
