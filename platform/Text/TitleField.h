#pragma once

class QLineEdit;

namespace brindo {

// The one-line fields a title is typed or pasted into: the add panel, the
// list's add row and a row's rename.
class TitleField {
public:
    // Lets the field hold a title of any length. QLineEdit's default limit of
    // 32,767 characters cuts a longer paste without a word, and with it the
    // length or time typed at its end; the parser and the rows take any
    // length in one pass.
    static void takeWholeText(QLineEdit& field);
};

} // namespace brindo
