#pragma once

#include <QString>

#include <stdexcept>

namespace brindo {

// An update feed that answered but could not be read as a list of versions.
class UpdateFeedError : public std::runtime_error {
public:
    explicit UpdateFeedError(const QString& description)
        : std::runtime_error(description.toStdString())
        , description_(description)
    {
    }

    const QString& description() const { return description_; }

private:
    QString description_;
};

} // namespace brindo
