#include "platform/Alerts/MessageBoxAlerts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

using namespace brindo;

namespace {

const Alert kOffer{Alert::Style::informational, QStringLiteral("there's a new me out: version 0.3.0"),
    QStringLiteral("you have version <b>0.2.0</b>."), {QStringLiteral("open the download page"), QStringLiteral("not now")}};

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
    std::unique_ptr<QMessageBox> box(MessageBoxAlerts::build(kOffer));
    EXPECT_EQ(box->text(), kOffer.message);
    EXPECT_EQ(box->informativeText(), kOffer.informativeText);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->buttons().size(), 2);
    ASSERT_NE(buttonWithText(*box, QStringLiteral("open the download page")), nullptr);
    EXPECT_EQ(box->defaultButton(), buttonWithText(*box, QStringLiteral("open the download page")));
}

TEST(MessageBoxAlertsTest, runAnswersTheIndexOfThePressedButton)
{
    for (const auto& [text, index] : {std::pair{"not now", 1}, std::pair{"open the download page", 0}}) {
        const QString label = QString::fromLatin1(text);
        QTimer::singleShot(0, [label] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            buttonWithText(*box, label)->click();
        });
        EXPECT_EQ(MessageBoxAlerts().run(kOffer), index) << text;
    }
}

TEST(MessageBoxAlertsTest, anAlertWithoutButtonsGetsOk)
{
    std::unique_ptr<QMessageBox> box(MessageBoxAlerts::build({Alert::Style::warning, QStringLiteral("hm"), {}, {}}));
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->buttons().front()->text(), QStringLiteral("ok"));
}
