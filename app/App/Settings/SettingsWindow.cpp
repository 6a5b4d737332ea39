/*
 * Owns the one settings window's view and a process-wide handle to it. make builds a SettingsView
 * from the Services and this window's own hooks, turns it into a titled top-level window and
 * centres it on the primary screen. show makes it only on the first call and then brings it to the
 * front. appearanceChanged and keepOnScreen do nothing until the view exists.
 */
#include "app/App/Settings/SettingsWindow.h"

#include "app/App/UpdateController.h"
#include "platform/Screens/Screens.h"
#include "platform/Urls/UrlOpener.h"

#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QSysInfo>

#include <algorithm>
#include <optional>

namespace brindo {

namespace {
// The destructor clears this handle only when it points to the instance being destroyed.
SettingsWindow* sharedWindow = nullptr;
} // namespace

const QString SettingsWindow::kTitle = QStringLiteral("brindo");

SettingsWindow::SettingsWindow(Services services)
    : services_(std::move(services))
{
}

SettingsWindow::~SettingsWindow()
{
    if (sharedWindow == this) {
        sharedWindow = nullptr;
    }
}

SettingsWindow* SettingsWindow::shared()
{
    return sharedWindow;
}

void SettingsWindow::setShared(SettingsWindow* window)
{
    sharedWindow = window;
}

SettingsView::ColorScheme SettingsWindow::systemColorScheme()
{
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    // Lightness is on a 0 to 255 scale: a window colour of lightness 40 gives dark, and 200 gives
    // light.
    return window.lightness() < 128 ? SettingsView::ColorScheme::dark : SettingsView::ColorScheme::light;
}

QString SettingsWindow::systemName()
{
    return QSysInfo::prettyProductName();
}

void SettingsWindow::make()
{
    UpdateController* updates = services_.updates;
    const SettingsView::LoginStatus status = services_.loginStatus();
    SettingsView::Setup setup{
        .nudgesOn = nudgesOn(),
        .loginStatus = status,
        .hasIdentifier = services_.appInfo.identifier.has_value(),
        .appVersion = services_.appInfo.shortVersion,
        .hasUpdater = updates != nullptr && updates->hasUpdater(),
        .osName = services_.osName(),
        .setNudgesOn = [this](bool on) {
            // Each hook is read at call time, so a value assigned to setNudgesOn after make still
            // takes effect.
            const auto hook = setNudgesOn;
            hook(on);
        },
        .readNudgesOn = [this] {
            const auto hook = nudgesOn;
            return hook();
        },
        .setOpensAtLogin = services_.setOpensAtLogin,
        .readLoginStatus = services_.loginStatus,
        .takeTour = [this] {
            // The view is closed, not destroyed, before the tour hook runs; view_ still owns it
            // for the next show.
            if (view_) {
                view_->close();
            }
            const auto hook = onTakeTour;
            hook();
        },
        .checkForUpdates = [updates] {
            if (updates != nullptr) {
                updates->checkNow();
            }
        },
        .openUrl = [&urls = services_.urls](const QUrl& url) { urls.open(url); },
        .makeRecorder = services_.makeRecorder,
        .colorSchemeSource = services_.colorScheme,
        .colorScheme = services_.colorScheme(),
    };
    view_ = std::make_unique<SettingsView>(services_.context, std::move(setup));
    // CustomizeWindowHint with only the title and close hints leaves the window without minimise
    // or maximise buttons.
    view_->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    view_->setWindowTitle(kTitle);
    // The size must be final before the frame below is centred on it.
    view_->relayout();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(0, 0), view_->size());
        frame.moveCenter(screen->availableGeometry().center());
        view_->move(frame.topLeft());
    }
}

void SettingsWindow::appearanceChanged()
{
    if (view_) {
        view_->setColorScheme(services_.colorScheme());
    }
}

void SettingsWindow::keepOnScreen(const Screens& screens)
{
    if (!view_) {
        return;
    }
    QRect frame = view_->frameGeometry();
    // The display that shows most of the window, else the main one.
    std::optional<QRect> area;
    // The screen sharing the largest area with the window wins; with the strict >, a tie keeps the
    // earlier one. The area is computed in qint64 so large rectangles do not overflow int.
    qint64 shown = 0;
    for (const Screen& screen : screens.screens()) {
        const QRect visible = screens.toQt(screen.visibleFrame).toAlignedRect();
        const QRect common = visible.intersected(frame);
        if (const qint64 size = qint64(common.width()) * common.height(); size > shown) {
            shown = size;
            area = visible;
        }
    }
    if (!area) {
        const std::optional<Screen> main = screens.mainScreen();
        if (!main) {
            return;
        }
        area = screens.toQt(main->visibleFrame).toAlignedRect();
        frame.moveCenter(area->center());
    }
    // Wholly on that display where it fits; else with its title bar in view.
    frame.moveLeft(std::max(area->left(), std::min(frame.left(), area->right() + 1 - frame.width())));
    frame.moveTop(std::max(area->top(), std::min(frame.top(), area->bottom() + 1 - frame.height())));
    if (frame.topLeft() != view_->frameGeometry().topLeft()) {
        view_->move(frame.topLeft());
    }
}

void SettingsWindow::show()
{
    if (!view_) {
        make();
    }
    // Showing, raising and activating brings back a window that is hidden or behind others.
    view_->show();
    view_->raise();
    view_->activateWindow();
}

} // namespace brindo
