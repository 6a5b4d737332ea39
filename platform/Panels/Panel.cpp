#include "platform/Panels/Panel.h"

#include "platform/Screens/Screens.h"

#include <QApplication>
#include <QBitmap>
#include <QEnterEvent>
#include <QImage>
#include <QPaintEvent>
#include <QPointer>
#include <QWindow>

#include <algorithm>
#include <utility>
#include <vector>

namespace brindo {

namespace {

// Every live panel, oldest first: the stacking of levels is kept by raising.
std::vector<Panel*>& livePanels()
{
    static std::vector<Panel*> panels;
    return panels;
}

quint64 nextFrontSerial()
{
    static quint64 serial = 0;
    return ++serial;
}

Qt::WindowFlags flagsFor(const PanelConfiguration& configuration)
{
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint;
    if (configuration.overTopBar) {
        flags |= Qt::X11BypassWindowManagerHint;
    }
    if (configuration.ignoresMouseEvents) {
        flags |= Qt::WindowTransparentForInput;
    }
    if (configuration.keyPolicy != KeyPolicy::always) {
        flags |= Qt::WindowDoesNotAcceptFocus;
    }
    return flags;
}

// The panels waiting for the last PresentTogether to end, and how many live.
struct Together {
    int scopes = 0;
    std::vector<QPointer<Panel>> waiting;
};

Together& together()
{
    static Together shared;
    return shared;
}

// An X shape mask cannot be empty (an empty one means "no mask"): a pixel
// outside the window shows nothing instead.
const QRegion kNothingShown(-1, -1, 1, 1);

} // namespace

Panel::Panel(const PanelConfiguration& configuration, const Screens& screens, std::shared_ptr<WindowSystem> windowSystem)
    : QWidget(nullptr, flagsFor(configuration))
    , configuration_(configuration)
    , screens_(screens)
    , windowSystem_(windowSystem ? std::move(windowSystem) : WindowSystem::system())
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_NoSystemBackground);
    // The native window exists from here on, so its focus flag can change
    // without Qt recreating (and hiding) it.
    (void)winId();
    frame_.onChange = [this] { applyFrame(); };
    alpha_.onChange = [this] { applyAlpha(); };
    // Our frames are measured up from the primary screen's bottom edge: when
    // that edge moves, the same frame lies elsewhere on Qt's desktop, and
    // the window goes there (a window whose owner moved it already stays).
    connect(&screens_, &Screens::parametersChanged, this, [this] {
        if (!frame_.target().isEmpty()) {
            applyFrame();
        }
    });
    livePanels().push_back(this);
}

Panel::~Panel()
{
    std::erase(livePanels(), this);
}

void Panel::setContentView(QWidget* view)
{
    if (content_ == view) {
        return;
    }
    delete content_;
    content_ = view;
    if (view != nullptr) {
        view->setParent(this);
        view->setGeometry(rect());
        view->show();
    }
}

void Panel::orderFront()
{
    const bool wasOrderedIn = orderedIn_;
    const bool wasConcealed = std::exchange(concealed_, false);
    orderedIn_ = true;
    frontSerial_ = nextFrontSerial();
    compositing_ = windowSystem_->isCompositing();
    if (!configuration_.overTopBar) {
        windowSystem_->showOnAllWorkspaces(*this);
    }
    if (!wasOrderedIn || wasConcealed) {
        refreshShapeMask();
    }
    if (wasConcealed) {
        // Its opacity as it was, and its visibility with it.
        applyAlpha();
    } else {
        applyVisibility();
    }
    if (isVisible()) {
        raise();
        raiseHigherPanels();
    }
}

void Panel::orderOut()
{
    ++keyRequests_;
    resignKey();
    orderedIn_ = false;
    concealed_ = false;
    applyVisibility();
}

void Panel::conceal()
{
    if (concealed_ || !orderedIn_) {
        return;
    }
    concealed_ = true;
    // Not taken off the screen the toolkit's way, which would also take the
    // focus and the input method's state with it: made see-through and cut
    // to nothing, so that a click there reaches the window under it.
    applyAlpha();
    if (isVisible()) {
        applyShape(kNothingShown);
    }
}

void Panel::setFrame(const Rect& frame)
{
    frame_.jump(frame);
}

Panel::FrameHold::FrameHold(Panel& panel)
    : panel_(&panel)
{
    ++panel.frameHolds_;
}

Panel::FrameHold::~FrameHold()
{
    if (panel_ && --panel_->frameHolds_ == 0) {
        panel_->applyFrame();
    }
}

Panel::PresentTogether::PresentTogether()
{
    ++together().scopes;
}

Panel::PresentTogether::~PresentTogether()
{
    if (--together().scopes > 0) {
        return;
    }
    // Taken out first: a panel moved on the way goes on its own.
    const std::vector<QPointer<Panel>> waiting = std::exchange(together().waiting, {});
    std::vector<Panel*> panels;
    for (const QPointer<Panel>& panel : waiting) {
        // A hold still on a panel has the last word on when it moves.
        if (panel && panel->frameHolds_ == 0) {
            panels.push_back(panel);
        }
    }
    moveToFrames(panels);
}

void Panel::animateFrame(const Rect& frame, const Animation& animation, std::function<void()> completion)
{
    frame_.animate(frame, animation, std::move(completion));
}

void Panel::setAlpha(double alpha)
{
    alpha_.jump(alpha);
}

void Panel::animateAlpha(double alpha, const Animation& animation, std::function<void()> completion)
{
    alpha_.animate(alpha, animation, std::move(completion));
}

void Panel::setAllowsKey(bool allows)
{
    allowsKey_ = allows;
    applyFocusPolicy();
}

bool Panel::canBecomeKey() const
{
    switch (configuration_.keyPolicy) {
    case KeyPolicy::never:
        return false;
    case KeyPolicy::whileAllowed:
        return allowsKey_;
    case KeyPolicy::always:
        return true;
    }
    return false;
}

bool Panel::makeKey()
{
    if (!canBecomeKey() || !isVisible()) {
        return false;
    }
    if (!isKey()) {
        savedFocus_ = windowSystem_->currentFocus();
    }
    activateWindow();
    // Once it shows, asked again if it did not work: the toolkit asks with
    // a server time that may be older than the last change of focus, and a
    // panel shown again soon after it hid (the toolkit waits a moment after
    // a window loses the focus before it lets it go) is still the toolkit's
    // focus window, so that the focus coming back activates nothing.
    QPointer<Panel> self(this);
    whenOnScreen([self, asked = ++keyRequests_] {
        if (!self || self->keyRequests_ != asked || !self->orderedIn_ || !self->isVisible() || self->isKey()) {
            return;
        }
        if (self->windowSystem_->giveFocus(*self) && QGuiApplication::focusWindow() == self->windowHandle()) {
            QApplication::setActiveWindow(self);
        }
    });
    return true;
}

void Panel::rememberFocus()
{
    if (!isKey() && !hasSystemFocus()) {
        savedFocus_ = windowSystem_->currentFocus();
    }
}

void Panel::resignKey()
{
    // Also when the toolkit has not heard yet that the focus came: taken off
    // the screen with it, the panel would leave it to nobody, and the keys
    // to whatever window the pointer is over. Only then: the toolkit hears
    // of a focus gone a moment late, and the window that has it now keeps it.
    if (!hasSystemFocus()) {
        return;
    }
    windowSystem_->restoreFocus(savedFocus_);
    savedFocus_ = {};
}

bool Panel::isKey() const
{
    return isActiveWindow();
}

void Panel::setOutline(std::function<QPainterPath(const QSize&)> outline)
{
    outline_ = std::move(outline);
    refreshShapeMask();
}

void Panel::setOutline(std::function<QPainterPath()> outline)
{
    if (!outline) {
        setOutline(std::function<QPainterPath(const QSize&)>());
        return;
    }
    setOutline([outline = std::move(outline)](const QSize&) { return outline(); });
}

void Panel::fillWith(const QColor& colour, std::function<QRegion()> drawnArea)
{
    drawnArea_ = std::move(drawnArea);
    // A widget that may not update is never painted through the toolkit, so
    // the toolkit never makes the window's picture.
    setUpdatesEnabled(false);
    // What the window system fills afresh is drawn again there alone. The
    // toolkit's own exposures are no guide: one comes for the whole window at
    // every mapping, after the parts that came with it.
    windowSystem_->fillWith(*this, colour, [self = QPointer<Panel>(this)](const QRegion& area) {
        if (self) {
            self->drawFilled(area & self->drawnArea_());
        }
    });
}

void Panel::drawArea(const QRegion& area)
{
    if (!isFilled()) {
        if (content_) {
            content_->update(area);
        }
        return;
    }
    drawFilled(area);
}

std::vector<WindowSystem::Part> Panel::filledParts(const QRegion& area)
{
    std::vector<WindowSystem::Part> parts;
    if (!content_) {
        return parts;
    }
    const qreal ratio = devicePixelRatioF();
    for (const QRect& part : area & rect()) {
        // Drawn at the screen's density: the window system takes device pixels.
        const QRect device = QRectF(QPointF(part.topLeft()) * ratio, QSizeF(part.size()) * ratio).toAlignedRect();
        QImage picture(device.size(), QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        content_->render(&picture, QPoint(), QRegion(part), QWidget::DrawChildren);
        parts.push_back({device.topLeft(), std::move(picture)});
    }
    return parts;
}

void Panel::drawFilled(const QRegion& area)
{
    if (isVisible() && !area.isEmpty()) {
        windowSystem_->draw(*this, filledParts(area));
    }
}

void Panel::drawNow()
{
    if (!isVisible()) {
        return;
    }
    if (isFilled()) {
        drawFilled(drawnArea_());
        return;
    }
    if (!content_) {
        return;
    }
    // Where the window is: the picture and its cut in one piece, as a move
    // sends them.
    const QRect place = geometry();
    const QImage picture = renderContent(place.size(), devicePixelRatioF());
    const QRegion cut = concealed_ || cutsToShape() ? shapeOf(place.size(), picture) : QRegion();
    const std::vector<bool> done = windowSystem_->present({{this, place, cut, picture}});
    awaitsPicture_ = false;
    if (!done.empty() && done.front()) {
        shape_ = cut;
        return;
    }
    // Where the window system cannot (a window the window manager keeps):
    // the cut, then the picture into the window.
    applyShape(cut);
    windowSystem_->draw(*this, {{QPoint(), picture}});
}

void Panel::drawPendingNow()
{
    // Taken first: a paint may show or hide panels.
    std::vector<QPointer<Panel>> panels(livePanels().begin(), livePanels().end());
    for (const QPointer<Panel>& panel : panels) {
        if (!panel || !panel->isVisible()) {
            continue;
        }
        // The toolkit asks for its paints with a posted event: taken now.
        QCoreApplication::sendPostedEvents(panel, QEvent::UpdateRequest);
        if (panel && panel->isVisible() && panel->awaitsPicture_) {
            panel->drawNow();
        }
    }
    // What else was asked of the window system (a panel concealed, say) goes
    // now too, after the pictures drawn here: one change, as near as can be.
    std::vector<WindowSystem*> systems;
    for (const QPointer<Panel>& panel : panels) {
        if (panel && std::find(systems.begin(), systems.end(), panel->windowSystem_.get()) == systems.end()) {
            systems.push_back(panel->windowSystem_.get());
            systems.back()->flush();
        }
    }
}

bool Panel::showsAnything() const
{
    if (!orderedIn_ || concealed_ || alpha_.target() <= 0) {
        return false;
    }
    return !outline_ || !outline_(size()).isEmpty();
}

void Panel::whenOnScreen(std::function<void()> action)
{
    onScreenActions_.push_back(std::move(action));
    QWindow* window = windowHandle();
    if (window != nullptr && window->isExposed()) {
        runOnScreenActionsSoon();
    } else if (window != nullptr && onScreenActions_.size() == 1) {
        window->installEventFilter(this);
    }
}

bool Panel::eventFilter(QObject* watched, QEvent* event)
{
    // The expose paints the first frame as it is handled: what waits for it
    // runs on the turn after.
    if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
        windowHandle()->removeEventFilter(this);
        runOnScreenActionsSoon();
    }
    return QWidget::eventFilter(watched, event);
}

void Panel::runOnScreenActionsSoon()
{
    QMetaObject::invokeMethod(this, [this] {
        // Taken out first: an action may ask for another turn.
        auto actions = std::exchange(onScreenActions_, {});
        for (auto& action : actions) {
            action();
        }
    }, Qt::QueuedConnection);
}

void Panel::paintEvent(QPaintEvent*)
{
    // The panel is painted first, its content over it, and the whole picture
    // is sent at the end: a cut sent from here reaches the window system in
    // the same write as the picture it belongs to (after the toolkit's wait
    // for the previous one), so the screen never shows the new cut over the
    // old picture or the other way round.
    if (isVisible()) {
        applyShape(wantedShape());
        awaitsPicture_ = false;
    }
}

void Panel::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setHovered(true);
}

void Panel::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    leaveContent();
    setHovered(false);
}

void Panel::leaveContent()
{
    // Qt gives the window's leave to the widget it last saw the pointer on and
    // that widget's parents, and forgets a widget deleted under a still
    // pointer (a row gone with a click on it): the leave then ends here, and
    // the content would go on thinking the pointer is on it. Every widget Qt
    // still counts as under the pointer hears it, innermost first as Qt sends it.
    std::vector<std::pair<int, QPointer<QWidget>>> under;
    for (QWidget* widget : findChildren<QWidget*>()) {
        if (widget->underMouse() && widget->window() == this) {
            int depth = 0;
            for (const QWidget* w = widget; w != this; w = w->parentWidget()) {
                ++depth;
            }
            under.emplace_back(depth, widget);
        }
    }
    std::stable_sort(under.begin(), under.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [depth, widget] : under) {
        // A leave handler may have deleted it, or left it through Qt already.
        if (widget && widget->underMouse()) {
            // As Qt does before its own leave, so the next leave of the
            // window does not reach it again.
            widget->setAttribute(Qt::WA_UnderMouse, false);
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(widget, &leave);
        }
    }
}

void Panel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (content_) {
        content_->setGeometry(rect());
    }
}

void Panel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange) {
        return;
    }
    if (isActiveWindow()) {
        if (!canBecomeKey()) {
            // Focus asked for while key was allowed can arrive after the
            // owner withdrew it: the panel never keeps it then, nor takes it
            // from the window that has it since.
            if (hasSystemFocus()) {
                windowSystem_->restoreFocus(savedFocus_);
            }
            savedFocus_ = {};
            return;
        }
        wasKey_ = true;
    } else if (wasKey_) {
        wasKey_ = false;
        onResignKey();
    }
}

void Panel::applyFrame()
{
    if (frameHolds_ > 0) {
        return;
    }
    if (together().scopes > 0 && wantedGeometry() != geometry() && presentsFrames()) {
        std::vector<QPointer<Panel>>& waiting = together().waiting;
        if (std::find(waiting.begin(), waiting.end(), this) == waiting.end()) {
            waiting.emplace_back(this);
        }
        return;
    }
    moveToFrames({this});
}

QRect Panel::wantedGeometry() const
{
    const QRectF qt = screens_.toQt(frame_.presented());
    // Round the edges, not the size, so abutting panels stay abutting.
    const int left = qRound(qt.left());
    const int top = qRound(qt.top());
    return QRect(left, top, qRound(qt.right()) - left, qRound(qt.bottom()) - top);
}

void Panel::moveToFrames(const std::vector<Panel*>& panels)
{
    // Moved the ordinary way, a window shows its old picture (kept at its
    // top-left corner, or nothing) until the toolkit paints again, and a
    // shaped one shows it under its old cut: the window system gets the new
    // picture and cut with the new place instead.
    std::vector<QRect> geometries;
    std::vector<WindowSystem*> systems;
    for (Panel* panel : panels) {
        geometries.push_back(panel->wantedGeometry());
        const bool presents = geometries.back() != panel->geometry() && panel->presentsFrames();
        systems.push_back(presents ? panel->windowSystem_.get() : nullptr);
    }
    // One call to each window system for all of its windows.
    for (size_t first = 0; first < panels.size(); ++first) {
        WindowSystem* system = systems[first];
        if (system == nullptr) {
            continue;
        }
        std::vector<size_t> mine;
        std::vector<WindowSystem::Presentation> presentations;
        for (size_t i = first; i < panels.size(); ++i) {
            if (systems[i] != system) {
                continue;
            }
            systems[i] = nullptr;
            Panel* panel = panels[i];
            const QRect& geometry = geometries[i];
            // Drawn at the screen's density: the window system takes device pixels.
            QImage picture = panel->renderContent(geometry.size(), panel->devicePixelRatioF());
            QRegion shape = panel->concealed_ || panel->cutsToShape() ? panel->shapeOf(geometry.size(), picture)
                                                                      : QRegion();
            presentations.push_back({panel, geometry, std::move(shape), std::move(picture)});
            mine.push_back(i);
        }
        const std::vector<bool> done = system->present(presentations);
        for (size_t k = 0; k < mine.size() && k < done.size(); ++k) {
            if (done[k]) {
                panels[mine[k]]->shape_ = presentations[k].shape;
                panels[mine[k]]->awaitsPicture_ = false;
            }
        }
    }
    for (size_t i = 0; i < panels.size(); ++i) {
        panels[i]->takeGeometry(geometries[i]);
    }
}

void Panel::takeGeometry(const QRect& geometry)
{
    setGeometry(geometry);
    // A hidden window gets its resize event only when shown; the content must
    // fit already (the shape is found from it before the first show).
    if (content_) {
        content_->setGeometry(rect());
    }
}

bool Panel::presentsFrames() const
{
    // A filled panel has no picture of its size to send: the window system
    // fills the new frame, and the drawn parts follow its exposure.
    return isVisible() && content_ != nullptr && !isFilled();
}

QImage Panel::renderContent(const QSize& size, qreal ratio)
{
    QImage picture(size * ratio, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    if (!content_ || size.isEmpty()) {
        return picture;
    }
    content_->setGeometry(QRect(QPoint(), size));
    content_->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    return picture;
}

void Panel::applyAlpha()
{
    setWindowOpacity(concealed_ ? 0.0 : std::clamp(alpha_.presented(), 0.0, 1.0));
    applyVisibility();
}

void Panel::applyVisibility()
{
    const bool shows = orderedIn_ && (compositing_ || alpha_.presented() >= kUnblendedVisibleAlpha);
    if (shows && !isVisible()) {
        // Cut before it maps: its first picture comes with the first paint.
        applyShape(wantedShape());
        if (isFilled()) {
            // The window system fills the window as it maps it: the drawn
            // parts come with the mapping, never a frame after it.
            windowSystem_->showDrawn(*this, filledParts(drawnArea_()), [this] { show(); });
        } else {
            show();
            awaitsPicture_ = true;
        }
        raise();
        raiseHigherPanels();
    } else if (!shows && isVisible()) {
        hide();
        awaitsPicture_ = false;
        setHovered(false);
    }
}

void Panel::applyFocusPolicy()
{
    if (QWindow* window = windowHandle()) {
        window->setFlag(Qt::WindowDoesNotAcceptFocus, !canBecomeKey());
    }
}

void Panel::refreshShapeMask()
{
    // A filled panel has no picture to carry the cut: it goes at once, ahead
    // of the parts drawn for it.
    if (!isVisible() || isFilled()) {
        applyShape(wantedShape());
    } else {
        // The next picture carries it.
        update();
    }
}

QRegion Panel::wantedShape()
{
    if (concealed_) {
        return kNothingShown;
    }
    if (!cutsToShape()) {
        return {};
    }
    return shapeOf(size(), outline_ ? QImage() : renderContent(size()));
}

QRegion Panel::outlineRegion(const QSize& size) const
{
    // Turning a path into a region scans every row it spans, which for a
    // screen-sized panel costs more than painting it: an unchanged outline
    // keeps the region made from it.
    QPainterPath outline = outline_(size);
    if (outline != outlineRegion_.first) {
        QRegion region(outline.toFillPolygon().toPolygon());
        outlineRegion_ = {std::move(outline), std::move(region)};
    }
    return outlineRegion_.second;
}

QRegion Panel::shapeOf(const QSize& size, const QImage& picture) const
{
    if (concealed_) {
        return kNothingShown;
    }
    QRegion region;
    if (outline_) {
        region = outlineRegion(size);
    } else if (!picture.isNull() && !picture.size().isEmpty()) {
        // The cut is in the window's own (logical) pixels.
        const QImage logical = picture.size() == size
            ? picture
            : picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Pixels at least half opaque belong to the shape.
        region = QRegion(QBitmap::fromImage(logical.createAlphaMask(Qt::ThresholdAlphaDither)));
    }
    return region.isEmpty() ? kNothingShown : region;
}

void Panel::applyShape(const QRegion& shape)
{
    if (shape == shape_) {
        return;
    }
    shape_ = shape;
    // The window system's cut alone: the toolkit's own mask would also clip
    // what it paints to the old cut.
    if (QWindow* window = windowHandle()) {
        window->setMask(shape);
    }
}

void Panel::raiseHigherPanels()
{
    std::vector<Panel*> higher;
    // A panel that only now becomes visible (a fade crossing the unblended
    // threshold) may have been ordered front before others of its level:
    // those stay above it.
    const auto above = [this](const Panel* panel) {
        return panel->configuration_.level > configuration_.level
            || (panel->configuration_.level == configuration_.level && panel->frontSerial_ > frontSerial_);
    };
    for (Panel* panel : livePanels()) {
        if (panel != this && panel->isVisible() && above(panel)) {
            higher.push_back(panel);
        }
    }
    std::sort(higher.begin(), higher.end(),
        [](const Panel* a, const Panel* b) {
            return std::pair(a->configuration_.level, a->frontSerial_) < std::pair(b->configuration_.level, b->frontSerial_);
        });
    for (Panel* panel : higher) {
        panel->raise();
    }
}

void Panel::setHovered(bool hovered)
{
    if (hovered_ == hovered) {
        return;
    }
    hovered_ = hovered;
    onHoverChange(hovered);
}

} // namespace brindo
