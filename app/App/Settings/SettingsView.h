#pragma once

#include "app/Drawing/Palette.h"
#include "app/Drawing/ViewContext.h"

#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace brindo {

class FaceView;
class OutlineButton;
class PillToggle;
class SettingsLink;
class SettingsRow;
class SettingsText;

// The settings window's content, top to bottom: the greeting, the nudges and
// start-at-login switches, the two shortcut recorders, "show me around
// again", and the version line with its links. It draws in the light or dark
// settings palette and hands that palette to everything inside it.
class SettingsView : public QWidget {
    Q_OBJECT

public:
    enum class ColorScheme { light, dark };
    // What the login item reports: on, waiting for the user's approval, or
    // anything else (not registered).
    enum class LoginStatus { enabled, requiresApproval, other };

    static constexpr double kWidth = 360;
    static constexpr double kSidePadding = 20;
    static constexpr double kTopPadding = 6;
    static constexpr double kBottomPadding = 20;
    static constexpr double kFaceSize = 22;
    static constexpr double kRecorderWidth = 130;

    // The names of the two shortcuts, as the shortcut service knows them.
    static const QString kAddShortcutName;
    static const QString kDoneShortcutName;

    static const QString kNudgesTitle;
    static const QString kNudgesCaption;
    static const QString kLoginTitle;
    static const QString kLoginOnlyInstalledCaption;
    static const QString kLoginApprovalCaption;
    static const QString kTourButton;
    static const QString kCheckForUpdates;
    static const QString kSendFeedback;

    // Where feedback mail goes; the greeting of its body names the recipient.
    static const QString kFeedbackAddress;
    static const QString kFeedbackRecipient;
    static const QString kFeedbackSubject;

    struct Setup {
        // What the switches start with.
        bool nudgesOn = true;
        LoginStatus loginStatus = LoginStatus::other;
        // Whether the program runs installed, with an identifier: only then
        // can it start at login.
        bool hasIdentifier = false;
        std::optional<QString> appVersion;
        bool hasUpdater = false;
        // The operating system's name and version for the feedback mail.
        QString osName;
        QString feedbackAddress = kFeedbackAddress;
        QString feedbackRecipient = kFeedbackRecipient;

        // The user flipped the nudges switch; then the stored value is read
        // back, so a save that failed shows as not made.
        std::function<void(bool)> setNudgesOn = [](bool) {};
        std::function<bool()> readNudgesOn = {};
        // The user flipped the login switch; then the status is read back.
        std::function<void(bool)> setOpensAtLogin = [](bool) {};
        std::function<LoginStatus()> readLoginStatus = {};
        std::function<void()> takeTour = [] {};
        std::function<void()> checkForUpdates = [] {};
        std::function<void(const QUrl&)> openUrl = [](const QUrl&) {};
        // The recorder control for a shortcut name; none: a placeholder.
        std::function<QWidget*(const QString& name)> makeRecorder = {};
        // Read again when the desktop's theme changes; none: the scheme stays.
        std::function<ColorScheme()> colorSchemeSource = {};
        ColorScheme colorScheme = ColorScheme::dark;
    };

    SettingsView(const ViewContext& context, Setup setup, QWidget* parent = nullptr);

    // The settings palette: light, or the overlay's black.
    static Palette palette(ColorScheme scheme);
    ColorScheme colorScheme() const { return scheme_; }
    void setColorScheme(ColorScheme scheme);

    // The login row's caption: "only in the installed app." without an
    // identifier, the approval hint while approval is wanted, else none.
    static std::optional<QString> loginCaption(bool hasIdentifier, bool needsApproval);

    // The feedback mail's body and its mailto: URL; none when no URL can be
    // formed from the address.
    static QString feedbackBody(const QString& recipient, const std::optional<QString>& appVersion, const QString& osName);
    static std::optional<QUrl> feedbackUrl(const QString& address, const QString& body);
    // Opens the feedback mail in the user's mail program.
    void sendFeedback();

    // The parts, for the window and for tests.
    PillToggle* nudgesSwitch() const { return nudgesSwitch_; }
    PillToggle* loginSwitch() const { return loginSwitch_; }
    SettingsRow* loginRow() const { return loginRow_; }
    std::vector<SettingsRow*> rows() const;
    OutlineButton* tourButton() const { return tourButton_; }
    // None without an updater.
    SettingsLink* updateLink() const { return updateLink_; }
    SettingsLink* feedbackLink() const { return feedbackLink_; }
    // The version line's texts, left to right.
    QStringList versionLineTexts() const;

    // Lays the parts out for the current texts; the view takes the height
    // they need at its fixed width.
    void relayout();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    void build();
    void applyPalette();
    void nudgesFlipped(bool on);
    void loginFlipped(bool on);
    QWidget* makeRecorder(const QString& name);

    ViewContext context_;
    Setup setup_;
    ColorScheme scheme_;
    bool needsApproval_ = false;
    double height_ = 0;

    FaceView* face_ = nullptr;
    SettingsText* title_ = nullptr;
    SettingsText* intro_ = nullptr;
    SettingsRow* nudgesRow_ = nullptr;
    PillToggle* nudgesSwitch_ = nullptr;
    SettingsRow* loginRow_ = nullptr;
    PillToggle* loginSwitch_ = nullptr;
    SettingsText* sectionLabel_ = nullptr;
    SettingsRow* addRow_ = nullptr;
    SettingsRow* doneRow_ = nullptr;
    SettingsText* recorderCaption_ = nullptr;
    OutlineButton* tourButton_ = nullptr;
    // The version line, left to right: the parts that exist.
    std::vector<QWidget*> versionLine_;
    SettingsLink* updateLink_ = nullptr;
    SettingsLink* feedbackLink_ = nullptr;
};

} // namespace brindo
