#pragma once

#include <QString>

#include <stdexcept>

namespace brindo {

// A keyed record could not be read back into a value: a required key is
// missing, or a value has the wrong type or an unknown raw text.
class DecodingError : public std::runtime_error {
public:
    DecodingError(const QString& key, const QString& problem);

    const QString& key() const { return key_; }

private:
    QString key_;
};

} // namespace brindo
