#include "app/Overlay/Model/NotchModel.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <functional>

using namespace brindo;

namespace {

// Counts the changes of one field.
class ChangeCounter {
public:
    explicit ChangeCounter(ObservableBase& field) : subscription_(field.subscribe([this] { ++count; })) {}
    int count = 0;

private:
    Subscription subscription_;
};

// Whether `read` (run inside change tracking) is told of `write`.
bool trackingSees(const std::function<void()>& read, const std::function<void()>& write)
{
    bool told = false;
    withObservationTracking(read, [&] { told = true; });
    write();
    return told;
}

DayState day(const QString& key, const QStringList& titles = {})
{
    DayState state;
    state.day = key;
    qint64 id = 1;
    for (const QString& title : titles) {
        TaskItem task;
        task.id = id++;
        task.day = key;
        task.title = title;
        task.position = state.tasks.size();
        state.tasks.push_back(task);
    }
    return state;
}

} // namespace

TEST(NotchModel, startsEmptySleepyBlackAndClosed)
{
    NotchModel model;
    EXPECT_EQ(model.geometry.peek(), NotchGeometry{});
    EXPECT_EQ(model.content.peek(), GhostContent::empty());
    EXPECT_EQ(model.state.peek(), DayState{});
    EXPECT_EQ(model.state.peek().day, QString());
    EXPECT_EQ(model.faceState.peek(), FaceState::sleepy);
    EXPECT_EQ(model.palette.peek(), Palette::black());
    EXPECT_EQ(model.colorway.peek(), Colorway::black);
    for (const Observed<bool>* flag : {&model.hidesText, &model.flatBottom, &model.isExpanded, &model.isPill,
             &model.ghostHidden, &model.opensUp, &model.isStruck, &model.faceHop, &model.leftoversOpen}) {
        EXPECT_FALSE(flag->peek());
    }
    EXPECT_FALSE(model.ringOverride.peek());
    EXPECT_FALSE(model.editing.peek());
    EXPECT_TRUE(model.flashingIDs.peek().isEmpty());
    EXPECT_FALSE(model.addWarning.peek());
    EXPECT_FALSE(model.leftoversHiddenOn.peek());
    EXPECT_EQ(model.compactRect.peek(), PanelRect());
    EXPECT_FALSE(model.inputRect.peek());
    EXPECT_EQ(model.expandedRect.peek(), PanelRect());
    EXPECT_FALSE(model.leftoversHidden());
}

TEST(NotchModel, defaultActionsAndDragCallbacksDoNothing)
{
    NotchModel model;
    model.actions.setDone(1, true);
    model.actions.rename(1, QStringLiteral("x"));
    model.actions.move(1, 0);
    model.actions.setEditing(EditTarget::newTask());
    model.onDragBegan();
    model.onDragEnded();
    EXPECT_FALSE(model.actions.warningBeforeAdding(QStringLiteral("anything")));
}

TEST(NotchModel, equalWritesNotifyNobodyAndRealChangesNotifyOnce)
{
    NotchModel model;
    struct Case {
        const char* name;
        ObservableBase& field;
        std::function<void()> sameValue;
        std::function<void()> newValue;
    };
    const Palette mint = palette(Colorway::mint, false);
    const TimerRingState ring{1800, std::nullopt, 900};
    const Case cases[] = {
        {"geometry", model.geometry, [&] { model.geometry.set({}); }, [&] { model.geometry.set({188, 150, 32, 32}); }},
        {"content", model.content, [&] { model.content.set(GhostContent::empty()); },
            [&] { model.content.set(GhostContent::task(QStringLiteral("stretch"))); }},
        {"state", model.state, [&] { model.state.set(DayState{}); }, [&] { model.state.set(day("2026-03-02")); }},
        {"flag", model.isExpanded, [&] { model.isExpanded.set(false); }, [&] { model.isExpanded.set(true); }},
        {"palette rebuilt from the same colours", model.palette, [&] { model.palette.set(Palette(Palette::black())); },
            [&] { model.palette.set(mint); }},
        {"colorway", model.colorway, [&] { model.colorway.set(Colorway::black); },
            [&] { model.colorway.set(Colorway::lavender); }},
        {"face", model.faceState, [&] { model.faceState.set(FaceState::sleepy); },
            [&] { model.faceState.set(FaceState::focused); }},
        {"ring override", model.ringOverride, [&] { model.ringOverride.set(std::nullopt); },
            [&] { model.ringOverride.set(ring); }},
        {"editing", model.editing, [&] { model.editing.set(std::nullopt); },
            [&] { model.editing.set(EditTarget::task(3)); }},
        {"add warning", model.addWarning, [&] { model.addWarning.set(std::nullopt); },
            [&] { model.addWarning.set(QStringLiteral("already on the list")); }},
        {"compact rect", model.compactRect, [&] { model.compactRect.set(PanelRect()); },
            [&] { model.compactRect.set(PanelRect(0, 0, 182, 25)); }},
        {"input rect, absent to a zero rectangle", model.inputRect, [&] { model.inputRect.set(std::nullopt); },
            [&] { model.inputRect.set(PanelRect()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChangeCounter counter(c.field);
        c.sameValue();
        EXPECT_EQ(counter.count, 0);
        c.newValue();
        EXPECT_EQ(counter.count, 1);
        c.newValue();
        EXPECT_EQ(counter.count, 1) << "the same value again";
    }
}

TEST(NotchModel, aPaletteDifferingInOneColourNotifies)
{
    NotchModel model;
    ChangeCounter counter(model.palette);
    Palette changed = Palette::black();
    changed.dash = QColor(1, 2, 3);
    model.palette.set(changed);
    EXPECT_EQ(counter.count, 1);
}

TEST(NotchModel, ringOverrideComparesPresentStates)
{
    NotchModel model;
    ChangeCounter counter(model.ringOverride);
    const QDateTime end = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    model.ringOverride.set(TimerRingState{600, end, 0});
    model.ringOverride.set(TimerRingState{600, end, 0});
    EXPECT_EQ(counter.count, 1);
    model.ringOverride.set(TimerRingState{600, end.addSecs(1), 0});
    EXPECT_EQ(counter.count, 2);
}

TEST(NotchModel, editingNotifiesForEveryOtherTarget)
{
    NotchModel model;
    model.editing.set(EditTarget::task(7));
    ChangeCounter counter(model.editing);
    model.editing.set(EditTarget::task(7));
    EXPECT_EQ(counter.count, 0);
    model.editing.set(EditTarget::task(8));
    model.editing.set(EditTarget::newTask());
    model.editing.set(std::nullopt);
    EXPECT_EQ(counter.count, 3);
}

TEST(NotchModel, flashingIDsIgnoreOrder)
{
    NotchModel model;
    model.flashingIDs.set(QSet<qint64>{1, 2, 3});
    ChangeCounter counter(model.flashingIDs);
    model.flashingIDs.set(QSet<qint64>{3, 1, 2});
    EXPECT_EQ(counter.count, 0);
    model.flashingIDs.set(QSet<qint64>{1, 2});
    EXPECT_EQ(counter.count, 1);
}

TEST(NotchModel, aChangeTellsOnlyThatFieldsReaders)
{
    NotchModel model;
    EXPECT_FALSE(trackingSees([&] { (void)model.isPill.get(); }, [&] { model.isExpanded.set(true); }));
    EXPECT_TRUE(trackingSees([&] { (void)model.isPill.get(); }, [&] { model.isPill.set(true); }));
    EXPECT_FALSE(trackingSees([&] { (void)model.compactRect.peek(); }, [&] { model.compactRect.set({1, 2, 3, 4}); }))
        << "peeking registers nothing";
}

TEST(NotchModel, plainValuesNotifyNobody)
{
    NotchModel model;
    bool told = false;
    // A reader of every observed field the root view draws from.
    withObservationTracking(
        [&] {
            (void)model.state.get();
            (void)model.palette.get();
            (void)model.compactRect.get();
            (void)model.leftoversHidden();
        },
        [&] { told = true; });
    PanelActions actions;
    actions.openSettings = [] {};
    model.actions = actions;
    model.onDragBegan = [] {};
    model.onDragEnded = [] {};
    EXPECT_FALSE(told);
}

TEST(NotchModel, leftoversStayHiddenOnlyOnTheDayTheyWereFolded)
{
    NotchModel model;
    model.state.set(day("2026-03-02", {"stretch"}));
    model.leftoversHiddenOn.set(QStringLiteral("2026-03-02"));
    EXPECT_TRUE(model.leftoversHidden());

    bool told = false;
    withObservationTracking([&] { (void)model.leftoversHidden(); }, [&] { told = true; });
    model.state.set(day("2026-03-03", {"stretch"}));
    EXPECT_TRUE(told) << "a reader of leftoversHidden follows the day";
    EXPECT_FALSE(model.leftoversHidden());
    EXPECT_EQ(model.leftoversHiddenOn.peek(), QStringLiteral("2026-03-02"));

    told = false;
    withObservationTracking([&] { (void)model.leftoversHidden(); }, [&] { told = true; });
    model.leftoversHiddenOn.set(QStringLiteral("2026-03-03"));
    EXPECT_TRUE(told) << "and the folded day";
    EXPECT_TRUE(model.leftoversHidden());
}

TEST(NotchModel, noFoldedDayLeavesLeftoversShownEvenOnAnEmptyKey)
{
    NotchModel model;
    EXPECT_FALSE(model.leftoversHidden()) << "absent differs from the fresh model's empty key";
    model.leftoversHiddenOn.set(QString());
    EXPECT_TRUE(model.leftoversHidden());
}
