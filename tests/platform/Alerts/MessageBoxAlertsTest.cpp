/*
 * Checks how MessageBoxAlerts turns an Alert into a QMessageBox. build and buildWithoutFocus are
 * inspected directly, while run and showWithoutFocus are driven for real. run blocks in a modal
 * loop, so each run test first queues a zero-delay single shot. That shot fires inside the loop,
 * finds the box as the active modal widget and answers it by a click, a key or a close. The
 * focus-less box is not modal, so it is found among the visible top-level widgets, and a QPointer
 * follows its lifetime.
 */
#include "platform/Alerts/MessageBoxAlerts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace brindo;

namespace {

// Shared two-button alert: "open the download page" is index 0 and "not now" index 1, the indices
// the run tests expect back. The <b> tag is markup that the plain-text checks below must keep from
// rendering.
const Alert kOffer{Alert::Style::informational, QStringLiteral("there's a new me out: version 0.3.0"),
    QStringLiteral("you have version <b>0.2.0</b>."), {QStringLiteral("open the download page"), QStringLiteral("not now")}};

// Matches the exact label and returns nullptr when none does, so callers that click the result
// rely on the label existing.
QAbstractButton* buttonWithText(QMessageBox& box, const QString& text)
{
    for (QAbstractButton* button : box.buttons()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

} // namespace

TEST(MessageBoxAlertsTest, showsTheTextsAsPlainTextWithTheFirstButtonAsDefault)
{
    // The unique_ptr owns the box that build returns, so it is deleted when the test ends.
    std::unique_ptr<QMessageBox> box(MessageBoxAlerts::build(kOffer));
    EXPECT_EQ(box->text(), kOffer.message);
    EXPECT_EQ(box->informativeText(), kOffer.informativeText);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->buttons().size(), 2);
    ASSERT_NE(buttonWithText(*box, QStringLiteral("open the download page")), nullptr);
    // kOffer leaves defaultButton unset, and the expected default is then the first button.
    EXPECT_EQ(box->defaultButton(), buttonWithText(*box, QStringLiteral("open the download page")));
    // Plain text wherever the alert's texts show.
    for (const QLabel* label : box->findChildren<QLabel*>()) {
        // Only labels that show text are checked; an empty label has nothing to render.
        if (label->text().isEmpty()) {
            continue;
        }
        // AutoText or RichText would let Qt render the <b> tag; the object name tells which label
        // failed.
        EXPECT_NE(label->textFormat(), Qt::AutoText) << label->objectName().toStdString();
        EXPECT_NE(label->textFormat(), Qt::RichText) << label->objectName().toStdString();
    }
}

TEST(MessageBoxAlertsTest, runAnswersTheIndexOfThePressedButton)
{
    // Each pair holds a button label and the index run must return when that button is clicked.
    for (const auto& [text, index] : {std::pair{"not now", 1}, std::pair{"open the download page", 0}}) {
        const QString label = QString::fromLatin1(text);
        // Queued before run, so it fires once run's modal loop is spinning, when the box is the
        // active modal widget.
        QTimer::singleShot(0, [label] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            // The click ends the modal loop, and run returns that button's index.
            buttonWithText(*box, label)->click();
        });
        EXPECT_EQ(MessageBoxAlerts().run(kOffer), index) << text;
    }
}

// Which key answers what, as run() shows the box: Return, Enter and Space
// press the default button, where the keyboard starts; Escape and closing
// the box answer the cancel button. An alert whose default is not its first
// button gets its first only by a deliberate choice: Tab to it, then Return.
TEST(MessageBoxAlertsTest, runAnswersEachKeyWithTheDefaultOrTheCancelButton)
{
    const Alert plain = kOffer;
    Alert safeDefault {Alert::Style::warning, QStringLiteral("brindo couldn't save a task you typed"), {},
        {QStringLiteral("quit anyway"), QStringLiteral("keep brindo open")}};
    // Default and cancel both sit on "keep brindo open", so Return, Enter, Space, Escape and
    // closing all answer 1.
    safeDefault.defaultButton = 1;
    safeDefault.cancelButton = 1;
    Alert three {Alert::Style::informational, QStringLiteral("hm"), {},
        {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}};
    // The cancel is set to the third of three buttons, so Escape and closing must answer 2.
    three.cancelButton = 2;
    // Key_unknown: the window is closed.
    struct Case {
        const char* name;
        const Alert& alert;
        std::vector<Qt::Key> keys;
        int answer;
    };
    // In "Tab and Return", Tab moves the keyboard off the default button before Return, and 0
    // comes back.
    const Case cases[] = {
        {"Return", plain, {Qt::Key_Return}, 0},
        {"Escape", plain, {Qt::Key_Escape}, 1},
        {"closed", plain, {Qt::Key_unknown}, 1},
        {"Return, safe default", safeDefault, {Qt::Key_Return}, 1},
        {"Enter, safe default", safeDefault, {Qt::Key_Enter}, 1},
        {"Space, safe default", safeDefault, {Qt::Key_Space}, 1},
        {"Escape, safe default", safeDefault, {Qt::Key_Escape}, 1},
        {"closed, safe default", safeDefault, {Qt::Key_unknown}, 1},
        {"Tab and Return, safe default", safeDefault, {Qt::Key_Tab, Qt::Key_Return}, 0},
        {"Escape, three buttons", three, {Qt::Key_Escape}, 2},
        {"closed, three buttons", three, {Qt::Key_unknown}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Capturing c by reference holds because run below blocks until this shot has answered the
        // box, within the same loop pass.
        QTimer::singleShot(0, [&c] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            for (const Qt::Key key : c.keys) {
                if (key == Qt::Key_unknown) {
                    // close() is the user shutting the window; run must answer it with the cancel
                    // button.
                    box->close();
                } else {
                    // Where a key goes: the widget with the keyboard.
                    QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, key);
                }
            }
            // A box still up would hold the test: a click no key made.
            if (box->isVisible()) {
                ADD_FAILURE() << "no key answered";
                // The click ends the modal loop so the next case can run; ADD_FAILURE has already
                // marked this one.
                box->buttons().front()->click();
            }
        });
        EXPECT_EQ(MessageBoxAlerts().run(c.alert), c.answer);
    }
}

TEST(MessageBoxAlertsTest, anAlertWithoutButtonsGetsOk)
{
    std::unique_ptr<QMessageBox> box(MessageBoxAlerts::build({Alert::Style::warning, QStringLiteral("hm"), {}, {}}));
    // An alert with an empty button list still gets a single button, so the box can be answered.
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->buttons().front()->text(), QStringLiteral("ok"));
}

TEST(MessageBoxAlertsTest, anAlertShownWithoutFocusTakesNoKeyboardAndHasNoDefault)
{
    std::unique_ptr<QMessageBox> box(MessageBoxAlerts::buildWithoutFocus(kOffer));
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    EXPECT_TRUE(box->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(box->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    // No default button, so Return or Enter has nothing to press.
    EXPECT_EQ(box->defaultButton(), nullptr);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    const auto buttons = box->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 2);
    for (QPushButton* button : buttons) {
        EXPECT_FALSE(button->isDefault()) << button->text().toStdString();
        EXPECT_FALSE(button->autoDefault()) << button->text().toStdString();
        // NoFocus keeps each button from taking the keyboard by Tab or by click.
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus) << button->text().toStdString();
    }
}

TEST(MessageBoxAlertsTest, anAlertShownWithoutFocusReturnsAtOnceAndOnlyAClickAnswers)
{
    for (const auto& [text, index] : {std::pair{"not now", 1}, std::pair{"open the download page", 0}}) {
        MessageBoxAlerts alerts;
        std::vector<int> answers;
        // showWithoutFocus returns before any answer, and the callback gets the index later, so
        // answers records every call.
        alerts.showWithoutFocus(kOffer, [&answers](int answer) { answers.push_back(answer); });
        QPointer<QMessageBox> box;
        // The last visible QMessageBox among the top-level windows is taken as the box just shown.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<QMessageBox*>(window); found && found->isVisible()) {
                box = found;
            }
        }
        ASSERT_TRUE(box) << text;
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        // Showing makes the first accept button the default; it must not stay so.
        for (QPushButton* button : box->findChildren<QPushButton*>()) {
            EXPECT_FALSE(button->isDefault()) << button->text().toStdString();
        }

        // Keys that would press a default or focused button press nothing.
        for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            QTest::keyClick(box.data(), key);
        }
        // Lets any queued reaction to the keys run before checking that none answered.
        QApplication::processEvents();
        EXPECT_TRUE(answers.empty()) << text;
        ASSERT_TRUE(box && box->isVisible()) << text;

        buttonWithText(*box, QString::fromLatin1(text))->click();
        EXPECT_EQ(answers, std::vector<int>{index}) << text;
        // Delivers pending deferred deletions; the QPointer turns null only once the box is really
        // deleted.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(box.isNull()) << "an answered box goes";
    }
}

TEST(MessageBoxAlertsTest, anAlertStillUpWhenTheAlertsGoIsClosedUnanswered)
{
    int answers = 0;
    QPointer<QMessageBox> box;
    {
        // alerts lives only in this block, and the box is still unanswered when the block ends.
        MessageBoxAlerts alerts;
        alerts.showWithoutFocus(kOffer, [&answers](int) { ++answers; });
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<QMessageBox*>(window); found && found->isVisible()) {
                box = found;
            }
        }
        ASSERT_TRUE(box);
    }
    // Destroying alerts deleted the open box without calling the callback.
    EXPECT_TRUE(box.isNull());
    EXPECT_EQ(answers, 0);
}
