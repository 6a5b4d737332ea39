#pragma once

#include <QString>
#include <QtGlobal>

struct xkb_context;
struct xkb_compose_table;
struct xkb_compose_state;

namespace brindo {

// Dead keys and Compose sequences, as the compose table of the user's locale
// has them, for keys that reach a window without the focus and so without
// the toolkit's input method: a title typed whole before its field showed.
class KeyComposer {
public:
    KeyComposer() = default;
    ~KeyComposer();
    KeyComposer(const KeyComposer&) = delete;
    KeyComposer& operator=(const KeyComposer&) = delete;

    enum class Step {
        // Not part of a sequence, or the key that cancelled one: it goes on.
        passes,
        // Taken into a sequence not yet whole.
        composing,
        // The sequence is whole: `text` stands for it.
        composed,
    };
    struct Result {
        Step step = Step::passes;
        QString text;
    };
    // A key press, by its keysym. Modifiers pass without touching a sequence.
    Result feed(quint32 keysym);
    // Forgets a sequence begun.
    void reset();

private:
    bool load();

    bool loaded_ = false;
    xkb_context* context_ = nullptr;
    xkb_compose_table* table_ = nullptr;
    xkb_compose_state* state_ = nullptr;
};

} // namespace brindo
