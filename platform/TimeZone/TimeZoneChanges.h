#pragma once

#include <QObject>

namespace brindo {

// Tells when the system's time zone may have changed.
class TimeZoneChanges : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~TimeZoneChanges() override = default;

signals:
    // A burst of changes is reported once.
    void changed();
};

} // namespace brindo
