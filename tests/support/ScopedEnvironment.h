#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

namespace brindo::test {

// Sets (or unsets) one environment variable for the life of a test and puts
// back what was there before.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const QByteArray& value)
        : name_(name)
        , saved_(qgetenv(name))
        , wasSet_(qEnvironmentVariableIsSet(name))
    {
        qputenv(name_, value);
    }
    // Unsets the variable for the life of a test.
    ScopedEnvironment(const char* name, std::nullopt_t)
        : name_(name)
        , saved_(qgetenv(name))
        , wasSet_(qEnvironmentVariableIsSet(name))
    {
        qunsetenv(name_);
    }
    ~ScopedEnvironment()
    {
        if (wasSet_) {
            qputenv(name_, saved_);
        } else {
            qunsetenv(name_);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    QByteArray saved_;
    bool wasSet_;
};

} // namespace brindo::test
