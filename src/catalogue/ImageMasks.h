#pragma once

#include "base/NameRules.h"
#include "base/PictureNames.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

namespace vv {

// "*.jpg;*.jpeg;...": one "*"-mask per extension, in table order, separated by ";".
[[nodiscard]] QString buildGazoMask();
// The masks of a ";"-separated mask string, in order; empty parts dropped.
[[nodiscard]] QStringList splitMasks(const QString &maskString);

// Wildcard matching of a whole name: "*" is any run of characters, the letters A-Z match their
// lower-case forms, every other character must be equal.
[[nodiscard]] bool wildcardMatch(QStringView mask, QStringView name);
// True when name matches at least one of masks.
[[nodiscard]] bool matchesAnyMask(const QStringList &masks, QStringView name);

// A test of a file name by masks (see matchesAnyMask), as the folder walk takes it.
[[nodiscard]] std::function<bool(QStringView)> maskFilter(QStringList masks);

} // namespace vv
