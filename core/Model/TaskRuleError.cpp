#include "core/Model/TaskRuleError.h"

namespace brindo {

const char* TaskRuleError::what() const noexcept
{
    switch (kind_) {
    case Kind::emptyTitle:
        return "emptyTitle";
    case Kind::taskNotFound:
        return "taskNotFound";
    }
    return "TaskRuleError";
}

} // namespace brindo
