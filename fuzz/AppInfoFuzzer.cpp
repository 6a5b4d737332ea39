// The app-info file installed beside the program: any text gives an AppInfo
// whose entries are non-empty trimmed texts, and what it reads writes and
// reads back the same.

#include "FuzzInput.h"

#include "platform/AppInfo/AppInfo.h"

using namespace brindo;
using namespace brindo::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const QByteArray json(reinterpret_cast<const char*>(bytes), qsizetype(size));
    const AppInfo info = AppInfo::fromJson(json);
    for (const std::optional<QString>& entry : {info.identifier, info.shortVersion, info.feedUrl, info.publicKey}) {
        if (entry)
            check(!entry->isEmpty() && *entry == entry->trimmed(), "an entry is a non-empty trimmed text",
                  shown(*entry));
    }
    const QByteArray written = info.toJson();
    check(AppInfo::fromJson(written) == info, "what was read writes and reads back the same",
          QString::fromUtf8(written));
    return 0;
}
