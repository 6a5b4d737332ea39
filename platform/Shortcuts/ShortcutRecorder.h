#pragma once

#include "platform/Observation/Observation.h"

#include <QKeySequenceEdit>
#include <QString>

namespace brindo {

class GlobalShortcuts;

// A field that records a name's shortcut: click it and press the keys. The
// service's grabs are paused while it has the focus, so pressing the current
// shortcut records it instead of firing it. Backspace or Delete alone
// removes the shortcut, Escape leaves it as it was, and a plain letter (that
// would fire while typing) or the keys of another name (one press would do
// both) are refused with a short note. It always shows the name's shortcut
// in use, also after a change made elsewhere (the other name letting go of
// keys this one has stored).
class ShortcutRecorder : public QKeySequenceEdit {
    Q_OBJECT
public:
    static const QString& needsModifierNote();
    // The note for keys the shortcut titled `title` has.
    static QString alreadyUsedNote(const QString& title);

    ShortcutRecorder(GlobalShortcuts& shortcuts, QString name, QWidget* parent = nullptr);
    ~ShortcutRecorder() override;

    const QString& name() const { return name_; }
    // What the field says about the last refused keys; empty when nothing was refused.
    const QString& note() const { return note_; }

signals:
    void noteChanged(const QString& note);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void showCurrent();
    void setNote(const QString& note);

    GlobalShortcuts& shortcuts_;
    QString name_;
    QString note_;
    Subscription changes_;
};

} // namespace brindo
