#pragma once

#include "app/Overlay/Views/Binding.h"
#include "app/Overlay/Views/ClickableView.h"
#include "app/Overlay/Model/Colorway.h"
#include "app/Overlay/Model/EditTarget.h"
#include "app/Overlay/Model/OverlayGeometry.h"
#include "app/Overlay/Model/PanelActions.h"
#include "app/Overlay/Rows/TaskRowView.h"
#include "app/Drawing/ViewContext.h"
#include "core/Model/DayState.h"

#include <QPointer>
#include <QSet>

#include <functional>
#include <optional>
#include <vector>

namespace brindo {

class AddTaskRow;
class LeftoverSection;
class NotchModel;
class ProgressRing;
class SwatchRow;
class ThinScrollView;

// What shows under the character while the overlay is expanded: the header
// ("today's to-dos", how many are done, the progress ring), today's task rows
// followed by the leftovers box, the add row, a warning line while the add row
// raised one, and the colour swatches.
//
// The rows sit in a plain list when the whole panel fits the height it is
// given, and in the thin scroll container when it does not; the overlay
// controller sizes the window from fittingSize(), which always measures the
// plain form, so the list scrolls only when the window's height cap cut it.
//
// The panel holds no copy of the list of its own: the root view rebuilds its
// fields on every update, and every change the user asks for leaves through
// the actions. A click on the panel's background (gaps, paddings, the header)
// ends editing.
class ExpandedPanelView : public ClickableView {
    Q_OBJECT

public:
    struct Fields {
        DayState state;
        std::optional<EditTarget> editing;
        // Rows briefly highlighted.
        QSet<qint64> flashingIDs;
        // The add row's warning, shown on a line under it.
        std::optional<QString> addWarning;
        bool leftoversOpen = false;
        // The leftovers were folded away today: no leftovers box.
        bool leftoversHidden = false;
        Colorway colorway = Colorway::black;
        // The character sits in the notch; only the swatches care.
        bool inNotch = true;
        PanelActions actions;

        // Closures cannot be compared: fields that differ only in their
        // actions are equal, and the panel always keeps the latest actions.
        bool operator==(const Fields& other) const;
    };

    // Where everything goes inside a panel of a given size.
    struct Layout {
        QRectF title;
        QRectF countLine;
        QRectF ring;
        // The rows area: the plain list, or the scroll container.
        QRectF list;
        bool scrolls = false;
        QRectF addRow;
        std::optional<QRectF> warning;
        QRectF swatches;
        // The plain form's whole height: what the panel asks for.
        double naturalHeight = 0;
    };

    static constexpr double kHorizontalPadding = 16;
    static constexpr double kTopPadding = 14;
    static constexpr double kBottomPadding = 6;
    static constexpr double kSpacing = 12;
    static constexpr double kHeaderLineSpacing = 4;
    static constexpr int kTitlePixelSize = 17;
    static constexpr int kWarningPixelSize = 11;
    // The warning sits this much closer to the add row than the spacing.
    static constexpr double kWarningPull = 6;
    // The list reaches this far past the content column on each side.
    static constexpr double kListOutset = 10;

    explicit ExpandedPanelView(const ViewContext& context, QWidget* parent = nullptr);
    ~ExpandedPanelView() override;

    void setFields(const Fields& fields);
    const Fields& fields() const { return fields_; }

    // The add shortcut's display text the add row shows; none when the user
    // cleared the shortcut. Ctrl+T until someone says otherwise.
    void setAddShortcutText(std::function<std::optional<QString>()> text);

    // The count line's font: the character's task font.
    static const QFont& font();
    static QFont titleFont();
    static QFont warningFont();
    // "today's to-dos"
    static QString titleText();
    // "2 of 3 done": leftovers count in neither number.
    static QString countLine(const DayState& state);

    // The fields every task row is built with, in order: the day's own tasks
    // (leftovers have their box). The shared drop bindings are left default.
    static std::vector<TaskRowView::Fields> rowFields(const Fields& fields);
    static bool showsLeftovers(const Fields& fields);
    static bool isEditingNewTask(const Fields& fields);
    // The plain list's height at `width`: rows 2 apart, then the leftovers box.
    static double listHeight(const Fields& fields, double width, const TextMeasurer& measurer);
    static Layout layout(const Fields& fields, const QSizeF& size, const TextMeasurer& measurer);
    // The panel's natural size at `width`: the plain form, every part at its
    // ideal height. The overlay controller sizes the expanded window from it.
    static QSizeF fittingSize(const Fields& fields, double width, const TextMeasurer& measurer);

    // Parts, for the controller's tests and the tour's demonstrations.
    bool showsScrollContainer() const { return scrolls_; }
    ThinScrollView* scrollView() const;
    std::vector<TaskRowView*> rowViews() const;
    LeftoverSection* leftoverSection() const;
    AddTaskRow* addRow() const { return addRow_; }
    SwatchRow* swatchRow() const { return swatches_; }
    ProgressRing* progressRing() const { return ring_; }
    // The drop gap and dragged task the rows share.
    const Binding<std::optional<int>>& dropIndex() const { return dropIndex_; }
    const Binding<std::optional<qint64>>& draggingID() const { return draggingID_; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The background: a click ends editing.
    void clicked(const QPointF& point) override;

private:
    class TaskList;

    // The layout in a given form (plain or scrolled), or the one that fits.
    static Layout layoutIn(
        const Fields& fields, const QSizeF& size, const TextMeasurer& measurer, std::optional<bool> scrolls);
    // Lays the parts out. A new size may switch between the plain and the
    // scrolled form at once; new fields switch only a turn later, once the
    // panel has been given the size that goes with them, so the rows are not
    // rebuilt (losing hover and drags) for a size that never shows.
    void relayout(bool mayChangeForm);
    void repaintOwnText(const Layout& at);

    // The text the panel draws itself, as last laid out.
    struct OwnText {
        QString countLine;
        QRectF countLineRect;
        std::optional<QString> warning;
        std::optional<QRectF> warningRect;
    };

    ViewContext context_;
    Fields fields_;
    Binding<std::optional<int>> dropIndex_;
    Binding<std::optional<qint64>> draggingID_;
    ProgressRing* ring_;
    AddTaskRow* addRow_;
    SwatchRow* swatches_;
    // The rows area: the list itself, or the scroll container holding it.
    QPointer<QWidget> container_;
    QPointer<TaskList> list_;
    bool scrolls_ = false;
    bool formCheckPending_ = false;
    // The rows have not been given the latest fields yet.
    bool rowsStale_ = true;
    QSize laidOutSize_;
    OwnText ownText_;
};

// The height the expanded frame asks of the list, as the panel measures it: the store's day, nothing
// edited or flashing, the model's add warning and leftovers state (hidden
// when folded on that day), black in the notch, inert actions. Reads the
// model without following it.
ListHeight expandedListHeight(const DayState& state, const NotchModel& model, const TextMeasurer& measurer);

} // namespace brindo
