#pragma once

#include "app/Drawing/ViewContext.h"
#include "app/Tour/StepPicture.h"
#include "app/Tour/TourCardModel.h"
#include "platform/Animation/Animated.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace brindo {

class CardControl;
class Chip;
class ProgressFaces;
class Screens;

// Everything the tour card shows, drawn from its model alone: the progress
// faces and the close cross, the step's header and text, the time step's
// examples, the step's picture, and a footer with the back link and the
// step's button or status. Every control only calls one of the model's
// callbacks; what that does is the tour controller's business.
class TourCardView : public QWidget {
    Q_OBJECT

public:
    static constexpr double kMargin = 46;
    static constexpr double kCardWidth = 360;
    static constexpr double kCardRadius = 26;
    static constexpr double kShadowOpacity = 0.35;
    static constexpr double kShadowBlur = 16;
    static constexpr double kShadowOffset = 8;
    static constexpr double kSidePadding = 26;
    static constexpr double kTopPadding = 22;
    static constexpr double kBottomPadding = 20;
    static constexpr double kContentWidth = kCardWidth - 2 * kSidePadding;
    static constexpr double kHeaderGap = 20;
    static constexpr double kBodyGap = 6;
    static constexpr double kExamplesGap = 10;
    static constexpr double kPictureGap = 18;
    static constexpr double kFooterGap = 20;
    static constexpr double kHeaderSize = 22;
    static constexpr double kBodySize = 13.5;
    static constexpr double kBodyLineSpacing = 2;
    static constexpr double kButtonFooterSize = 12.5;
    static constexpr double kStatusFooterSize = 11.5;
    static constexpr double kForwardSize = 17;
    static constexpr double kRowSpacing = 8;
    static constexpr double kStatusSpacing = 12;
    static constexpr double kExampleRowSpacing = 10;
    static constexpr double kExampleSpacing = 8;
    // The cross-fades of the footer.
    static constexpr double kDoneFade = 0.2;
    static constexpr double kSkipFade = 0.25;
    // A new step cross-fades in over the old one.
    static constexpr double kStepFade = 0.25;

    // What the card shows: the model's observed fields.
    struct Fields {
        TourStep step = TourStep::welcome;
        QString body;
        QString addKey;
        QString doneKey;
        Colorway colorway = Colorway::black;
        GhostPlacement placement;
        QString soonReminder;
        bool isDone = false;
        bool canSkipStep = false;
        bool isRevisiting = false;

        bool operator==(const Fields&) const = default;
    };

    // What the footer of a middle step ends with.
    enum class Status { none, forward, doneLabel, skipLink, waiting };

    // Where everything goes, in the view's own coordinates.
    struct Layout {
        QRectF card;
        QRectF faces;
        QRectF close;
        QRectF header;
        QRectF body;
        QRectF examples;   // empty off the time step
        QRectF picture;    // empty without a picture
        QRectF footer;
        QSizeF size;
    };

    TourCardView(TourCardModel& model, ViewContext context, const Screens* screens, QWidget* parent = nullptr);
    ~TourCardView() override;

    // The model's fields as they are now (without following them).
    static Fields fields(const TourCardModel& model);
    static StepPicture picture(const Fields& fields);
    static Layout layout(const Fields& fields, const TextMeasurer& measurer);
    static QSizeF fittingSize(const Fields& fields, const TextMeasurer& measurer);
    // The steps with a button (welcome, done) end their footer with it.
    static bool hasButtonFooter(TourStep step);
    static Status status(const Fields& fields);
    static bool showsClose(TourStep step) { return step != TourStep::done; }
    static bool showsBack(TourStep step) { return step != TourStep::welcome; }
    static QFont headerFont();
    static QFont bodyFont();
    static QFont footerFont(TourStep step);
    // The time step's two rows of examples.
    static QSizeF timeExamplesSize(const QString& soonReminder, const TextMeasurer& measurer);

    // Parts, for tests: null while not shown.
    ProgressFaces* progressFaces() const { return faces_; }
    CardControl* closeButton() const { return close_; }
    CardControl* backLink() const { return back_; }
    CardControl* forwardLink() const { return forward_; }
    CardControl* mainButton() const { return button_; }
    CardControl* skipLink() const { return skip_; }
    QWidget* pictureView() const { return pictureView_; }
    const std::vector<Chip*>& chips() const { return chips_; }
    double presentedDoneOpacity() const { return doneOpacity_.presented(); }
    double presentedWaitingOpacity() const { return waitingOpacity_.presented(); }
    // The old step still fading out over the new one, 0 when none.
    double presentedLeavingOpacity() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Leaving;

    void followModel();
    // Keeps a picture of the card as it is, to fade out over the next step.
    void startStepFade();
    void apply(const Fields& fields);
    void placeChildren(const Fields& fields, const Layout& layout);
    void paintShadow(QPainter& painter, const QRectF& card);

    TourCardModel& model_;
    ViewContext context_;
    const Screens* screens_;
    Fields shown_;
    bool hasShown_ = false;
    StepPicture picture_;
    ProgressFaces* faces_;
    CardControl* close_;
    CardControl* back_;
    CardControl* forward_;
    CardControl* button_;
    CardControl* skip_;
    QPointer<QWidget> pictureView_;
    std::vector<Chip*> chips_;
    Animated<double> doneOpacity_{0.0};
    Animated<double> waitingOpacity_{0.0};
    Leaving* leaving_;
    // While the leaving picture is taken: its shadow would darken the new card.
    bool grabbing_ = false;
    QPixmap shadow_;
    QSizeF shadowFor_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace brindo
