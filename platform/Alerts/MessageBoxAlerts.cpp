#include "platform/Alerts/MessageBoxAlerts.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

#include <memory>

namespace brindo {

namespace {

const char* const kIndexProperty = "alertIndex";

QMessageBox::Icon icon(Alert::Style style)
{
    switch (style) {
    case Alert::Style::informational:
        return QMessageBox::Information;
    case Alert::Style::warning:
        return QMessageBox::Warning;
    case Alert::Style::critical:
        return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

} // namespace

QMessageBox* MessageBoxAlerts::build(const Alert& alert)
{
    auto* box = new QMessageBox;
    box->setIcon(icon(alert.style));
    box->setWindowTitle(QStringLiteral("brindo"));
    // Plain text only: a feed or an error may carry markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(alert.message);
    box->setInformativeText(alert.informativeText);
    const QStringList buttons = alert.buttons.isEmpty() ? QStringList{QStringLiteral("ok")} : alert.buttons;
    for (int index = 0; index < buttons.size(); ++index) {
        // The first button is the default and sits rightmost, as the design's
        // alerts put it; the others are plain actions beside it.
        QPushButton* button = box->addButton(buttons[index], index == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        button->setProperty(kIndexProperty, index);
        if (index == 0) {
            box->setDefaultButton(button);
        }
    }
    return box;
}

int MessageBoxAlerts::run(const Alert& alert)
{
    if (beforeShowing) {
        beforeShowing();
    }
    std::unique_ptr<QMessageBox> box(build(alert));
    box->show();
    box->raise();
    box->activateWindow();
    box->exec();
    QAbstractButton* clicked = box->clickedButton();
    if (clicked == nullptr) {
        return -1;
    }
    const QVariant index = clicked->property(kIndexProperty);
    return index.isValid() ? index.toInt() : -1;
}

} // namespace brindo
