#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace brindo {

// Why the X display `name` (as DISPLAY gives it) cannot be used, in words
// for the terminal ("no X server answers there, ..."); none when a
// connection to it opens. Asked before Qt starts: Qt ends a launch it cannot
// connect with an abort and advice to reinstall. Costs one connection, let go
// at once.
std::optional<QString> unreachableDisplayReason(const QByteArray& name);

} // namespace brindo
