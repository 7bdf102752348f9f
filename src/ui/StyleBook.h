#pragma once

#include <QString>

namespace vv {

// The look of the main window and of the About window: one style sheet for both.
[[nodiscard]] QString styleBook();

} // namespace vv
