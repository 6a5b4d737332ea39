/*
 * A key-sequence field that records one name's global shortcut by handling each press itself. A
 * modifier alone or a key with no code is waited through, keys too plain or already held are
 * refused with a note, and accepted keys go straight to the service. Focus pauses the service's
 * grabs, and a subscription redraws the field on every change.
 */
#include "platform/Shortcuts/ShortcutRecorder.h"

#include "platform/Shortcuts/GlobalShortcuts.h"

#include <QKeyEvent>

namespace brindo {

ShortcutRecorder::ShortcutRecorder(GlobalShortcuts& shortcuts, QString name, QWidget* parent)
    : QKeySequenceEdit(parent)
    , shortcuts_(shortcuts)
    , name_(std::move(name))
{
    setAccessibleName(QStringLiteral("shortcut"));
    showCurrent();
    // Redrawn after every change the service reports, including those this field makes itself.
    changes_ = shortcuts_.subscribe([this] { showCurrent(); });
}

ShortcutRecorder::~ShortcutRecorder()
{
    // Taking the focus paused the service; a field destroyed while it has the focus resumes it
    // here so that the grabs come back.
    if (hasFocus()) {
        shortcuts_.setPaused(false);
    }
}

const QString& ShortcutRecorder::needsModifierNote()
{
    static const QString note = QStringLiteral("add ctrl, alt or super so it doesn't fire while you type");
    return note;
}

QString ShortcutRecorder::alreadyUsedNote(const QString& title)
{
    return QStringLiteral("already used for ") + title;
}

void ShortcutRecorder::keyPressEvent(QKeyEvent* event)
{
    const auto key = static_cast<Qt::Key>(event->key());
    // Keypad is dropped so that Escape, Backspace or Delete on the keypad count as the plain keys
    // below.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier);
    if (modifiers == Qt::NoModifier && key == Qt::Key_Escape) {
        setNote(QString());
        clearFocus();
        return;
    }
    if (modifiers == Qt::NoModifier && (key == Qt::Key_Backspace || key == Qt::Key_Delete)) {
        setNote(QString());
        // Stores the removal, so the default does not come back; clearing the focus ends recording
        // and resumes the grabs.
        shortcuts_.setShortcut(name_, std::nullopt);
        showCurrent();
        clearFocus();
        return;
    }
    const std::optional<Shortcut> recorded = Shortcut::fromCombination(QKeyCombination(modifiers, key));
    if (!recorded) {
        // A modifier on its own, or a key we cannot grab: keep listening.
        event->accept();
        return;
    }
    // Checked before the holder, so a plain letter always gets the modifier note.
    if (recorded->isTooPlain()) {
        setNote(needsModifierNote());
        event->accept();
        return;
    }
    // The search skips this name, so recording its own current keys again is accepted.
    if (const std::optional<QString> other = shortcuts_.holder(*recorded, name_)) {
        setNote(alreadyUsedNote(shortcuts_.title(*other)));
        event->accept();
        return;
    }
    setNote(QString());
    shortcuts_.setShortcut(name_, recorded);
    showCurrent();
    clearFocus();
}

void ShortcutRecorder::keyReleaseEvent(QKeyEvent* event)
{
    // The base field would finish its own recording here: ours is done.
    event->accept();
}

void ShortcutRecorder::focusInEvent(QFocusEvent* event)
{
    QKeySequenceEdit::focusInEvent(event);
    shortcuts_.setPaused(true);
}

void ShortcutRecorder::focusOutEvent(QFocusEvent* event)
{
    shortcuts_.setPaused(false);
    showCurrent();
    QKeySequenceEdit::focusOutEvent(event);
}

void ShortcutRecorder::showCurrent()
{
    const std::optional<Shortcut> current = shortcuts_.shortcut(name_);
    setKeySequence(current ? QKeySequence(current->combination()) : QKeySequence());
}

void ShortcutRecorder::setNote(const QString& note)
{
    // The same note again emits no signal, so refusing the same keys twice does not announce it
    // twice.
    if (note_ == note) {
        return;
    }
    note_ = note;
    // Shown where the pointer is, as the field has no room for a line.
    setToolTip(note);
    emit noteChanged(note);
}

} // namespace brindo
