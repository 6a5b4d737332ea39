/*
 * Builds a message such as: cannot decode "day": missing, and keeps the key on its own for key().
 */
#include "core/Model/DecodingError.h"

namespace brindo {

DecodingError::DecodingError(const QString& key, const QString& problem)
    : std::runtime_error(QStringLiteral("cannot decode \"%1\": %2").arg(key, problem).toStdString())
    , key_(key)
{
}

} // namespace brindo
