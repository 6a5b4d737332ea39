/*
 * Tests HoverHostingView by sending enter and leave events straight to the view rather than moving
 * a pointer. The tests check four things: hover reports fire only when the state changes, hover is
 * tracked without a handler, the root view is sized to fill the host, and hiding ends hover.
 */
#include "app/Overlay/Panels/HoverHostingView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QPointer>

#include <vector>

namespace brindo {
namespace {

void enter(QWidget& view)
{
    QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&view, &event);
}

void leave(QWidget& view)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(&view, &event);
}

TEST(HoverHostingView, reportsEnterThenLeaveOnce)
{
    HoverHostingView view;
    std::vector<bool> reports;
    view.onHoverChange = [&](bool hovered) { reports.push_back(hovered); };
    // The repeated enter and leave must each add nothing, so only one true and one false are
    // recorded.
    enter(view);
    enter(view);
    leave(view);
    leave(view);
    EXPECT_EQ(reports, (std::vector<bool> {true, false}));
}

TEST(HoverHostingView, withoutHandlerStillTracksHover)
{
    HoverHostingView view;
    enter(view);
    EXPECT_TRUE(view.isHovered());
    leave(view);
    EXPECT_FALSE(view.isHovered());
}

TEST(HoverHostingView, rootViewFillsHostAndIsReplaced)
{
    HoverHostingView view(new QWidget);
    view.show();
    view.resize(120, 40);
    ASSERT_NE(view.rootView(), nullptr);
    EXPECT_EQ(view.rootView()->geometry(), QRect(0, 0, 120, 40));

    QPointer<QWidget> old = view.rootView();
    view.setRootView(new QWidget);
    view.resize(200, 36);
    EXPECT_EQ(view.rootView()->geometry(), QRect(0, 0, 200, 36));
    // The replaced root is only gone once deferred deletions run, so they are flushed before the
    // QPointer check.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
}

TEST(HoverHostingView, hidingEndsHover)
{
    HoverHostingView view;
    view.show();
    std::vector<bool> reports;
    view.onHoverChange = [&](bool hovered) { reports.push_back(hovered); };
    enter(view);
    // Hiding must report false on its own, with no Leave event sent.
    view.hide();
    EXPECT_EQ(reports, (std::vector<bool> {true, false}));
}

} // namespace
} // namespace brindo
