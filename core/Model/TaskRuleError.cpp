/*
 * Gives each refusal kind a fixed message; any other kind value falls back to a general refusal.
 */
#include "core/Model/TaskRuleError.h"

namespace brindo {

const char* TaskRuleError::what() const noexcept
{
    switch (kind_) {
    case Kind::emptyTitle:
        return "the title is empty";
    case Kind::taskNotFound:
        return "the task no longer exists";
    }
    return "the change was refused";
}

} // namespace brindo
