/*
 * Resolves the tour's two shortcut display texts: addText and doneText each call their source and
 * fall back to kMissing, and fill writes both into the card model.
 */
#include "app/Tour/TourShortcutTexts.h"

#include "app/Tour/TourCardModel.h"

#include <QKeySequence>

namespace brindo {

namespace {

QString textOrMissing(const std::function<std::optional<QString>()>& source)
{
    // An empty std::function is read as a source answering none, so clearing add or done still
    // yields kMissing rather than a call on nothing.
    const std::optional<QString> text = source ? source() : std::nullopt;
    return text && !text->isEmpty() ? *text : TourShortcutTexts::kMissing;
}

} // namespace

QString TourShortcutTexts::defaultAddText()
{
    return QKeySequence(Qt::CTRL | Qt::Key_T).toString(QKeySequence::NativeText);
}

QString TourShortcutTexts::defaultDoneText()
{
    return QKeySequence(Qt::CTRL | Qt::Key_F).toString(QKeySequence::NativeText);
}

QString TourShortcutTexts::addText() const
{
    return textOrMissing(add);
}

QString TourShortcutTexts::doneText() const
{
    return textOrMissing(done);
}

void TourShortcutTexts::fill(TourCardModel& model) const
{
    model.addKey.set(addText());
    model.doneKey.set(doneText());
}

} // namespace brindo
