#include "app/Tour/TourDemoScene.h"

#include "app/Overlay/Model/NotchModel.h"
#include "app/Overlay/Views/ContinuousShape.h"
#include "app/Overlay/Views/GhostView.h"
#include "app/Overlay/Views/NotchRootView.h"
#include "app/Overlay/Views/TextLine.h"
#include "platform/Text/TextMeasurer.h"
#include "platform/Text/WrappedText.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace brindo {

namespace {

constexpr double kMessagePadding = 14;
constexpr double kMessageTopPadding = 11;
constexpr double kMessageGap = 9;
constexpr double kMessageButtonHeight = 24;
constexpr double kMessageButtonPadding = 11;
constexpr double kMessageButtonSpacing = 6;
constexpr double kArrowOutline = 1.2;
constexpr double kMessageBottomPadding = 12;


// The desktop's accent, as the caret of a text field shows it.
QColor accentColor()
{
    return QGuiApplication::palette().color(QPalette::Highlight);
}

} // namespace

// The pieces in front of the overlay: drawn from the film's state.
class TourDemoScene::Front : public QWidget {
public:
    Front(TourDemoScene& scene) : QWidget(&scene), scene_(scene)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!scene_.filming_) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintField(painter);
        paintMessage(painter);
        if (showsPointer(scene_.demo_.kind())) {
            paintRing(painter);
            paintPointer(painter);
        }
    }

private:
    void paintField(QPainter& painter) const
    {
        const std::optional<PanelRect>& input = scene_.model_.inputRect.peek();
        if (!showsField(input)) {
            return;
        }
        const Palette palette = scene_.model_.palette.peek();
        const TextMeasurer& measurer = scene_.context_.measurer;
        const TourDemo::State& state = scene_.demo_.state();
        const QRectF field(input->minX(), input->minY(), input->w(), TourDemo::kFieldHeight);
        const QFont& font = GhostView::taskFont();
        const QRectF row = field.adjusted(kFieldLeadingPadding, 0, 0, 0);
        painter.save();
        painter.setClipRect(field);
        painter.setFont(font);
        const double baseline = TextLine::centredBaseline(font, row);
        const double caret = row.left() + caretX(state.fieldText, measurer);
        if (state.fieldText.isEmpty()) {
            painter.setPen(palette.muted);
            painter.drawText(QPointF(caret + kCaretWidth + kCaretSpacing, baseline), placeholder());
        } else {
            painter.setPen(palette.ink);
            painter.drawText(QPointF(row.left(), baseline), state.fieldText);
        }
        if (state.caretOn) {
            painter.fillRect(QRectF(caret, row.center().y() - kCaretHeight / 2, kCaretWidth, kCaretHeight), accentColor());
        }
        painter.restore();
        // The hairline where the field meets the character.
        const bool opensUp = scene_.demo_.placement().opensUp();
        const double y = opensUp ? field.bottom() - 1 : field.top();
        painter.fillRect(QRectF(field.left(), y, field.width(), 1), palette.line);
    }

    void paintMessage(QPainter& painter) const
    {
        const std::optional<QRectF> shown = scene_.demo_.presentedMessageRect();
        if (!shown || shown->height() <= 0 || shown->width() <= 0) {
            return;
        }
        const TextMeasurer& measurer = scene_.context_.measurer;
        const bool opensUp = scene_.demo_.placement().opensUp();
        const double height = TourDemo::messageHeight(shown->width(), measurer);
        // The pill hangs from the character; the clip shows its edge nearest it first.
        const QRectF pill(shown->left(), opensUp ? shown->bottom() - height : shown->top(), shown->width(), height);
        const Palette palette = scene_.model_.palette.peek();
        painter.save();
        painter.setClipRect(*shown);
        const double top = opensUp ? kPillRadius : 0;
        const double bottom = opensUp ? 0 : kPillRadius;
        painter.fillPath(ContinuousShape::roundedRect(pill, top, bottom), palette.fill);

        const QFont& font = GhostView::taskFont();
        const MessageLayout parts = messageLayout(pill.width(), measurer);
        const QString text = TourDemo::timeUpText().left(scene_.demo_.revealedMessageCharacters());
        painter.setPen(palette.ink);
        drawWrappedText(painter, text, font, parts.text.topLeft() + pill.topLeft(), parts.text.width());
        const QStringList labels = TourDemo::timeUpButtons();
        for (size_t i = 0; i < parts.buttons.size(); ++i) {
            const QRectF button = parts.buttons[i].translated(pill.topLeft());
            // The first button is the one to press: it stands out.
            painter.fillPath(ContinuousShape::capsule(button), i == 0 ? palette.ink : palette.raised);
            painter.setPen(i == 0 ? palette.fill : palette.ink);
            painter.setFont(font);
            painter.drawText(button, Qt::AlignCenter, labels[qsizetype(i)]);
        }
        painter.restore();
    }

    void paintRing(QPainter& painter) const
    {
        const std::optional<QPointF>& at = scene_.demo_.state().ringAt;
        if (!at) {
            return;
        }
        const double grown = scene_.demo_.presentedRingGrowth();
        const double scale = kRingSmallScale + (kRingGrownScale - kRingSmallScale) * grown;
        const double opacity = kRingOpacity * (1 - grown);
        if (opacity <= 0.001) {
            return;
        }
        const double side = kRingSide * scale;
        const double stroke = kRingStroke * scale;
        painter.save();
        painter.setPen(QPen(withOpacity(Qt::white, opacity), stroke));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(at->x() - side / 2 + stroke / 2, at->y() - side / 2 + stroke / 2, side - stroke, side - stroke));
        painter.restore();
    }

    void paintPointer(QPainter& painter) const
    {
        const QPointF tip = scene_.demo_.presentedCursor();
        painter.save();
        painter.translate(tip);
        const QPainterPath arrow = arrowPath();
        painter.setPen(QPen(Qt::white, kArrowOutline, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::black);
        painter.drawPath(arrow);
        painter.restore();
    }

    TourDemoScene& scene_;
};

TourDemoScene::TourDemoScene(const TourDemo& demo, NotchModel& model, ViewContext context, const Screens* screens)
    : QWidget(nullptr)
    , demo_(demo)
    , model_(model)
    , context_(context)
    , screens_(screens)
    , root_(new NotchRootView(model, context, this))
    , front_(new Front(*this))
{
    // Lives like a window, never shows as one, takes no input.
    setAttribute(Qt::WA_DontShowOnScreen);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    const QSize size{int(TourDemo::kSceneWidth), int(TourDemo::kSceneHeight)};
    setFixedSize(size);
    root_->setGeometry(QRect(QPoint(), size));
    front_->setGeometry(QRect(QPoint(), size));
    const QString addKey = demo.addKey();
    root_->setAddShortcutText([addKey] { return std::optional<QString>(addKey); });
    installEventFilter(this);
}

TourDemoScene::~TourDemoScene() = default;

void TourDemoScene::start()
{
    show();
}

void TourDemoScene::renderInto(QPainter& painter, const QRectF& seen)
{
    // The region's top left lands on the target offset: keep it where it lies in the scene.
    const QRect region = seen.toAlignedRect().intersected(rect());
    filming_ = true;
    render(&painter, region.topLeft(), QRegion(region), QWidget::DrawChildren);
    filming_ = false;
}

void TourDemoScene::frontChanged()
{
    front_->update();
}

TourDemoScene::MessageLayout TourDemoScene::messageLayout(double width, const TextMeasurer& measurer)
{
    const QFont& font = GhostView::taskFont();
    const double inner = std::max(1.0, width - 2 * kMessagePadding);
    MessageLayout parts;
    parts.text = QRectF(kMessagePadding, kMessageTopPadding, inner, measurer.wrappedHeight(TourDemo::timeUpText(), font, inner));
    double x = kMessagePadding;
    double y = parts.text.bottom() + kMessageGap;
    for (const QString& label : TourDemo::timeUpButtons()) {
        const double w = std::ceil(measurer.width(label, font)) + 2 * kMessageButtonPadding;
        if (x > kMessagePadding && x + w > kMessagePadding + inner) {
            x = kMessagePadding;
            y += kMessageButtonHeight + kMessageButtonSpacing;
        }
        parts.buttons.emplace_back(x, y, w, kMessageButtonHeight);
        x += w + kMessageButtonSpacing;
    }
    parts.height = std::ceil(y + kMessageButtonHeight + kMessageBottomPadding);
    return parts;
}

QColor TourDemoScene::desktopTop()
{
    return colorFromHex(0x263042);
}

QString TourDemoScene::placeholder()
{
    return QStringLiteral("add a task  \u00B7  \u21E7\u23CE to make it current");
}

bool TourDemoScene::showsField(const std::optional<PanelRect>& input)
{
    return input && input->h() > kFieldShownHeight;
}

bool TourDemoScene::showsPointer(TourDemo::Kind kind)
{
    return kind == TourDemo::Kind::seeYourDay || kind == TourDemo::Kind::colors;
}

QPainterPath TourDemoScene::arrowPath()
{
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(0, 16.5);
    path.lineTo(4, 12.8);
    path.lineTo(6.8, 19.2);
    path.lineTo(9.4, 18.1);
    path.lineTo(6.7, 11.8);
    path.lineTo(11.8, 11.8);
    path.closeSubpath();
    return path;
}

double TourDemoScene::caretX(const QString& fieldText, const TextMeasurer& measurer)
{
    if (fieldText.isEmpty()) {
        return 0;
    }
    return measurer.width(fieldText, GhostView::taskFont()) + kCaretSpacing;
}

void TourDemoScene::paintEvent(QPaintEvent*)
{
    if (!filming_) {
        return;
    }
    QPainter painter(this);
    const QRectF scene(rect());
    QLinearGradient desktop(scene.topLeft(), scene.bottomLeft());
    desktop.setColorAt(0, desktopTop());
    desktop.setColorAt(0.5, colorFromHex(0x313848));
    desktop.setColorAt(1, colorFromHex(0x3D3628));
    painter.fillRect(scene, desktop);
    const double menu = TourDemo::menuHeight(TourDemo::notchScreen(screens_));
    painter.fillRect(QRectF(0, 0, scene.width(), menu), withOpacity(colorFromHex(0x1C1C20), kMenuOpacity));
}

bool TourDemoScene::eventFilter(QObject* watched, QEvent* event)
{
    // Whatever inside asked to repaint, the camera films it again.
    if (watched == this && event->type() == QEvent::UpdateRequest) {
        onChange();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace brindo
