#pragma once

#include "app/App/Settings/SettingsView.h"
#include "app/Drawing/ViewContext.h"
#include "platform/AppInfo/AppInfo.h"

#include <functional>
#include <memory>

namespace brindo {

class Screens;
class UpdateController;
class UrlOpener;

// The one settings window of a run: an ordinary titled window holding a
// SettingsView, made at its first show() and only hidden when closed, so the
// next show() brings back the same window with its switches as they were.
//
// The three hooks are looked up at the moment of each use, so hooks set after
// the window was made take effect.
class SettingsWindow {
public:
    struct Services {
        ViewContext context;
        AppInfo appInfo;
        UrlOpener& urls;
        // The updater; none, or one without an updater: no update link.
        UpdateController* updates = nullptr;
        // The login item: its status and turning it on or off.
        std::function<SettingsView::LoginStatus()> loginStatus = [] { return SettingsView::LoginStatus::other; };
        std::function<void(bool)> setOpensAtLogin = [](bool) {};
        // The shortcut service's recorder control for a name; none: a
        // placeholder that records nothing.
        std::function<QWidget*(const QString& name)> makeRecorder = {};
        // The desktop's light or dark appearance, read when the window is
        // made, when Qt's theme changes and at appearanceChanged().
        std::function<SettingsView::ColorScheme()> colorScheme = &SettingsWindow::systemColorScheme;
        // The operating system for the feedback mail.
        std::function<QString()> osName = &SettingsWindow::systemName;
    };

    static const QString kTitle;

    explicit SettingsWindow(Services services);
    ~SettingsWindow();
    SettingsWindow(const SettingsWindow&) = delete;
    SettingsWindow& operator=(const SettingsWindow&) = delete;

    // The instance the menu and the panel action open, built once at launch;
    // none until then.
    static SettingsWindow* shared();
    static void setShared(SettingsWindow* window);

    // Makes the window at the first call; then brings it to the front.
    void show();
    // The window, once made.
    SettingsView* view() const { return view_.get(); }
    // The desktop switched between light and dark: the open window follows.
    void appearanceChanged();
    // The displays changed: a window that no longer lies wholly on a display
    // is moved onto the one that shows most of it, or to the middle of the
    // main one when none shows any of it; one that does stays where it is.
    void keepOnScreen(const Screens& screens);

    // Run by "show me around again" after the window has closed.
    std::function<void()> onTakeTour = [] {};
    // The nudges switch's value: read when the window is made and again after
    // each flip, to show what was stored.
    std::function<bool()> nudgesOn = [] { return true; };
    // The user flipped the nudges switch.
    std::function<void(bool)> setNudgesOn = [](bool) {};

    // Dark when the application palette's window colour is dark.
    static SettingsView::ColorScheme systemColorScheme();
    // QSysInfo's pretty product name.
    static QString systemName();

private:
    void make();

    Services services_;
    std::unique_ptr<SettingsView> view_;
};

} // namespace brindo
