// Reads an app-info file as the program does and says whether the program
// would accept its update feed. The configure step runs it on the file it
// writes, so a build never carries a feed the program then refuses.
#include "app/App/UpdateFeed.h"
#include "platform/AppInfo/AppInfo.h"

#include <QString>
#include <QUrl>

#include <cstdio>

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
    if (!brindo::UpdateFeed::secureAddress(*info.feedUrl)) {
        // The host the program would really talk to, which may not be the one
        // the address seems to name (user info before an '@').
        const QUrl parsed(info.feedUrl->trimmed(), QUrl::StrictMode);
        std::printf("the program refuses it: its host is \"%s\", over %s\n",
            parsed.isValid() ? qPrintable(parsed.host()) : "(not a valid address)",
            parsed.isValid() && !parsed.scheme().isEmpty() ? qPrintable(parsed.scheme()) : "no scheme");
        return 1;
    }
    return 0;
}
