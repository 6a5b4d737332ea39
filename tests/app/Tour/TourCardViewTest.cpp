/*
 * Tests the card's widget view against a TourCardModel: which buttons, links, pictures and chips
 * each step shows, the footer status chosen from the model's flags, the cross-fades run in virtual
 * time, the callbacks its controls call, and the size rules of its layout. The fixture fills the
 * model for a step, clicks controls at their centre and renders snapshots at twice the size. The
 * view only reads the model and calls its callbacks; every change of step or flag comes from the
 * test.
 */
#include "app/Tour/TourCardView.h"

#include "TourHarness.h"
#include "app/Tour/CardControl.h"
#include "app/Tour/Chip.h"
#include "app/Tour/Keycaps.h"
#include "app/Tour/ProgressFaces.h"
#include "app/Tour/TourDemo.h"
#include "support/Snapshot.h"

#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace brindo;

namespace {

class TourCardViewTest : public ::testing::Test {
protected:
    // Fills the model as the controller does for a step.
    void showStep(TourStep step)
    {
        model.step.set(step);
        // The body is made from the current key texts, so a change of addKey or doneKey must come
        // before this call to reach the body.
        model.body.set(body(step, true, model.addKey.peek(), model.doneKey.peek()));
    }

    void click(QWidget* control)
    {
        ASSERT_NE(control, nullptr);
        // Clicking a control hidden in the view fails the test instead of sending an event nobody
        // sees.
        ASSERT_TRUE(control->isVisibleTo(&view));
        QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(control->width() / 2, control->height() / 2));
    }

    QImage snapshot()
    {
        // Resized to its size hint so the image has the card's natural size; the render scale 2
        // doubles each side.
        view.resize(view.sizeHint());
        return test::onBackdrop(test::render(view, 2));
    }

    test::TourHarness harness;
    TourCardModel model;
    TourCardView view{model, harness.context(), &harness.screens};
};

} // namespace

TEST_F(TourCardViewTest, rendersEveryStep)
{
    view.resize(view.sizeHint());
    view.show();
    for (TourStep step : allTourSteps) {
        showStep(step);
        // Only peek can be skipped and only finish is done, so the snapshots also cover the skip
        // link and the done label.
        model.canSkipStep.set(step == TourStep::peek);
        model.isDone.set(step == TourStep::finish);
        // Runs the harness for a second and a half before each snapshot.
        harness.play(1.5);
        const QImage image = snapshot();
        test::saveSnapshot(image, QStringLiteral("card-%1").arg(toRawValue(step)));
        // At scale 2 the image is twice the card width plus both margins.
        EXPECT_EQ(image.width(), int(2 * (TourCardView::kCardWidth + 2 * TourCardView::kMargin)));
    }
}

TEST_F(TourCardViewTest, welcomeShowsItsButtonAndNoPicture)
{
    showStep(TourStep::welcome);
    EXPECT_TRUE(view.closeButton()->isVisibleTo(&view));
    EXPECT_FALSE(view.backLink()->isVisibleTo(&view));
    EXPECT_EQ(view.mainButton()->text(), QStringLiteral("show me around"));
    EXPECT_EQ(view.pictureView(), nullptr);
    EXPECT_EQ(view.progressFaces()->current(), 0);
    EXPECT_FALSE(view.forwardLink()->isVisibleTo(&view));
    // The forward link shows only while revisiting, and it stands left of the main button.
    model.isRevisiting.set(true);
    EXPECT_TRUE(view.forwardLink()->isVisibleTo(&view));
    EXPECT_LT(view.forwardLink()->geometry().right(), view.mainButton()->geometry().left());
}

TEST_F(TourCardViewTest, doneDropsTheCloseButtonAndReadsLetsGetToWork)
{
    showStep(TourStep::done);
    EXPECT_FALSE(view.closeButton()->isVisibleTo(&view));
    EXPECT_TRUE(view.backLink()->isVisibleTo(&view));
    EXPECT_EQ(view.mainButton()->text(), QStringLiteral("let's get to work!"));
    EXPECT_EQ(view.pictureView(), nullptr);
}

TEST_F(TourCardViewTest, eachStepShowsItsPicture)
{
    struct Case {
        TourStep step;
        std::optional<TourDemo::Kind> film;
        bool keys;
    };
    // Add, peek, time and colors each show a film; finish shows keycaps; welcome, move and done
    // show no picture; chips appear only on time.
    const Case cases[] = {
        {TourStep::welcome, std::nullopt, false},
        {TourStep::add, TourDemo::Kind::addTask, false},
        {TourStep::peek, TourDemo::Kind::seeYourDay, false},
        {TourStep::finish, std::nullopt, true},
        {TourStep::time, TourDemo::Kind::timer, false},
        {TourStep::move, std::nullopt, false},
        {TourStep::colors, TourDemo::Kind::colors, false},
        {TourStep::done, std::nullopt, false},
    };
    for (const Case& c : cases) {
        showStep(c.step);
        auto* demo = qobject_cast<TourDemo*>(view.pictureView());
        // A film is present exactly when the case names one, and then it must be that kind.
        EXPECT_EQ(demo != nullptr, c.film.has_value()) << toRawValue(c.step);
        if (demo && c.film) {
            EXPECT_EQ(demo->kind(), *c.film);
        }
        EXPECT_EQ(qobject_cast<Keycaps*>(view.pictureView()) != nullptr, c.keys) << toRawValue(c.step);
        for (Chip* chip : view.chips()) {
            EXPECT_EQ(chip->isVisibleTo(&view), c.step == TourStep::time);
        }
    }
}

TEST_F(TourCardViewTest, withoutAPictureTheFooterFollowsTheBody)
{
    for (TourStep step : {TourStep::welcome, TourStep::move, TourStep::done}) {
        showStep(step);
        const TourCardView::Layout parts = TourCardView::layout(TourCardView::fields(model), harness.measurer);
        // With no picture, the footer starts kFooterGap below the body.
        EXPECT_DOUBLE_EQ(parts.footer.top(), parts.body.bottom() + TourCardView::kFooterGap) << toRawValue(step);
    }
}

TEST_F(TourCardViewTest, aRemovedDoneShortcutShowsNoKeys)
{
    // "its shortcut" splits into no keys, so the finish step shows no picture at all rather than
    // empty keycaps.
    model.doneKey.set(QStringLiteral("its shortcut"));
    showStep(TourStep::finish);
    EXPECT_EQ(view.pictureView(), nullptr);
}

TEST_F(TourCardViewTest, footerStatusFollowsTheFlags)
{
    using S = TourCardView::Status;
    struct Case {
        bool revisiting, done, skippable;
        S status;
    };
    // Revisiting wins over all other flags and gives forward; otherwise done gives the done label
    // whether or not skipping is allowed; otherwise a skippable step gives the skip link, else
    // waiting.
    const Case cases[] = {
        {false, false, false, S::waiting},
        {false, false, true, S::skipLink},
        {false, true, false, S::doneLabel},
        {false, true, true, S::doneLabel},
        {true, true, true, S::forward},
        {true, false, false, S::forward},
    };
    for (const Case& c : cases) {
        TourCardView::Fields fields;
        fields.step = TourStep::add;
        fields.isRevisiting = c.revisiting;
        fields.isDone = c.done;
        fields.canSkipStep = c.skippable;
        EXPECT_EQ(TourCardView::status(fields), c.status) << c.revisiting << c.done << c.skippable;
    }
}

TEST_F(TourCardViewTest, skipLinkCrossFadesInWhenSkippingIsAllowed)
{
    showStep(TourStep::add);
    // Before skipping is allowed the waiting text is fully shown and the skip link hidden.
    EXPECT_DOUBLE_EQ(view.presentedWaitingOpacity(), 1);
    EXPECT_DOUBLE_EQ(view.skipLink()->presentedOpacity(), 0);
    model.canSkipStep.set(true);
    // Halfway through kSkipFade the skip link is partly shown; after a further kSkipFade the two
    // have swapped fully.
    harness.queue.advance(TourCardView::kSkipFade / 2);
    EXPECT_GT(view.skipLink()->presentedOpacity(), 0);
    EXPECT_LT(view.skipLink()->presentedOpacity(), 1);
    harness.queue.advance(TourCardView::kSkipFade);
    EXPECT_DOUBLE_EQ(view.skipLink()->presentedOpacity(), 1);
    EXPECT_DOUBLE_EQ(view.presentedWaitingOpacity(), 0);
}

TEST_F(TourCardViewTest, crossFadesRunUnderReduceMotionToo)
{
    // Reduce motion does not skip cross-fades: the done label is still partway in halfway through
    // kDoneFade.
    ReduceMotion::setOverride(true);
    showStep(TourStep::add);
    model.isDone.set(true);
    harness.queue.advance(TourCardView::kDoneFade / 2);
    EXPECT_GT(view.presentedDoneOpacity(), 0);
    EXPECT_LT(view.presentedDoneOpacity(), 1);
}

TEST_F(TourCardViewTest, eachControlCallsExactlyItsCallback)
{
    QStringList calls;
    model.onButton = [&] { calls << QStringLiteral("button"); };
    model.onSkipTour = [&] { calls << QStringLiteral("skipTour"); };
    model.onSkipStep = [&] { calls << QStringLiteral("skipStep"); };
    model.onBack = [&] { calls << QStringLiteral("back"); };
    model.onForward = [&] { calls << QStringLiteral("forward"); };
    view.resize(view.sizeHint());
    view.show();

    showStep(TourStep::welcome);
    click(view.mainButton());
    click(view.closeButton());
    showStep(TourStep::add);
    model.canSkipStep.set(true);
    // A second of virtual time lets the skip link finish fading in before it is clicked.
    harness.queue.advance(1);
    click(view.skipLink());
    click(view.backLink());
    model.isRevisiting.set(true);
    click(view.forwardLink());
    // Each control called its own callback once and in click order.
    EXPECT_EQ(calls, QStringList({"button", "skipTour", "skipStep", "back", "forward"}));
    // The view changed nothing by itself.
    EXPECT_EQ(model.step.peek(), TourStep::add);
}

TEST_F(TourCardViewTest, aLongBodyMakesTheCardTallerNeverWider)
{
    TourCardView::Fields fields = TourCardView::fields(model);
    const QSizeF shortBody = TourCardView::fittingSize(fields, harness.measurer);
    // The body repeated 12 times wraps to many lines; the width stays the card width plus both
    // margins while the height grows.
    fields.body = QString(QStringLiteral("a long explanation that goes on ")).repeated(12);
    const QSizeF longBody = TourCardView::fittingSize(fields, harness.measurer);
    EXPECT_EQ(longBody.width(), shortBody.width());
    EXPECT_EQ(longBody.width(), TourCardView::kCardWidth + 2 * TourCardView::kMargin);
    EXPECT_GT(longBody.height(), shortBody.height());
}

TEST_F(TourCardViewTest, theLastExampleFollowsTheSoonReminder)
{
    showStep(TourStep::time);
    model.soonReminder.set(QStringLiteral("@4:02pm"));
    // The last chip's tag follows soonReminder after the time step was shown.
    EXPECT_EQ(view.chips().back()->tag(), QStringLiteral("@4:02pm"));
}

TEST_F(TourCardViewTest, aNewStepCrossFadesInWhateverTheMotionSetting)
{
    ReduceMotion::setOverride(true);
    view.resize(view.sizeHint());
    view.show();
    showStep(TourStep::welcome);
    // On the first step nothing is leaving, so the leaving opacity is 0.
    EXPECT_DOUBLE_EQ(view.presentedLeavingOpacity(), 0);
    showStep(TourStep::add);
    // A new step starts the leaving content at full opacity, then it fades to 0 over kStepFade
    // even with reduce motion on.
    EXPECT_DOUBLE_EQ(view.presentedLeavingOpacity(), 1);
    harness.queue.advance(TourCardView::kStepFade / 2);
    test::saveSnapshot(snapshot(), QStringLiteral("card-step-fade"));
    EXPECT_GT(view.presentedLeavingOpacity(), 0);
    EXPECT_LT(view.presentedLeavingOpacity(), 1);
    harness.queue.advance(TourCardView::kStepFade);
    EXPECT_DOUBLE_EQ(view.presentedLeavingOpacity(), 0);
}
