/*
 * Checks three things about PillMessage: the time-up factory, the button label round trip, and
 * equality. Each test builds values directly and compares them, so the tests share no state and
 * need no order.
 */
#include "app/Overlay/Panels/PillMessage.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace brindo;
using Button = PillMessage::Button;

TEST(PillMessage, timeUpNamesTheLengthAndOffersThreeButtons)
{
    // Each case pairs a minute count with the sentence it should produce. 90 minutes reads as
    // 1h30m, and a missing count falls back to "your time".
    const struct {
        std::optional<int> minutes;
        QString text;
    } cases[] = {
        {30, QStringLiteral("your 30m is up. still on it?")},
        {90, QStringLiteral("your 1h30m is up. still on it?")},
        {std::nullopt, QStringLiteral("your time is up. still on it?")},
    };
    for (const auto& c : cases) {
        const PillMessage message = PillMessage::timeUp(c.minutes);
        EXPECT_EQ(message.text, c.text);
        EXPECT_EQ(message.buttons, (std::vector<Button>{Button::done, Button::plusTen, Button::dismiss}));
    }
}

TEST(PillMessage, buttonsRoundTripTheirLabelsAndNothingElse)
{
    for (const Button button : {Button::done, Button::plusTen, Button::dismiss}) {
        // toString followed by pillButtonFromString must give back each of the three buttons
        // unchanged.
        EXPECT_EQ(pillButtonFromString(toString(button)), button);
    }
    EXPECT_EQ(toString(Button::plusTen), QStringLiteral("+10m"));
    // A capitalised "Done" and an empty string both parse to nullopt, so only the exact labels
    // toString gives are accepted.
    EXPECT_EQ(pillButtonFromString(QStringLiteral("Done")), std::nullopt);
    EXPECT_EQ(pillButtonFromString(QString()), std::nullopt);
}

TEST(PillMessage, equalOnlyWithTheSameTextAndButtonsInOrder)
{
    const PillMessage message{QStringLiteral("hi"), {Button::done, Button::dismiss}};
    EXPECT_EQ(message, (PillMessage{QStringLiteral("hi"), {Button::done, Button::dismiss}}));
    // The same buttons in another order count as unequal, so button order is part of equality.
    EXPECT_NE(message, (PillMessage{QStringLiteral("hi"), {Button::dismiss, Button::done}}));
    EXPECT_NE(message, (PillMessage{QStringLiteral("hi"), {}}));
    EXPECT_EQ(PillMessage::empty(), (PillMessage{}));
}
