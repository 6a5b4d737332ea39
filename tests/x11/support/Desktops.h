#pragma once

#include "x11/support/RealServices.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brindo::test {

// The desktops users have: with or without a compositing manager, at one or
// two device pixels to a point.
struct Desktop {
    bool compositing = false;
    int ratio = 1;
};

inline std::vector<Desktop> everyDesktop()
{
    return {{false, 1}, {true, 1}, {false, 2}, {true, 2}};
}

// How gtest names a desktop in its messages.
inline void PrintTo(const Desktop& desktop, std::ostream* out)
{
    *out << (desktop.compositing ? "composited" : "plain") << " at ratio " << desktop.ratio;
}

inline std::string desktopName(const ::testing::TestParamInfo<Desktop>& info)
{
    std::string name = info.param.compositing ? "composited" : "plain";
    if (info.param.ratio != 1) {
        name += "AtRatio" + std::to_string(info.param.ratio);
    }
    return name;
}

// Keeps xcompmgr running on the display while it lives, as a user's
// compositing manager would.
class Compositor {
public:
    explicit Compositor(WindowSystem& windowSystem)
        : windowSystem_(windowSystem)
    {
        process_.start(QStringLiteral("xcompmgr"), {});
        started_ = process_.waitForStarted(5000)
            && QTest::qWaitFor([this] { return windowSystem_.isCompositing(); }, 5000);
        // Its first full picture of the screen.
        QTest::qWait(200);
    }
    ~Compositor()
    {
        process_.terminate();
        if (!process_.waitForFinished(3000)) {
            process_.kill();
            process_.waitForFinished(3000);
        }
        // The server draws the windows itself again.
        static_cast<void>(QTest::qWaitFor([this] { return !windowSystem_.isCompositing(); }, 3000));
        QTest::qWait(100);
    }
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    bool started() const { return started_; }

private:
    WindowSystem& windowSystem_;
    QProcess process_;
    bool started_ = false;
};

// Paints the desktop behind every window in one colour while it lives, so
// that what a window shows stands out in a grabbed frame.
class DesktopColour {
public:
    explicit DesktopColour(quint32 rgb)
    {
        const quint32 pixel = rgb;
        xcb_change_window_attributes(connection(), root(), XCB_CW_BACK_PIXEL, &pixel);
        xcb_clear_area(connection(), 0, root(), 0, 0, 0, 0);
        xcb_flush(connection());
    }
    ~DesktopColour()
    {
        const quint32 none = XCB_BACK_PIXMAP_NONE;
        xcb_change_window_attributes(connection(), root(), XCB_CW_BACK_PIXMAP, &none);
        xcb_clear_area(connection(), 0, root(), 0, 0, 0, 0);
        xcb_flush(connection());
    }
    DesktopColour(const DesktopColour&) = delete;
    DesktopColour& operator=(const DesktopColour&) = delete;

private:
    static xcb_connection_t* connection()
    {
        return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    }
    static xcb_window_t root() { return xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root; }
};

// A test that looks at the screen on every desktop, on the real services:
// with a compositor it starts one; at another device pixel ratio than this
// process draws at, it runs itself in a process of its own that does
// (QT_SCALE_FACTOR), whose outcome is the test's. Each test body starts with
//     if (ranElsewhere()) return;
class DesktopTest : public ::testing::TestWithParam<Desktop>, protected RealServices {
protected:
    void SetUp() override
    {
        std::vector<const char*> programs = {"xdotool"};
        if (GetParam().compositing) {
            programs.push_back("xcompmgr");
        }
        if (const std::optional<std::string> why = whyX11Skips(programs)) {
            GTEST_SKIP() << *why;
        }
        if (ratio() != GetParam().ratio) {
            ASSERT_FALSE(qEnvironmentVariableIsSet(kRerun))
                << "the display does not draw at " << GetParam().ratio << " device pixels to a point";
            elsewhere_ = true;
            return;
        }
        windowSystem = X11WindowSystem::fromQt();
        ASSERT_TRUE(windowSystem);
        ASSERT_FALSE(windowSystem->isCompositing()) << "another compositing manager runs on the display";
        if (GetParam().compositing) {
            compositor_ = std::make_unique<Compositor>(*windowSystem);
            ASSERT_TRUE(compositor_->started()) << "xcompmgr did not take the screen";
        }
    }

    void TearDown() override { compositor_.reset(); }

    // True when this process is not the one to run the test: it ran in a
    // process of its own then, and its outcome is recorded.
    bool ranElsewhere()
    {
        if (!elsewhere_) {
            return false;
        }
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const QString filter = QStringLiteral("--gtest_filter=%1.%2")
                                   .arg(QString::fromStdString(info->test_suite_name()))
                                   .arg(QString::fromStdString(info->name()));
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(GetParam().ratio));
        environment.insert(QString::fromLatin1(kRerun), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {filter});
        const bool finished = child.waitForFinished(kChildTimeoutMs);
        std::cout << child.readAll().toStdString() << std::flush;
        EXPECT_TRUE(finished) << "the test at ratio " << GetParam().ratio << " did not end in time";
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << "the test failed at ratio " << GetParam().ratio << " (output above)";
        if (!finished) {
            child.kill();
            child.waitForFinished(3000);
        }
        return true;
    }

    // A snapshot's name with the desktop it was taken on.
    QString shotName(const QString& name) const
    {
        return name + QLatin1Char('-')
            + QString::fromStdString(desktopName(::testing::TestParamInfo<Desktop>(GetParam(), 0)));
    }

    // Device pixels to one of the toolkit's pixels in this process.
    static int ratio() { return qRound(qGuiApp->devicePixelRatio()); }
    // A rectangle in the toolkit's pixels, in the screen's device pixels.
    static QRect device(const QRect& r) { return QRect(r.topLeft() * ratio(), r.size() * ratio()); }
    static QPoint device(const QPoint& p) { return p * ratio(); }

private:
    static constexpr const char* kRerun = "BRINDO_TEST_AT_RATIO";
    static constexpr int kChildTimeoutMs = 240000;

    bool elsewhere_ = false;
    std::unique_ptr<Compositor> compositor_;
};

} // namespace brindo::test
