#include "app/Tour/TourDemoScene.h"

#include "app/Overlay/Model/NotchModel.h"
#include "app/Overlay/Panels/MessagePillView.h"
#include "app/Overlay/Views/GhostView.h"
#include "app/Overlay/Panels/NotchRootView.h"
#include "app/Overlay/Views/ContinuousShape.h"
#include "app/Overlay/Views/TextLine.h"
#include "platform/Geometry/QtScreenSpace.h"
#include "platform/Text/TextMeasurer.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace brindo {

namespace {

constexpr double kArrowOutline = 1.2;


// The desktop's accent, as the caret of a text field shows it.
QColor accentColor()
{
    return QGuiApplication::palette().color(QPalette::Highlight);
}

} // namespace

// The pieces in front of the overlay, drawn from the film's state: the add
// field under the message pill, the pointer and its ring over it.
class TourDemoScene::Front : public QWidget {
public:
    Front(TourDemoScene& scene, Layer layer) : QWidget(&scene), scene_(scene), layer_(layer)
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
        if (layer_ == Layer::field) {
            paintField(painter);
        } else if (showsPointer(scene_.demo_.kind())) {
            paintRing(painter);
            paintPointer(painter);
        }
    }

private:
    void paintField(QPainter& painter) const
    {
        const std::optional<PanelRect>& input = scene_.model_.inputRect.peek();
        const double opacity = scene_.demo_.presentedFieldOpacity();
        if (!showsField(input) || opacity <= 0) {
            return;
        }
        // Only ever on the overlay's surface, as the real field sits on it.
        const NotchRootView::Background surface = scene_.root_->presentedBackground();
        painter.setClipPath(ContinuousShape::roundedRect(toQt(surface.rect), surface.topRadius, surface.bottomRadius));
        painter.setOpacity(opacity);
        const Palette palette = scene_.model_.palette.peek();
        const TextMeasurer& measurer = scene_.context_.measurer;
        const TourDemo::State& state = scene_.demo_.state();
        const QRectF field(input->minX(), input->minY(), input->w(), TourDemo::kFieldHeight);
        const QFont& font = GhostView::taskFont();
        const QRectF row = field.adjusted(kFieldLeadingPadding, 0, 0, 0);
        painter.save();
        painter.setClipRect(field, Qt::IntersectClip);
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
    Layer layer_;
};

TourDemoScene::TourDemoScene(const TourDemo& demo, NotchModel& model, ViewContext context, const Screens* screens)
    : QWidget(nullptr)
    , demo_(demo)
    , model_(model)
    , context_(context)
    , screens_(screens)
    , root_(new NotchRootView(model, context, this))
    , field_(new Front(*this, Layer::field))
    , messageClip_(new QWidget(this))
    , pointer_(new Front(*this, Layer::pointer))
{
    // Lives like a window, never shows as one, takes no input.
    setAttribute(Qt::WA_DontShowOnScreen);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    const QSize size{int(TourDemo::kSceneWidth), int(TourDemo::kSceneHeight)};
    setFixedSize(size);
    root_->setGeometry(QRect(QPoint(), size));
    field_->setGeometry(QRect(QPoint(), size));
    pointer_->setGeometry(QRect(QPoint(), size));
    // Children are cut to their parent: the pill shows only what lies inside.
    messageClip_->setAttribute(Qt::WA_TransparentForMouseEvents);
    messageClip_->hide();
    const QString addKey = demo.addKey();
    root_->setAddShortcutText([addKey] { return std::optional<QString>(addKey); });
    installEventFilter(this);
}

TourDemoScene::~TourDemoScene() = default;

void TourDemoScene::start()
{
    show();
}

void TourDemoScene::renderInto(QPainter& painter, const QRectF& seen, double pixelsPerPoint)
{
    const QRect region = seen.toAlignedRect().intersected(rect());
    if (region.isEmpty()) {
        return;
    }
    filming_ = true;
    // Back to front: the desktop, then each layer where it lies. A region's
    // top left lands on its target offset: each is kept where it lies in the scene.
    render(&painter, region.topLeft(), QRegion(region), {});
    for (QObject* child : children()) {
        auto* layer = qobject_cast<QWidget*>(child);
        if (layer == nullptr || layer->isHidden()) {
            continue;
        }
        if (layer == root_) {
            paintOverlay(painter, region, pixelsPerPoint);
            continue;
        }
        const QRect seenByLayer = region.translated(-layer->pos()).intersected(layer->rect());
        if (!seenByLayer.isEmpty()) {
            layer->render(&painter, seenByLayer.topLeft() + layer->pos(), QRegion(seenByLayer), QWidget::DrawChildren);
        }
    }
    filming_ = false;
}

void TourDemoScene::paintOverlay(QPainter& painter, const QRect& region, double pixelsPerPoint)
{
    const NotchRootView::Background surface = root_->presentedBackground();
    // Its window is cut to the surface it draws (a point beyond it, so the
    // surface's own soft edge is left alone): a list fading in or out shows
    // only as far as the surface has grown or shrunk.
    constexpr double kBeyond = 1;
    const QPainterPath shape = ContinuousShape::roundedRect(toQt(surface.rect).adjusted(-kBeyond, -kBeyond, kBeyond, kBeyond),
        surface.topRadius > 0 ? surface.topRadius + kBeyond : 0, surface.bottomRadius > 0 ? surface.bottomRadius + kBeyond : 0);
    const QRect area = shape.boundingRect().toAlignedRect().intersected(region);
    if (area.isEmpty()) {
        return;
    }
    // Never through a scaled painter: a view drawn through an effect (the
    // list fading) is captured at the device's own density and would come out
    // enlarged and cut. The overlay is drawn as on a screen of the camera's
    // density instead; painters draw at no less than one pixel a point, so a
    // farther zoom scales that picture down.
    const double density = std::max(1.0, pixelsPerPoint);
    QImage overlay(QSize(int(std::ceil(area.width() * density)), int(std::ceil(area.height() * density))),
        QImage::Format_ARGB32_Premultiplied);
    overlay.setDevicePixelRatio(density);
    overlay.fill(Qt::transparent);
    root_->render(&overlay, QPoint(), QRegion(area), QWidget::DrawChildren);
    {
        QPainterPath outside;
        outside.setFillRule(Qt::OddEvenFill);
        outside.addRect(QRectF(area).adjusted(-1, -1, 1, 1));
        outside.addPath(shape);
        QPainter cut(&overlay);
        cut.setRenderHint(QPainter::Antialiasing);
        cut.translate(-area.topLeft());
        cut.setCompositionMode(QPainter::CompositionMode_Clear);
        cut.fillPath(outside, Qt::black);
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(area), overlay);
    painter.restore();
}

void TourDemoScene::frontChanged()
{
    field_->update();
    pointer_->update();
}

MessagePillView* TourDemoScene::messageView() const
{
    return message_;
}

void TourDemoScene::messageChanged()
{
    const std::optional<QRectF> shown = demo_.presentedMessageRect();
    if (!shown) {
        delete message_;
        messageClip_->hide();
        return;
    }
    const bool opensUp = demo_.placement().opensUp();
    if (!message_) {
        MessagePillView::Fields fields;
        fields.message = TourDemo::timeUp();
        fields.opensUp = opensUp;
        fields.palette = model_.palette.peek();
        fields.typesOut = true;
        message_ = new MessagePillView(context_, fields, messageClip_);
    }
    // Widgets stand on whole points; the edges are rounded, not the size.
    const int left = qRound(shown->left());
    const int top = qRound(shown->top());
    const QRect clip(left, top, qRound(shown->right()) - left, qRound(shown->bottom()) - top);
    const int height = int(TourDemo::messageHeight(clip.width(), context_.measurer));
    messageClip_->setGeometry(clip);
    // The pill keeps its whole height and hangs from the character's edge, so
    // a short rectangle shows the part nearest the character.
    message_->setGeometry(0, opensUp ? clip.height() - height : 0, clip.width(), height);
    messageClip_->show();
    message_->show();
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
