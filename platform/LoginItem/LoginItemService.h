#pragma once

#include <QString>

#include <optional>
#include <stdexcept>
#include <vector>

namespace brindo {

// Why registering or unregistering for login failed, in words for the log.
class LoginItemError : public std::runtime_error {
public:
    explicit LoginItemError(const QString& description)
        : std::runtime_error(description.toStdString())
        , description_(description)
    {
    }
    const QString& description() const { return description_; }

private:
    QString description_;
};

// Starting the program when the user logs in.
class LoginItemService {
public:
    enum class Status {
        notRegistered,
        enabled,
    };

    virtual ~LoginItemService() = default;
    // Both throw LoginItemError when the desktop's record cannot be changed.
    virtual void registerItem() = 0;
    virtual void unregisterItem() = 0;
    virtual Status status() const = 0;
};

// An XDG autostart entry, <config home>/autostart/<identifier>.desktop, that
// starts `program`. It is written whole or not at all, and removed to
// unregister. An entry that the desktop's own settings turned off (Hidden=true,
// or X-GNOME-Autostart-enabled=false) reads as not registered; registering
// writes it afresh.
class XdgAutostart final : public LoginItemService {
public:
    XdgAutostart(QString identifier, QString name, QString program);

    void registerItem() override;
    void unregisterItem() override;
    Status status() const override;

    // $XDG_CONFIG_HOME/autostart, or ~/.config/autostart without it (read at
    // each call, so tests can point it at a temporary folder).
    static QString autostartFolder();
    QString entryPath() const;
    // The entry's text.
    static QByteArray entry(const QString& name, const QString& program);
    // A program path as one argument of an Exec line (quoted when needed,
    // escaped as the line's string value).
    static QString execArgument(const QString& program);
    // Whether an entry's text says it is turned off.
    static bool isTurnedOff(const QByteArray& entry);

private:
    // An entry is a few lines; anything beyond this is not read.
    static constexpr qint64 kMaximumEntrySize = 64 * 1024;

    QString identifier_;
    QString name_;
    QString program_;
};

// Keeps the state in memory and fails when told to.
class FakeLoginItemService final : public LoginItemService {
public:
    void registerItem() override
    {
        calls.push_back(QStringLiteral("register"));
        if (failure) {
            throw LoginItemError(*failure);
        }
        current = Status::enabled;
    }
    void unregisterItem() override
    {
        calls.push_back(QStringLiteral("unregister"));
        if (failure) {
            throw LoginItemError(*failure);
        }
        current = Status::notRegistered;
    }
    Status status() const override { return current; }

    Status current = Status::notRegistered;
    std::optional<QString> failure;
    std::vector<QString> calls;
};

} // namespace brindo
