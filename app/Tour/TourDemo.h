#pragma once

#include "app/Overlay/Model/Colorway.h"
#include "app/Overlay/Model/GhostContent.h"
#include "app/Drawing/ViewContext.h"
#include "app/Overlay/Panels/PillMessage.h"
#include "core/GhostPlacement.h"
#include "core/Model/DayState.h"
#include "platform/Animation/Animated.h"
#include "platform/Animation/Animation.h"
#include "platform/Screens/Screen.h"

#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace brindo {

class NotchModel;
class Screens;
class TourDemoScene;

// A looping film of the overlay that the tour card shows on four steps: the
// real root view draws the user's character from a model of its own on a mock
// desktop (the scene), and a camera window zooms and pans over that desktop
// to follow the action. Under the add film, the add shortcut's keys go down.
//
// The film plays only while the view is on screen: showing it builds the stage
// afresh (model, scene, camera) and starts the first pass; hiding it drops the
// stage, so nothing of it keeps running or animating.
class TourDemo : public QWidget {
    Q_OBJECT

public:
    enum class Kind { addTask, seeYourDay, timer, colors };

    // The mock desktop and the camera window onto it.
    static constexpr double kSceneWidth = 640;
    static constexpr double kSceneHeight = 560;
    static constexpr double kWindowWidth = 308;
    static constexpr double kWindowHeight = 200;
    static constexpr double kWindowRadius = 14;
    // What a framed rectangle may cover of the window at most.
    static constexpr double kFramedWidth = 280;
    static constexpr double kFramedHeight = 172;
    static constexpr double kKeysSpacing = 10;
    // The mock overlay: the face wing, the least bar height, the notch's
    // centre, the pill form's margin. The widths it widens to are the real
    // layout's.
    static constexpr double kFaceWing = 32;
    static constexpr double kMinimumBarHeight = 24;
    static constexpr double kNotchCentreX = 320;
    static constexpr double kPillMargin = 8;
    static constexpr double kFieldHeight = 36;
    static constexpr double kCaretPeriod = 0.53;

    // The camera: where it looks and how near.
    struct Camera {
        double scale = 1;
        QPointF focus{kSceneWidth / 2, 0};
        bool operator==(const Camera&) const = default;
    };

    // What the scripts change and the scene draws besides the model.
    struct State {
        QString fieldText;
        bool caretOn = true;
        // Key caps held down, by their text.
        QSet<QString> pressed;
        // The mock pointer's tip, in scene points.
        QPointF cursor;
        int ringID = 0;
        std::optional<QPointF> ringAt;
        // The mock message pill; none hides it.
        std::optional<QRectF> messageRect;
        std::optional<Colorway> colorwayOverride;
    };

    TourDemo(Kind kind, Colorway colorway, const GhostPlacement& placement, const QString& addKey, ViewContext context,
        const Screens* screens, QWidget* parent = nullptr);
    ~TourDemo() override;

    Kind kind() const { return kind_; }
    // A different film starts from its first frame (when playing).
    void setKind(Kind kind);
    // The user's scheme, placement and add shortcut, read at the next layout.
    void setColorway(Colorway colorway) { colorway_ = colorway; }
    void setPlacement(const GhostPlacement& placement) { placement_ = placement; }
    void setAddKey(const QString& addKey);
    Colorway colorway() const { return colorway_; }
    const GhostPlacement& placement() const { return placement_; }
    const QString& addKey() const { return addKey_; }

    // The sample data the films act with, made at `now`.
    static DayState sampleDay(const QDateTime& now);
    // "write intro" with a one-minute timer that has `secondsLeft` left.
    static DayState timedDay(double secondsLeft, const QDateTime& now);
    // The time-up message of the film's message pill.
    static const PillMessage& timeUp();
    // The camera's own move.
    static Animation cameraMove();
    // The screen the stage measures: the first with a notch, else the main one.
    static std::optional<Screen> notchScreen(const Screens* screens);
    // The menu strip's height on that screen (24 without one).
    static double menuHeight(const std::optional<Screen>& screen);

    // The camera aimed at a scene rectangle: never magnified, the rectangle
    // centred with room around it, the window kept inside the scene.
    static Camera framing(const QRectF& rect);
    // The keys under the add film: one per key of the shortcut, then return.
    static QStringList keyTexts(const QString& addKey);
    static constexpr const char* kReturnKey = "\u23CE";

    // Whether the film is playing (the view is on screen).
    bool isPlaying() const { return static_cast<bool>(stage_); }
    // How many passes of the film have started since it began playing.
    int passCount() const { return passes_; }
    // While playing: the film's state, its model, the camera's target and the scene.
    const State& state() const;
    const NotchModel& model() const;
    Camera camera() const;
    Camera presentedCamera() const;
    TourDemoScene* scene() const;
    // Presented values the scene and the keys draw.
    QPointF presentedCursor() const;
    double presentedRingGrowth() const;
    std::optional<QRectF> presentedMessageRect() const;
    // How far the add field's row has faded in (0 to 1).
    double presentedFieldOpacity() const;
    double presentedPress(const QString& key) const;
    // The number of characters of the time-up text the pill shows so far.
    int revealedMessageCharacters() const;

    // The stage's layout of the mock overlay for a row content and the two
    // widening flags; writes colours, content, face, geometry and rectangles.
    void layOut(const GhostContent& content, bool fieldOpen, bool messageOut);
    // Aims the camera at a scene rectangle, moving there unless asked not to
    // or motion is reduced.
    void frame(const QRectF& rect, bool animated);
    // The centre of a scheme's swatch where the open list draws it.
    QPointF swatchCenter(Colorway colorway) const;
    // The colours in effect: the film's override, else the user's.
    Colorway effectiveColorway() const;

    // The height the message pill needs at `width`, in whole points.
    static double messageHeight(double width, const TextMeasurer& measurer);

    QSize sizeHint() const override;
    static QSizeF fittingSize(Kind kind, const QString& addKey, const TextMeasurer& measurer);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Stage;
    // One pass of a film: changes and waits, in order.
    class Script;

    void start();
    void stop();
    void startPass();
    void runFrom(size_t index);

    Script addTaskScript();
    Script seeYourDayScript();
    Script timerScript();
    Script colorsScript();

    // Script helpers: each changes the state and refreshes what draws it.
    void press(const QString& key);
    void releaseKeys();
    void clickAt(QPointF point);
    void moveCursor(QPointF point, const std::optional<Animation>& animation);
    void setMessageRect(const std::optional<QRectF>& rect, const std::optional<Animation>& animation);
    void setFieldText(const QString& text);
    void setColorwayOverride(std::optional<Colorway> colorway);
    NotchModel& writableModel();

    void paintKeys(QPainter& painter, const QRectF& row) const;
    QRectF cameraRect() const;

    Kind kind_;
    Colorway colorway_;
    GhostPlacement placement_;
    QString addKey_;
    ViewContext context_;
    const Screens* screens_;
    std::unique_ptr<Stage> stage_;
    int passes_ = 0;
};

} // namespace brindo
