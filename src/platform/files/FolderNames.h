#pragma once

// What the folder walks of every system share: their messages, and the natural order of a
// folder's names.

#include "platform/files/DirWalker.h"
#include <QCollator>
#include <QCollatorSortKey>

#include <QString>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace vv {

[[nodiscard]] QString cannotOpenFolder(const QString &root, const QString &reason);
// Not found; or, for a name that could not be read, said so as for a file of such a name.
[[nodiscard]] QString folderNotFound(const QString &root);
[[nodiscard]] QString notAFolder(const QString &root);
[[nodiscard]] QString emptyFolderName();

// The walk of walkFiles below a root that is not empty: one per system family.
[[nodiscard]] QStringList walkFolderTree(const QString &root, const NameFilter &accepts,
                                         qsizetype limit, WorkControl *control);

// Numbers by value, A-Z case-insensitive; a real collation even on a machine without a locale.
[[nodiscard]] QCollator naturalCollator();

// Sorts names (each with a text member) in natural order of their texts; tieBreak(a, b)
// orders two names that collate equal.
template <class Name, class TieBreak>
void sortNaturally(std::vector<Name> &names, const QCollator &collator, TieBreak tieBreak)
{
    // One collation key per name, compared many times: far cheaper than asking the collator
    // for every comparison of a big folder.
    std::vector<std::pair<QCollatorSortKey, std::size_t>> keyed;
    keyed.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        keyed.emplace_back(collator.sortKey(names[i].text), i);
    std::sort(keyed.begin(), keyed.end(), [&names, &tieBreak](const auto &a, const auto &b) {
        const int order = a.first.compare(b.first);
        if (order != 0)
            return order < 0;
        return tieBreak(names[a.second], names[b.second]);
    });
    std::vector<Name> sorted;
    sorted.reserve(names.size());
    for (const auto &entry : keyed)
        sorted.push_back(std::move(names[entry.second]));
    names = std::move(sorted);
}

} // namespace vv
