// Fitting titles into the 129 px text wing in the task font, a pasted
// megabyte included.
#include "GuiBenchMain.h"

#include "app/Overlay/Model/TitleTruncator.h"
#include "platform/Text/QtTextMeasurer.h"
#include "platform/Text/TaskFont.h"

namespace {

using namespace brindo;

constexpr double kWingWidth = 129;
constexpr qsizetype kMegabyte = 1'000'000;

// The measurer and font are set up once outside the loop, so only TitleTruncator::fit is timed for
// the given title.
void fitTitle(benchmark::State& state, const QString& title)
{
    const QtTextMeasurer measurer;
    const QFont& font = TaskFont::font();
    for (auto _ : state) {
        benchmark::DoNotOptimize(TitleTruncator::fit(title, kWingWidth, font, measurer));
    }
}

// Repeats a 27-character phrase until the text reaches kMegabyte, so it ends on a whole phrase
// slightly past a million characters.
QString megabyteOfWords()
{
    QString text;
    while (text.size() < kMegabyte) {
        text += QStringLiteral("lorem ipsum dolor sit amet ");
    }
    return text;
}

void fitShortTitle(benchmark::State& state)
{
    fitTitle(state, QStringLiteral("write the intro for the essay"));
}
BENCHMARK(fitShortTitle);

void fitMegabyteOfWords(benchmark::State& state)
{
    fitTitle(state, megabyteOfWords());
}
BENCHMARK(fitMegabyteOfWords)->Unit(benchmark::kMillisecond);

void fitMegabyteWithoutSpaces(benchmark::State& state)
{
    // One unbroken word of a million characters, with no space to break at.
    fitTitle(state, QString(kMegabyte, QLatin1Char('x')));
}
BENCHMARK(fitMegabyteWithoutSpaces)->Unit(benchmark::kMillisecond);

} // namespace

// Runs under a QApplication, on the offscreen platform unless QT_QPA_PLATFORM is set.
int main(int argc, char** argv)
{
    return runGuiBenchmarks(argc, argv);
}
