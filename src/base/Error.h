#pragma once

#include <QString>
#include <stdexcept>

namespace vv {

// An error raised while opening a source or showing an entry. Its message is meant for the user
// as it stands, names the file or folder concerned, and is shown by the shared error report.
class Error : public std::runtime_error {
public:
    explicit Error(const QString &message)
        : std::runtime_error(message.toStdString()), text(message)
    {
    }
    [[nodiscard]] const QString &message() const noexcept { return text; }

private:
    QString text;
};

} // namespace vv
