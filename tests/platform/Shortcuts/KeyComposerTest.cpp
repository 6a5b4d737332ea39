#include "platform/Shortcuts/KeyComposer.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

using namespace brindo;

namespace {

// The keysyms the cases type.
namespace keysym {
constexpr quint32 apostrophe = 0x27;
constexpr quint32 quotedbl = 0x22;
constexpr quint32 equal = 0x3d;
constexpr quint32 C = 0x43;
constexpr quint32 E = 0x45;
constexpr quint32 a = 0x61;
constexpr quint32 e = 0x65;
constexpr quint32 o = 0x6f;
constexpr quint32 q = 0x71;
constexpr quint32 space = 0x20;
constexpr quint32 Return = 0xff0d;
constexpr quint32 Escape = 0xff1b;
constexpr quint32 Multi_key = 0xff20;
constexpr quint32 Shift_L = 0xffe1;
constexpr quint32 dead_grave = 0xfe50;
constexpr quint32 dead_acute = 0xfe51;
constexpr quint32 dead_circumflex = 0xfe52;
} // namespace keysym

// The program's character type for the life of a test: the composer takes
// its table from it.
class ScopedCharacterLocale {
public:
    explicit ScopedCharacterLocale(const char* name)
        : saved_(std::setlocale(LC_CTYPE, nullptr))
        , set_(std::setlocale(LC_CTYPE, name) != nullptr)
    {
    }
    ~ScopedCharacterLocale() { std::setlocale(LC_CTYPE, saved_.c_str()); }
    ScopedCharacterLocale(const ScopedCharacterLocale&) = delete;
    ScopedCharacterLocale& operator=(const ScopedCharacterLocale&) = delete;

    // This system has that locale.
    bool isSet() const { return set_; }

private:
    std::string saved_;
    bool set_;
};

// The plain locale, where a test runs without LANG, and a UTF-8 one, as on a
// desktop. For the plain one xkbcommon takes en_US.UTF-8's table, not the
// Latin-1 one compose.dir names for it (which it cannot read).
const char* const kLocales[] = {"C", "C.UTF-8"};

using Step = KeyComposer::Step;

struct Fed {
    Step step;
    QString text;

    bool operator==(const Fed&) const = default;
};

void PrintTo(const Fed& fed, std::ostream* out)
{
    static const char* const names[] = {"passes", "composing", "composed"};
    *out << names[static_cast<int>(fed.step)];
    if (!fed.text.isEmpty()) {
        *out << " \"" << fed.text.toStdString() << '"';
    }
}

std::vector<Fed> feedAll(KeyComposer& composer, const std::vector<quint32>& keys)
{
    std::vector<Fed> steps;
    for (const quint32 key : keys) {
        const KeyComposer::Result result = composer.feed(key);
        steps.push_back({result.step, result.text});
    }
    return steps;
}

// Dead keys and Compose sequences give their letter at the key that makes
// them whole; the keys before it are taken, a modifier on the way leaves the
// sequence as it was, and a key that fits no sequence cancels it and goes on
// itself, as the toolkit's own composing has it.
TEST(KeyComposerTest, composesDeadKeysAndComposeSequencesAsTheLocalesTableHasThem)
{
    using namespace keysym;
    const Fed taken {Step::composing, {}};
    const Fed passes {Step::passes, {}};
    const auto composed = [](const char* text) { return Fed {Step::composed, QString::fromUtf8(text)}; };
    struct Case {
        const char* name;
        std::vector<quint32> keys;
        std::vector<Fed> steps;
    };
    const Case cases[] = {
        {"a plain letter", {e}, {passes}},
        {"a modifier alone", {Shift_L}, {passes}},
        {"dead circumflex, e", {dead_circumflex, e}, {taken, composed("ê")}},
        {"dead grave, a", {dead_grave, a}, {taken, composed("à")}},
        {"dead acute, Shift, E", {dead_acute, Shift_L, E}, {taken, passes, composed("É")}},
        {"dead acute twice", {dead_acute, dead_acute}, {taken, composed("´")}},
        {"dead acute, space", {dead_acute, space}, {taken, composed("'")}},
        {"Compose, apostrophe, e", {Multi_key, apostrophe, e}, {taken, taken, composed("é")}},
        // Beyond Latin-1: in the plain locale's table too.
        {"Compose, C, equals", {Multi_key, C, equal}, {taken, taken, composed("€")}},
        {"Compose, Shift, quotation mark, o", {Multi_key, Shift_L, quotedbl, o},
            {taken, passes, taken, composed("ö")}},
        {"a letter after a whole sequence", {dead_circumflex, e, e}, {taken, composed("ê"), passes}},
        {"dead acute, then q which it does not take", {dead_acute, q}, {taken, passes}},
        {"a letter after a cancelled sequence", {dead_acute, q, e}, {taken, passes, passes}},
        {"Compose, apostrophe, then q", {Multi_key, apostrophe, q}, {taken, taken, passes}},
        // A closing key ends the title whatever was begun.
        {"dead acute, Return", {dead_acute, Return}, {taken, passes}},
        {"Compose, Escape", {Multi_key, Escape}, {taken, passes}},
    };
    for (const char* locale : kLocales) {
        ScopedCharacterLocale scoped(locale);
        if (!scoped.isSet()) {
            continue;
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(locale) + ": " + c.name);
            // A composer takes the locale's table at its first key.
            KeyComposer composer;
            EXPECT_EQ(feedAll(composer, c.keys), c.steps);
        }
    }
}

// reset() forgets a sequence begun, so that the next key is plain; a whole
// sequence after it composes as ever.
TEST(KeyComposerTest, resetForgetsASequenceBegun)
{
    using namespace keysym;
    for (const char* locale : kLocales) {
        ScopedCharacterLocale scoped(locale);
        if (!scoped.isSet()) {
            continue;
        }
        SCOPED_TRACE(locale);
        KeyComposer composer;
        composer.reset();
        for (const std::vector<quint32>& begun : {std::vector<quint32> {dead_acute}, {Multi_key, apostrophe}}) {
            feedAll(composer, begun);
            composer.reset();
            EXPECT_EQ(feedAll(composer, {e}), (std::vector<Fed> {{Step::passes, {}}}));
        }
        EXPECT_EQ(feedAll(composer, {dead_circumflex, e}),
            (std::vector<Fed> {{Step::composing, {}}, {Step::composed, QStringLiteral("ê")}}));
    }
}

} // namespace
