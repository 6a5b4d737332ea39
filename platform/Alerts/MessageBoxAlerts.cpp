#include "platform/Alerts/MessageBoxAlerts.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <memory>
#include <utility>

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

// The box for `alert`. The first button sits rightmost, as the design's
// alerts put it; the others are plain actions beside it. The alert's default
// button is the box's when `withDefault`, and its cancel button answers
// Escape and the window's close.
QMessageBox* makeBox(const Alert& alert, bool withDefault)
{
    auto* box = new QMessageBox;
    box->setIcon(icon(alert.style));
    box->setWindowTitle(QStringLiteral("brindo"));
    // Plain text only: a feed, an error or a task's title may carry markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(alert.message);
    box->setInformativeText(alert.informativeText);
    // setTextFormat() does not reach the informative label.
    for (QLabel* label : box->findChildren<QLabel*>()) {
        label->setTextFormat(Qt::PlainText);
    }
    const QStringList buttons = alert.buttons.isEmpty() ? QStringList{QStringLiteral("ok")} : alert.buttons;
    for (int index = 0; index < buttons.size(); ++index) {
        QPushButton* button = box->addButton(buttons[index], index == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        button->setProperty(kIndexProperty, index);
        if (index == alert.defaultButton && withDefault) {
            box->setDefaultButton(button);
        }
        if (alert.cancelButton == index) {
            box->setEscapeButton(button);
        }
    }
    return box;
}

// The index of the button that closed `box`; -1 for none.
int answerOf(const QMessageBox& box)
{
    QAbstractButton* clicked = box.clickedButton();
    if (clicked == nullptr) {
        return -1;
    }
    const QVariant index = clicked->property(kIndexProperty);
    return index.isValid() ? index.toInt() : -1;
}

// Keeps a box shown without focus from ever acting on a key. It eats every
// key that reaches the box: if a window manager hands it the keyboard anyway,
// what the user meant for another window still answers nothing. And it takes
// back the default that the button box gives its first accept button as it
// shows, so no button even looks as if Return pressed it.
class NoKeyboard final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
            return true;
        case QEvent::Show:
            // The box's children have had their show events by now.
            clearDefaults(*static_cast<QWidget*>(watched));
            return false;
        default:
            return QObject::eventFilter(watched, event);
        }
    }

private:
    static void clearDefaults(QWidget& box)
    {
        const auto buttons = box.findChildren<QPushButton*>();
        for (QPushButton* button : buttons) {
            button->setAutoDefault(false);
            button->setDefault(false);
        }
    }
};

} // namespace

MessageBoxAlerts::~MessageBoxAlerts()
{
    for (const QPointer<QMessageBox>& box : unfocused_) {
        if (box) {
            box->disconnect();
            delete box.data();
        }
    }
}

QMessageBox* MessageBoxAlerts::build(const Alert& alert)
{
    return makeBox(alert, true);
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
    return answerOf(*box);
}

QMessageBox* MessageBoxAlerts::buildWithoutFocus(const Alert& alert)
{
    QMessageBox* box = makeBox(alert, false);
    box->setWindowModality(Qt::NonModal);
    // Mapped without a user time, so the window manager does not focus it,
    // and marked as never taking input focus, so a click does not either.
    box->setAttribute(Qt::WA_ShowWithoutActivating);
    box->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // No default button and nothing that takes focus: Return and Space find
    // no button to press.
    const auto widgets = box->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        widget->setFocusPolicy(Qt::NoFocus);
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            button->setAutoDefault(false);
            button->setDefault(false);
        }
    }
    box->setFocusPolicy(Qt::NoFocus);
    box->installEventFilter(new NoKeyboard(box));
    return box;
}

void MessageBoxAlerts::showWithoutFocus(const Alert& alert, std::function<void(int)> answered)
{
    if (beforeShowing) {
        beforeShowing();
    }
    QMessageBox* box = buildWithoutFocus(alert);
    // The box deletes itself when it closes; a click closes it.
    QObject::connect(box, &QMessageBox::finished, box, [box, answered = std::move(answered)]() mutable {
        if (answered) {
            std::exchange(answered, nullptr)(answerOf(*box));
        }
    });
    std::erase_if(unfocused_, [](const QPointer<QMessageBox>& open) { return open.isNull(); });
    unfocused_.emplace_back(box);
    box->show();
}

} // namespace brindo
