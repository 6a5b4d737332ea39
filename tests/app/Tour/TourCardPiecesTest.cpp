/*
 * Unit tests for the small pieces of the tour card: the row of progress faces, shortcut texts
 * split into keycaps, task chips, the card model's defaults and change notification, and filling
 * the model's key texts from shortcut hooks. Most cases are tables run through static functions,
 * so no widget or time is needed. The widget tests use a TourHarness for its text measurer and
 * context, and its queue to check that nothing is left scheduled.
 */
#include "app/Character/FaceView.h"
#include "app/Tour/Chip.h"
#include "app/Tour/Keycaps.h"
#include "app/Tour/ProgressFaces.h"
#include "app/Tour/TourCardModel.h"
#include "app/Tour/TourShortcutTexts.h"

#include "TourHarness.h"

#include <gtest/gtest.h>

using namespace brindo;

TEST(ProgressFacesTest, facesFollowTheStepShown)
{
    struct Case {
        int current;
        std::vector<FaceState> faces;
    };
    // Short names keep each table row on one line.
    const FaceState d = FaceState::done, f = FaceState::focused, s = FaceState::sleepy;
    // Faces are numbered 1 to 7; with current 3, faces 1 and 2 are done, 3 is focused and 4 to 7
    // are sleepy, and current 0 leaves all asleep.
    const Case cases[] = {
        {0, {s, s, s, s, s, s, s}},
        {1, {f, s, s, s, s, s, s}},
        {3, {d, d, f, s, s, s, s}},
        {7, {d, d, d, d, d, d, f}},
    };
    for (const Case& c : cases) {
        for (int i = 1; i <= 7; ++i) {
            // The faces are numbered from 1, so face i is at index i - 1 in the row.
            EXPECT_EQ(ProgressFaces::faceState(i, c.current), c.faces[size_t(i - 1)]) << c.current << " face " << i;
            // A face is lit exactly when its number is at most the current step.
            EXPECT_EQ(ProgressFaces::isLit(i, c.current), i <= c.current);
        }
    }
    EXPECT_EQ(ProgressFaces::accessibilityLabel(0), QStringLiteral("step 0 of 7"));
    EXPECT_EQ(ProgressFaces::accessibilityLabel(7), QStringLiteral("step 7 of 7"));
}

TEST(KeycapsTest, splitsShortcutTextsIntoKeys)
{
    struct Case {
        QString text;
        QStringList keys;
    };
    // Texts with '+' split at each '+', yet in "Ctrl++" the last '+' is a key itself; a run of
    // symbols with no '+' gives one key per character; the word text "its shortcut" and an empty
    // text give no keys.
    const Case cases[] = {
        {QStringLiteral("\u2303F"), {QStringLiteral("\u2303"), QStringLiteral("F")}},
        {QStringLiteral("Ctrl+F"), {QStringLiteral("Ctrl"), QStringLiteral("F")}},
        {QStringLiteral("Ctrl+Shift+T"), {QStringLiteral("Ctrl"), QStringLiteral("Shift"), QStringLiteral("T")}},
        {QStringLiteral("Ctrl++"), {QStringLiteral("Ctrl"), QStringLiteral("+")}},
        {QStringLiteral("F"), {QStringLiteral("F")}},
        {QStringLiteral("\u2325\u21E7\u2318K"), {QStringLiteral("\u2325"), QStringLiteral("\u21E7"), QStringLiteral("\u2318"), QStringLiteral("K")}},
        {QStringLiteral("its shortcut"), {}},
        {QString(), {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Keycaps::keys(c.text), c.keys) << c.text.toStdString();
    }
}

TEST(KeycapsTest, plusSignsStandBetweenKeysOnly)
{
    test::TourHarness harness;
    // One key gets no plus sign and three keys get two, so plus signs go only between keys.
    const Keycaps::Layout one = Keycaps::layout(QStringLiteral("F"), harness.measurer);
    EXPECT_EQ(one.caps.size(), 1u);
    EXPECT_TRUE(one.plusSigns.empty());
    const Keycaps::Layout three = Keycaps::layout(QStringLiteral("Ctrl+Shift+T"), harness.measurer);
    EXPECT_EQ(three.caps.size(), 3u);
    EXPECT_EQ(three.plusSigns.size(), 2u);
    // A single letter fits a square cap of kCapSize, while the word "Ctrl" needs a wider one.
    EXPECT_DOUBLE_EQ(three.caps[2].width(), Keycaps::kCapSize);
    EXPECT_GT(three.caps[0].width(), Keycaps::kCapSize) << "a word needs a wider cap";
    Keycaps caps(QStringLiteral("Ctrl+F"), harness.measurer);
    // The accessible name is the shortcut text as given, not the split keys.
    EXPECT_EQ(caps.accessibleName(), QStringLiteral("Ctrl+F"));
}

TEST(ChipTest, tagFollowsTheTaskAfterOneBlank)
{
    test::TourHarness harness;
    Chip chip(QStringLiteral("call mom"), QStringLiteral("@3pm"), harness.measurer);
    // The accessible name joins task and tag with one blank.
    EXPECT_EQ(chip.accessibleName(), QStringLiteral("call mom @3pm"));
    const QSizeF shortTask = Chip::fittingSize(QStringLiteral("x"), QStringLiteral("30m"), harness.measurer);
    const QSizeF longTask = Chip::fittingSize(QStringLiteral("a much longer task"), QStringLiteral("30m"), harness.measurer);
    EXPECT_GT(longTask.width(), shortTask.width());
    // A longer task widens the chip but does not change its height.
    EXPECT_EQ(longTask.height(), shortTask.height());
}

TEST(TourCardModelTest, startsAtWelcomeWithTheDefaultTexts)
{
    TourCardModel model;
    EXPECT_EQ(model.step.peek(), TourStep::welcome);
    // A new model takes its key texts from the shortcut texts' defaults.
    EXPECT_EQ(model.addKey.peek(), TourShortcutTexts::defaultAddText());
    EXPECT_EQ(model.doneKey.peek(), TourShortcutTexts::defaultDoneText());
    EXPECT_EQ(model.soonReminder.peek(), QStringLiteral("@3pm"));
    EXPECT_FALSE(model.isDone.peek());
    EXPECT_TRUE(model.placement.peek().isNotch());
}

TEST(TourCardModelTest, writingTheSameValueNotifiesNobody)
{
    TourCardModel model;
    int changes = 0;
    // Both subscriptions are kept in named locals for the whole test.
    const Subscription subscription = model.placement.subscribe([&] { ++changes; });
    const Subscription text = model.body.subscribe([&] { ++changes; });
    // Both writes equal the current values, a default placement and an empty text, so no
    // subscriber is told.
    model.placement.set(GhostPlacement());
    model.body.set(QString());
    EXPECT_EQ(changes, 0);
    model.placement.set(GhostPlacement::spot(GhostSpot::bottomLeft));
    model.body.set(QStringLiteral("hi"));
    // Each real change tells its subscriber once, giving 2.
    EXPECT_EQ(changes, 2);
}

TEST(TourShortcutTextsTest, aRemovedShortcutIsNamedInWords)
{
    TourCardModel model;
    TourShortcutTexts texts;
    texts.add = [] { return std::optional<QString>(QStringLiteral("Ctrl+Alt+N")); };
    // An empty answer from the done hook is filled in as the words "its shortcut".
    texts.done = [] { return std::optional<QString>(); };
    texts.fill(model);
    EXPECT_EQ(model.addKey.peek(), QStringLiteral("Ctrl+Alt+N"));
    EXPECT_EQ(model.doneKey.peek(), QStringLiteral("its shortcut"));
    EXPECT_EQ(TourShortcutTexts::defaultAddText(), QStringLiteral("Ctrl+T"));
}

TEST(ProgressFacesTest, theFocusedFaceBlinksOnlyWhileShown)
{
    test::TourHarness harness;
    ProgressFaces faces(harness.context());
    // Sized to its hint before the faces are checked.
    faces.resize(faces.sizeHint());
    faces.setCurrent(3);
    EXPECT_EQ(faces.face(3)->fields().state, FaceState::focused);
    EXPECT_EQ(faces.face(2)->fields().state, FaceState::done);
    EXPECT_DOUBLE_EQ(faces.face(3)->fields().size, ProgressFaces::kFace);
    faces.show();
    // Showing starts the focused face's loop; hiding leaves no timed work on the queue.
    EXPECT_TRUE(faces.face(3)->isLoopRunning());
    faces.hide();
    EXPECT_EQ(harness.queue.pendingTimedCount(), 0);
}
