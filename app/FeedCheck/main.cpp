// Reads an app-info file as the program does and says whether the program
// would accept its update feed. The configure step runs it on the file it
// writes, so a build never carries a feed the program then refuses.
#include "app/App/UpdateFeed.h"
#include "platform/AppInfo/AppInfo.h"

#include <QString>

#include <cstdio>
#include <optional>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s APP-INFO-FILE\n", argv[0]);
        return 2;
    }
    const brindo::AppInfo info = brindo::AppInfo::read(QString::fromLocal8Bit(argv[1]));
    if (!info.feedUrl) {
        std::printf("the program reads no feed address from the app-info file\n");
        return 1;
    }
    // The address as written and the rule it breaks: a parsed address would
    // already have turned 127.1 into 127.0.0.1, which hides why it is refused.
    if (const std::optional<QString> refusal = brindo::UpdateFeed::refusal(*info.feedUrl)) {
        std::printf("%s\n", refusal->toUtf8().constData());
        return 1;
    }
    return 0;
}
