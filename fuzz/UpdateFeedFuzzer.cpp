// The update feed as the server answers it: any body gives a list of releases
// or an UpdateFeedError, never anything else; every release has a short,
// plausible version and at most a secure page; the newest release is one no
// other beats; the version order is an order.

#include "FuzzInput.h"

#include "app/App/UpdateFeed.h"
#include "app/App/UpdateFeedError.h"

using namespace brindo;
using namespace brindo::fuzz;

namespace {

// Keeps only the direction of a comparison: 5 becomes 1, -3 becomes -1 and 0 stays 0, so the
// checks do not depend on how large the compared difference is.
int sign(int order)
{
    return (order > 0) - (order < 0);
}

// Checks two order laws for any pair of strings: a version compares equal to itself, and swapping
// the two arguments flips the sign of the result.
void checkVersions(const QString& a, const QString& b)
{
    const QString pair = shown(a) + QStringLiteral(" and ") + shown(b);
    check(UpdateFeed::compareVersions(a, a) == 0, "a version is as new as itself", shown(a));
    check(sign(UpdateFeed::compareVersions(a, b)) == -sign(UpdateFeed::compareVersions(b, a)),
          "comparing two versions either way gives opposite answers", pair);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    // The first choice splits the input between comparing two arbitrary strings and parsing the
    // rest as a feed body.
    if (data.ConsumeBool()) {
        const QString a = anyText(data, 40);
        checkVersions(a, remainingText(data));
        return 0;
    }

    const std::string body = data.ConsumeRemainingBytesAsString();
    std::vector<UpdateFeed::Release> releases;
    // Only UpdateFeedError is treated as an answer here; any other exception leaves this function
    // and counts as a fault.
    try {
        releases = UpdateFeed::parse(QByteArray(body.data(), qsizetype(body.size())));
    } catch (const UpdateFeedError&) {
        return 0;
    }
    for (const UpdateFeed::Release& release : releases) {
        check(!release.version.isEmpty(), "every release has a version");
        check(release.version.size() <= UpdateFeed::kMaximumVersionLength && UpdateFeed::isPlausibleVersion(release.version),
              "every version is a short version number", shown(release.version.left(80)));
        if (release.page) {
            const QString scheme = release.page->scheme().toLower();
            const QString host = release.page->host();
            // Loopback hosts are recognised as "localhost", "::1" or any host starting "127.".
            const bool loopback = host == QLatin1String("localhost") || host == QLatin1String("::1")
                || host.startsWith(QLatin1String("127."));
            check(scheme == QLatin1String("https") || (scheme == QLatin1String("http") && loopback),
                  "a release's page is https, or http to this machine", release.page->toString());
        }
    }
    const std::optional<UpdateFeed::Release> newest = UpdateFeed::newest(releases);
    check(newest.has_value() == !releases.empty(), "a feed with releases has a newest one");
    // With no releases this loop never runs, so `newest` is only dereferenced when the check above
    // found it set.
    for (size_t index = 0; index < releases.size(); ++index) {
        check(UpdateFeed::compareVersions(releases[index].version, newest->version) <= 0,
              "no release is newer than the newest", shown(releases[index].version));
        // Neighbouring parsed versions are fed to the order checks, one pair per step.
        if (index > 0)
            checkVersions(releases[index - 1].version, releases[index].version);
    }
    return 0;
}
