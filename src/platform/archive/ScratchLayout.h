#pragma once

#include <QString>
#include <QStringList>

namespace vv {

// A folder of the scratch tree. base is the folder that holds the scratch folder: the user's
// own, taken as it is. parts lead from base down to the folder, the scratch folder's own name
// first; each of them is reached without following a link, so nothing planted in the scratch
// tree can send a copy, or its removal, anywhere else.
struct ScratchPlace {
    QString base;
    QStringList parts;

    [[nodiscard]] QString path() const;
    // The folder named part inside this one.
    [[nodiscard]] ScratchPlace below(const QString &part) const;
    bool operator==(const ScratchPlace &) const = default;
};

// The scratch folder's name inside the folder that holds it.
inline constexpr char16_t kScratchFolderName[] = u"temp";

// Who extracts: the window (the picture shown and the listing), the background check of the
// listed archive (folders only), the thumbnail strip and each decode-ahead worker.
enum class CopyUse { Window, Check, Strip, Ahead };

// The folder where copies of one use go, inside the scratch folder below base: "view", "check",
// "thumbs" and "ahead/<lane>". An entry's copy lies below that folder by its entry name, so two
// uses never meet, whatever the entry names: every name stays inside its own use's folder.
[[nodiscard]] ScratchPlace copyFolder(const QString &base, CopyUse use, int lane = 0);

// The path of the copy of entry (its folder parts made below folder).
[[nodiscard]] QString copyPathOf(const ScratchPlace &folder, const QString &entry);

} // namespace vv
