#include "platform/Text/TitleField.h"

#include <QLineEdit>

#include <limits>

namespace brindo {

void TitleField::takeWholeText(QLineEdit& field)
{
    // The most a QLineEdit holds.
    field.setMaxLength(std::numeric_limits<int>::max());
}

} // namespace brindo
