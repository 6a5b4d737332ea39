#pragma once

#include "support/Snapshot.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace brindo::test {

// One grabbed picture of an area of the screen, in device pixels.
struct Frame {
    double ms = 0; // since the grabbing began
    QImage image;
};

// Grabs `area` of the screen (device pixels) every `interval` on an X
// connection of its own, so that it sees what the server shows between the
// requests of the program under test, from the moment it is made (it returns
// once the first frame is in) until stopped.
class FrameGrabber {
public:
    using Steady = std::chrono::steady_clock;

    explicit FrameGrabber(QRect area, std::chrono::milliseconds interval = std::chrono::milliseconds(8))
        : area_(area)
        , start_(Steady::now())
    {
        thread_ = std::thread([this, interval] { run(interval); });
        // The first frame is the picture before whatever the test does next.
        std::unique_lock lock(mutex_);
        grabbed_.wait_for(lock, std::chrono::seconds(5), [this] { return !frames_.empty() || ended_; });
    }
    ~FrameGrabber() { (void)stop(); }
    FrameGrabber(const FrameGrabber&) = delete;
    FrameGrabber& operator=(const FrameGrabber&) = delete;

    QRect area() const { return area_; }

    // Waits, on the calling thread and without running its event loop (as a
    // main thread kept busy does), until a frame grabbed from now on passes
    // `shows`, for `timeout` at most; that frame, or nothing.
    std::optional<Frame> waitFor(const std::function<bool(const QImage&)>& shows, std::chrono::milliseconds timeout)
    {
        const auto deadline = Steady::now() + timeout;
        std::unique_lock lock(mutex_);
        size_t looked = frames_.size();
        while (true) {
            for (; looked < frames_.size(); ++looked) {
                if (shows(frames_[looked].image)) {
                    return frames_[looked];
                }
            }
            if (ended_ || grabbed_.wait_until(lock, deadline) == std::cv_status::timeout) {
                return std::nullopt;
            }
        }
    }

    std::vector<Frame> stop()
    {
        running_ = false;
        if (thread_.joinable()) {
            thread_.join();
        }
        std::lock_guard lock(mutex_);
        return std::move(frames_);
    }

private:
    double now() const { return std::chrono::duration<double, std::milli>(Steady::now() - start_).count(); }

    void run(std::chrono::milliseconds interval)
    {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c) != 0) {
            xcb_disconnect(c);
            std::lock_guard lock(mutex_);
            ended_ = true;
            grabbed_.notify_all();
            return;
        }
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        auto next = Steady::now();
        while (running_) {
            std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
                xcb_get_image_reply(c,
                    xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, qint16(area_.x()), qint16(area_.y()),
                        quint16(area_.width()), quint16(area_.height()), ~0U),
                    nullptr),
                &std::free);
            const double ms = now();
            // A 24-bit root comes as 32 bits a pixel, blue first: Qt's RGB32.
            if (reply && xcb_get_image_data_length(reply.get()) >= area_.width() * area_.height() * 4) {
                const QImage view(xcb_get_image_data(reply.get()), area_.width(), area_.height(), area_.width() * 4,
                    QImage::Format_RGB32);
                std::lock_guard lock(mutex_);
                frames_.push_back({ms, view.copy()});
                grabbed_.notify_all();
            }
            next += interval;
            std::this_thread::sleep_until(next);
        }
        xcb_disconnect(c);
        std::lock_guard lock(mutex_);
        ended_ = true;
        grabbed_.notify_all();
    }

    const QRect area_;
    const Steady::time_point start_;
    std::atomic<bool> running_{true};
    std::mutex mutex_;
    std::condition_variable grabbed_;
    bool ended_ = false;
    std::vector<Frame> frames_;
    std::thread thread_;
};

// Which of a frame's pixels belong to what is looked for.
using Matcher = std::function<bool(QRgb)>;

inline bool near(QRgb pixel, quint32 colour, int tolerance)
{
    return std::abs(qRed(pixel) - int((colour >> 16) & 0xFF)) <= tolerance
        && std::abs(qGreen(pixel) - int((colour >> 8) & 0xFF)) <= tolerance
        && std::abs(qBlue(pixel) - int(colour & 0xFF)) <= tolerance;
}

// What a frame shows of it: the box around its pixels (screen coordinates,
// device pixels) and how many there are.
struct Seen {
    QRect box;
    int pixels = 0;
};

inline Seen seen(const Frame& frame, QPoint origin, const Matcher& matches)
{
    Seen result;
    int left = INT_MAX;
    int top = INT_MAX;
    int right = -1;
    int bottom = -1;
    const QImage& image = frame.image;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (matches(line[x])) {
                ++result.pixels;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (result.pixels > 0) {
        result.box = QRect(QPoint(left, top), QPoint(right, bottom)).translated(origin);
    }
    return result;
}

inline QString describe(const QRect& r)
{
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The frames of a motion one under the other, each with its time, cut to
// `crop` (frame coordinates; all of it when empty), for a person to look at
// (BRINDO_SNAPSHOT_DIR).
inline void saveSheet(const std::vector<Frame>& frames, const QString& name, QRect crop = {})
{
    if (qEnvironmentVariableIsEmpty("BRINDO_SNAPSHOT_DIR") || frames.empty()) {
        return;
    }
    if (crop.isEmpty()) {
        crop = frames.front().image.rect();
    }
    constexpr int kLabel = 44;
    constexpr int kGap = 2;
    QImage sheet(crop.width() + kLabel, int(frames.size()) * (crop.height() + kGap), QImage::Format_RGB32);
    sheet.fill(QColor(255, 0, 255));
    QPainter painter(&sheet);
    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);
    for (size_t i = 0; i < frames.size(); ++i) {
        const int top = int(i) * (crop.height() + kGap);
        painter.fillRect(QRect(0, top, kLabel, crop.height()), Qt::white);
        painter.setPen(Qt::black);
        painter.drawText(QRect(2, top, kLabel - 4, crop.height()), Qt::AlignLeft | Qt::AlignVCenter,
            QStringLiteral("%1\n%2ms").arg(i).arg(frames[i].ms, 0, 'f', 0));
        painter.drawImage(QPoint(kLabel, top), frames[i].image, crop);
    }
    painter.end();
    saveSnapshot(sheet, name);
}

} // namespace brindo::test
