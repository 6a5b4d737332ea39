// A title as the rows show it: split into user-perceived characters, cut to a
// width, a lone link shown as its host. Whatever was typed, the characters put
// together give the text back, a cut falls between characters, and the lazy
// walk over a long title agrees with a walk over all of it.

#include "FuzzInput.h"

#include "app/Overlay/Model/TitleTruncator.h"
#include "platform/Text/FakeTextMeasurer.h"
#include "platform/Text/Graphemes.h"

#include <QFont>
#include <QGuiApplication>

#include <set>

using namespace brindo;
using namespace brindo::fuzz;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    const qsizetype count = data.ConsumeIntegralInRange<qsizetype>(0, 64);
    const qsizetype position = data.ConsumeIntegralInRange<qsizetype>(0, 4096);
    const double width = data.ConsumeFloatingPointInRange<double>(-10, 600);
    const QString text = remainingText(data);

    const QStringList characters = Graphemes::split(text);
    check(characters.join(QString()) == text, "the characters put together give the text back", shown(text));
    check(Graphemes::count(text) == characters.size(), "counting agrees with splitting", shown(text));
    std::set<qsizetype> boundaries{0};
    qsizetype end = 0;
    for (const QString& character : characters) {
        check(!character.isEmpty(), "no character is empty", shown(text));
        end += character.size();
        boundaries.insert(end);
    }

    Graphemes walk(text);
    const std::optional<qsizetype> endOfCount = walk.endOf(count);
    check(endOfCount.has_value() == (count <= characters.size()), "a text has as many characters as it splits into",
          shown(text));
    if (endOfCount)
        check(boundaries.count(*endOfCount) == 1, "the lazy walk ends where the split does", shown(text));
    check(Graphemes(text).prefix(count) == characters.mid(0, count).join(QString()),
          "a prefix is the first characters", shown(text));

    const qsizetype at = std::min(position, text.size());
    const qsizetype boundary = Graphemes::boundaryAtOrBefore(text, at);
    check(boundary <= at && boundaries.count(boundary) == 1, "a cut falls between characters, at or before its place",
          shown(text) + QStringLiteral(" at %1 -> %2").arg(at).arg(boundary));

    const FakeTextMeasurer measurer;
    (void)TitleTruncator::displayText(text);
    (void)TitleTruncator::fit(text, width, QFont(), measurer);
    return 0;
}
