/*
 * Builds and lays out the settings window's content. The constructor runs build, which creates
 * every child widget and connects its clicks to the Setup callbacks, then applyPalette, then
 * relayout, which stacks the parts top to bottom with absolute geometry and fixes the view's size
 * to the height they need. A flip of either switch calls the save hook, then reads the stored
 * value back into the switch. A login flip may change the row's caption, so it lays out again. The
 * colours change through setColorScheme, or through theme events that read colorSchemeSource
 * again.
 */
#include "app/App/Settings/SettingsView.h"

#include "app/App/Settings/OutlineButton.h"
#include "app/App/Settings/PillToggle.h"
#include "app/App/Settings/RecorderPlaceholder.h"
#include "app/App/Settings/SettingsLink.h"
#include "app/App/Settings/SettingsRow.h"
#include "app/App/Settings/SettingsText.h"
#include "app/App/Settings/SettingsType.h"
#include "app/Character/FaceView.h"
#include "app/Drawing/PaletteEnvironment.h"
#include "app/Input/HotkeyController.h"
#include "app/Overlay/Views/TextLine.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace brindo {

namespace {

// Spacing of the parts, top to bottom.
constexpr double kGreetingInset = 4;
constexpr double kGreetingSpacing = 12;
constexpr double kGreetingLineSpacing = 3;
constexpr double kGreetingBelow = 18;
constexpr double kRowSpacing = 6;
constexpr double kSectionAbove = 20;
constexpr double kSectionBelow = 8;
constexpr double kCaptionAbove = 6;
constexpr double kButtonAbove = 18;
constexpr double kVersionAbove = 14;
constexpr double kVersionSpacing = 5;
// The face's widget leaves room around its square for the brows.
constexpr double kFaceRoom = 8;

const QString kGreeting = QStringLiteral("hi, i'm brindo");
const QString kIntro = QStringLiteral("thanks for trying me out :)");
const QString kSection = QStringLiteral("your shortcuts");
const QString kRecorderCaption = QStringLiteral("to change: click one, then press the keys you want.");
const QString kSeparator = QStringLiteral("·");
const QString kVersionPrefix = QStringLiteral("version ");
const QString kDevBuild = QStringLiteral("dev build");
const QString kBodyVersionPrefix = QStringLiteral("brindo version: ");
const QString kBodySystemPrefix = QStringLiteral("Linux version: ");

// The stock widgets a recorder may be made of take the settings palette too.
QPalette qtPalette(const Palette& palette)
{
    // Every colour group gets the same roles, so a stock widget looks the same whether or not the
    // window is active.
    QPalette qt;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        qt.setColor(group, QPalette::Window, palette.fill);
        qt.setColor(group, QPalette::WindowText, palette.ink);
        qt.setColor(group, QPalette::Base, palette.fill);
        qt.setColor(group, QPalette::AlternateBase, palette.row);
        qt.setColor(group, QPalette::Text, palette.ink);
        qt.setColor(group, QPalette::Button, palette.row);
        qt.setColor(group, QPalette::ButtonText, palette.ink);
        qt.setColor(group, QPalette::PlaceholderText, palette.muted);
        qt.setColor(group, QPalette::Highlight, palette.raised);
        qt.setColor(group, QPalette::HighlightedText, palette.ink);
        qt.setColor(group, QPalette::Mid, palette.raised);
    }
    // After the loop, the Disabled group's three text roles are turned muted, so a disabled stock
    // widget reads as greyed.
    qt.setColor(QPalette::Disabled, QPalette::Text, palette.muted);
    qt.setColor(QPalette::Disabled, QPalette::WindowText, palette.muted);
    qt.setColor(QPalette::Disabled, QPalette::ButtonText, palette.muted);
    return qt;
}

// The origin is rounded but the size is rounded up, so a fractional measure is never cut off: x
// 20.4 with width 99.2 becomes x 20 with width 100.
void place(QWidget* widget, double x, double y, double width, double height)
{
    widget->setGeometry(static_cast<int>(std::round(x)), static_cast<int>(std::round(y)),
        static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)));
}

} // namespace

const QString SettingsView::kAddShortcutName = QStringLiteral("add");
const QString SettingsView::kDoneShortcutName = QStringLiteral("done");
const QString SettingsView::kNudgesTitle = QStringLiteral("focus nudges");
const QString SettingsView::kNudgesCaption = QStringLiteral("trigger after 5 mins w/o typing, at most 1x an hour.");
const QString SettingsView::kLoginTitle = QStringLiteral("start when you log in");
const QString SettingsView::kLoginOnlyInstalledCaption = QStringLiteral("only in the installed app.");
const QString SettingsView::kLoginApprovalCaption = QStringLiteral("allow brindo in your desktop's Startup Applications.");
const QString SettingsView::kTourButton = QStringLiteral("show me around again");
const QString SettingsView::kCheckForUpdates = QStringLiteral("check for updates");
const QString SettingsView::kSendFeedback = QStringLiteral("send feedback");
const QString SettingsView::kFeedbackAddress = QStringLiteral("feedback@brindo.app");
const QString SettingsView::kFeedbackRecipient = QStringLiteral("there");
const QString SettingsView::kFeedbackSubject = QStringLiteral("brindo feedback");

SettingsView::SettingsView(const ViewContext& context, Setup setup, QWidget* parent)
    : QWidget(parent)
    , context_(context)
    , setup_(std::move(setup))
    , scheme_(setup_.colorScheme)
    , needsApproval_(setup_.loginStatus == LoginStatus::requiresApproval)
{
    // relayout and the flip handlers reach every child pointer that build sets, so build must run
    // first.
    setAccessibleName(QStringLiteral("brindo settings"));
    build();
    applyPalette();
    relayout();
}

Palette SettingsView::palette(ColorScheme scheme)
{
    // Any scheme but light gets the overlay's black palette. Light starts from a tinted palette
    // and then overrides its muted, row and raised roles.
    if (scheme != ColorScheme::light) {
        return Palette::black();
    }
    Palette light = Palette::tinted(0xF7F7F9, 0x1C1C1E, 0x2E7D4F);
    light.muted = colorFromHex(0x8E8E93);
    light.row = colorFromHex(0xFFFFFF);
    light.raised = colorFromHex(0xE3E3E8);
    return light;
}

void SettingsView::setColorScheme(ColorScheme scheme)
{
    // An unchanged scheme returns early, so repeated theme events do not rebuild the palette or
    // repaint.
    if (scheme == scheme_) {
        return;
    }
    scheme_ = scheme;
    applyPalette();
}

void SettingsView::applyPalette()
{
    // The colours go two ways: into PaletteEnvironment for this view, and as a QPalette for stock
    // widgets. update repaints the background, which paintEvent takes from scheme_.
    const Palette colours = palette(scheme_);
    PaletteEnvironment::setPalette(this, colours);
    setPalette(qtPalette(colours));
    update();
}

std::optional<QString> SettingsView::loginCaption(bool hasIdentifier, bool needsApproval)
{
    // A missing identifier wins over approval. For example, (false, true) gives the installed-only
    // caption, matching the switch that build disables in that case.
    if (!hasIdentifier) {
        return kLoginOnlyInstalledCaption;
    }
    if (needsApproval) {
        return kLoginApprovalCaption;
    }
    return std::nullopt;
}

QWidget* SettingsView::makeRecorder(const QString& name)
{
    // A missing factory and a factory that returns null both fall back to a placeholder. Either
    // way the recorder is fixed at kRecorderWidth, 130, so both shortcut rows hold controls of the
    // same width.
    QWidget* recorder = setup_.makeRecorder ? setup_.makeRecorder(name) : nullptr;
    if (recorder == nullptr) {
        recorder = new RecorderPlaceholder(context_.measurer, name);
    }
    recorder->setFixedWidth(static_cast<int>(kRecorderWidth));
    return recorder;
}

void SettingsView::build()
{
    // The greeting.
    face_ = new FaceView(context_, this);
    face_->setFields({.state = FaceState::focused, .size = kFaceSize, .hopUntil = std::nullopt});
    title_ = new SettingsText(context_.measurer, kGreeting, SettingsType::title(), SettingsText::Tone::ink, this);
    intro_ = new SettingsText(context_.measurer, kIntro, SettingsType::intro(), SettingsText::Tone::muted, this);

    // The two switches.
    nudgesSwitch_ = new PillToggle(kNudgesTitle);
    nudgesSwitch_->setChecked(setup_.nudgesOn);
    nudgesRow_ = new SettingsRow(context_.measurer, kNudgesTitle, kNudgesCaption, nudgesSwitch_, this);
    // clicked is emitted only for the user's click, not for setChecked, so the read-back in
    // nudgesFlipped does not call this handler again.
    connect(nudgesSwitch_, &QAbstractButton::clicked, this, &SettingsView::nudgesFlipped);

    loginSwitch_ = new PillToggle(kLoginTitle);
    loginSwitch_->setChecked(setup_.loginStatus == LoginStatus::enabled);
    // The switch stays disabled without an identifier, whatever the stored status is.
    loginSwitch_->setEnabled(setup_.hasIdentifier);
    loginRow_ = new SettingsRow(context_.measurer, kLoginTitle, loginCaption(setup_.hasIdentifier, needsApproval_),
        loginSwitch_, this);
    connect(loginSwitch_, &QAbstractButton::clicked, this, &SettingsView::loginFlipped);

    // The shortcuts.
    sectionLabel_ = new SettingsText(context_.measurer, kSection, SettingsType::section(), SettingsText::Tone::muted, this);
    // Titled as the recorders' notes name the shortcuts.
    addRow_ = new SettingsRow(context_.measurer, HotkeyController::addTaskTitle, std::nullopt,
        makeRecorder(kAddShortcutName), this);
    doneRow_ = new SettingsRow(context_.measurer, HotkeyController::markDoneTitle, std::nullopt,
        makeRecorder(kDoneShortcutName), this);
    recorderCaption_ = new SettingsText(context_.measurer, kRecorderCaption, SettingsType::caption(),
        SettingsText::Tone::muted, this);

    tourButton_ = new OutlineButton(context_.measurer, kTourButton, SettingsType::button(), this);
    connect(tourButton_, &QAbstractButton::clicked, this, [this] {
        // The hook is copied before the call, so the function object running does not depend on
        // setup_ staying unchanged while it runs.
        const auto takeTour = setup_.takeTour;
        takeTour();
    });

    // The version line.
    const auto caption = [this](const QString& text) {
        return new SettingsText(context_.measurer, text, SettingsType::caption(), SettingsText::Tone::muted, this);
    };
    // With a version and an updater the line reads "version X · check for updates · send
    // feedback"; with a version only, "version X · send feedback"; without one, just "send
    // feedback". Each separator is its own widget, so relayout spaces the parts evenly.
    if (setup_.appVersion) {
        versionLine_.push_back(caption(kVersionPrefix + *setup_.appVersion));
        if (setup_.hasUpdater) {
            versionLine_.push_back(caption(kSeparator));
            updateLink_ = new SettingsLink(context_.measurer, kCheckForUpdates, this);
            connect(updateLink_, &QAbstractButton::clicked, this, [this] {
                const auto check = setup_.checkForUpdates;
                check();
            });
            versionLine_.push_back(updateLink_);
        }
        versionLine_.push_back(caption(kSeparator));
    }
    feedbackLink_ = new SettingsLink(context_.measurer, kSendFeedback, this);
    connect(feedbackLink_, &QAbstractButton::clicked, this, &SettingsView::sendFeedback);
    versionLine_.push_back(feedbackLink_);
}

void SettingsView::nudgesFlipped(bool on)
{
    const auto save = setup_.setNudgesOn;
    save(on);
    // Show what was stored, not what was asked for: a failed save leaves the
    // old value in place, and the switch must say so.
    const bool stored = setup_.readNudgesOn ? setup_.readNudgesOn() : on;
    nudgesSwitch_->setChecked(stored);
}

void SettingsView::loginFlipped(bool on)
{
    const auto set = setup_.setOpensAtLogin;
    set(on);
    // Without a read hook, on is taken to give enabled and off to give other, never
    // requiresApproval.
    const LoginStatus status = setup_.readLoginStatus ? setup_.readLoginStatus()
                                                      : (on ? LoginStatus::enabled : LoginStatus::other);
    // Only shows the status: setChecked does not report a flip.
    loginSwitch_->setChecked(status == LoginStatus::enabled);
    // The approval flag and the caption follow the status that was read back. A caption that
    // appears or disappears changes the row's height and moves everything below it, hence the
    // relayout.
    needsApproval_ = status == LoginStatus::requiresApproval;
    loginRow_->setCaption(loginCaption(setup_.hasIdentifier, needsApproval_));
    relayout();
}

QString SettingsView::feedbackBody(const QString& recipient, const std::optional<QString>& appVersion, const QString& osName)
{
    // For the recipient "there" and no version, the body starts "hey there," followed by three
    // empty lines and "---", then "brindo version: dev build" and the system line, all joined by
    // line feeds.
    const QStringList lines{
        QStringLiteral("hey %1,").arg(recipient),
        QString(),
        QString(),
        QString(),
        QStringLiteral("---"),
        kBodyVersionPrefix + appVersion.value_or(kDevBuild),
        kBodySystemPrefix + osName,
    };
    return lines.join(QLatin1Char('\n'));
}

std::optional<QUrl> SettingsView::feedbackUrl(const QString& address, const QString& body)
{
    const QString trimmed = address.trimmed();
    // A "?" or "#" would start a query or a fragment of its own, clashing with the query added
    // below. Such an address, or one that is empty after trimming, gives no URL.
    if (trimmed.isEmpty() || trimmed.contains(QLatin1Char('?')) || trimmed.contains(QLatin1Char('#'))) {
        return std::nullopt;
    }
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(trimmed, QUrl::DecodedMode);
    // Every byte outside the unreserved set is escaped, so "&", "=", "+" and
    // line feeds in the body cannot break the query apart.
    const QByteArray query = "subject=" + QUrl::toPercentEncoding(kFeedbackSubject) + "&body=" + QUrl::toPercentEncoding(body);
    // The query is already fully percent-encoded ASCII, so the Latin-1 conversion loses nothing
    // and StrictMode takes it as it is.
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    if (!url.isValid()) {
        return std::nullopt;
    }
    return url;
}

void SettingsView::sendFeedback()
{
    const std::optional<QUrl> url = feedbackUrl(setup_.feedbackAddress,
        feedbackBody(setup_.feedbackRecipient, setup_.appVersion, setup_.osName));
    // When no URL can be formed, the click does nothing.
    if (url) {
        const auto open = setup_.openUrl;
        open(*url);
    }
}

std::vector<SettingsRow*> SettingsView::rows() const
{
    return {nudgesRow_, loginRow_, addRow_, doneRow_};
}

QStringList SettingsView::versionLineTexts() const
{
    QStringList texts;
    for (const QWidget* part : versionLine_) {
        // Captions and separators are SettingsText; links are matched as QAbstractButton. A part
        // of any other kind adds no text.
        if (const auto* text = qobject_cast<const SettingsText*>(part)) {
            texts.append(text->text());
        } else if (const auto* link = qobject_cast<const QAbstractButton*>(part)) {
            texts.append(link->text());
        }
    }
    return texts;
}

void SettingsView::relayout()
{
    const TextMeasurer& measurer = context_.measurer;
    // With the constants, contentWidth = 360 - 2·20 = 320.
    const double contentWidth = kWidth - 2 * kSidePadding;
    const double left = kSidePadding;
    double y = kTopPadding;

    // The greeting: the face beside two lines, centred against each other.
    const double titleHeight = title_->heightFor(contentWidth);
    // textLeft = 20 + 4 + 22 + 12 = 58 and textWidth = 360 - 20 - 4 - 58 = 278, so the text column
    // keeps the same inset on its right as the face has on its left.
    const double textLeft = left + kGreetingInset + kFaceSize + kGreetingSpacing;
    const double textWidth = kWidth - kSidePadding - kGreetingInset - textLeft;
    const double introHeight = intro_->heightFor(textWidth);
    const double columnHeight = titleHeight + kGreetingLineSpacing + introHeight;
    // The taller of the face and the text column sets the band's height, and the other is centred
    // in it. For example, a 50-high column puts the face 14 below y.
    const double greetingHeight = std::max(kFaceSize, columnHeight);
    const double faceTop = y + (greetingHeight - kFaceSize) / 2;
    // The face widget is kFaceRoom wider and taller than its square and is shifted half of that
    // left and up, so the square itself sits at left + kGreetingInset.
    place(face_, left + kGreetingInset - kFaceRoom / 2, faceTop - kFaceRoom / 2, kFaceSize + kFaceRoom, kFaceSize + kFaceRoom);
    const double columnTop = y + (greetingHeight - columnHeight) / 2;
    place(title_, textLeft, columnTop, textWidth, titleHeight);
    place(intro_, textLeft, columnTop + titleHeight + kGreetingLineSpacing, textWidth, introHeight);
    y += greetingHeight + kGreetingBelow;

    // The lambda captures y by reference, so each placed row pushes every part after it down by
    // the row's height.
    const auto placeRow = [&](SettingsRow* row) {
        const double height = row->layout(contentWidth).height;
        place(row, left, y, contentWidth, height);
        y += height;
    };
    placeRow(nudgesRow_);
    y += kRowSpacing;
    placeRow(loginRow_);

    y += kSectionAbove;
    // 320 - 2·4 = 312: the section label and the caption line up with the greeting's inset, not
    // with the rows' edges.
    const double insetWidth = contentWidth - 2 * kGreetingInset;
    const double sectionHeight = sectionLabel_->heightFor(insetWidth);
    place(sectionLabel_, left + kGreetingInset, y, insetWidth, sectionHeight);
    y += sectionHeight + kSectionBelow;

    placeRow(addRow_);
    y += kRowSpacing;
    placeRow(doneRow_);

    y += kCaptionAbove;
    const double captionHeight = recorderCaption_->heightFor(insetWidth);
    place(recorderCaption_, left + kGreetingInset, y, insetWidth, captionHeight);
    y += captionHeight;

    y += kButtonAbove;
    const double buttonHeight = tourButton_->fittingHeight();
    place(tourButton_, left, y, contentWidth, buttonHeight);
    y += buttonHeight;

    // The version line, centred across the whole width.
    y += kVersionAbove;
    const double lineHeight = TextLine::height(measurer, SettingsType::caption());
    double lineWidth = 0;
    std::vector<double> widths;
    for (QWidget* part : versionLine_) {
        // Widths are rounded up before summing, so the centred total matches the widths that place
        // gives each part.
        widths.push_back(std::ceil(part->sizeHint().width()));
        lineWidth += widths.back();
    }
    // There is one gap fewer than parts; the max keeps the unsigned subtraction from wrapping on
    // an empty list. Five parts give 4·5 = 20 of spacing.
    lineWidth += kVersionSpacing * static_cast<double>(std::max<std::size_t>(versionLine_.size(), 1) - 1);
    double x = std::round((kWidth - lineWidth) / 2);
    for (std::size_t index = 0; index < versionLine_.size(); ++index) {
        place(versionLine_[index], x, y, widths[index], lineHeight);
        x += widths[index] + kVersionSpacing;
    }
    y += lineHeight;

    y += kBottomPadding;
    // Both sizes are fixed, so the window cannot be resized, and sizeHint reports the same height.
    height_ = std::ceil(y);
    setFixedSize(static_cast<int>(kWidth), static_cast<int>(height_));
    update();
}

QSize SettingsView::sizeHint() const
{
    return {static_cast<int>(kWidth), static_cast<int>(height_)};
}

void SettingsView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette(scheme_).fill);
}

void SettingsView::mousePressEvent(QMouseEvent* event)
{
    // The window moves by dragging its background.
    QWindow* handle = window()->windowHandle();
    // Only when the view is itself the top-level window does a left press hand the drag to the
    // window system. Presses that no child accepts also reach here.
    if (event->button() == Qt::LeftButton && handle != nullptr && isWindow()) {
        handle->startSystemMove();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void SettingsView::keyPressEvent(QKeyEvent* event)
{
    // Escape and the usual close keys close the window, as its close button does.
    if (isWindow() && (event->key() == Qt::Key_Escape || event->matches(QKeySequence::Close))) {
        close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool SettingsView::event(QEvent* event)
{
    // Without a source the scheme stays as it is. The event always goes on to QWidget::event, so
    // Qt's own handling still runs.
    if ((event->type() == QEvent::ThemeChange || event->type() == QEvent::ApplicationPaletteChange)
        && setup_.colorSchemeSource) {
        setColorScheme(setup_.colorSchemeSource());
    }
    return QWidget::event(event);
}

} // namespace brindo
