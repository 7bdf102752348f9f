#pragma once

#include <QListWidget>

namespace vv {

// A bulk update of a list box: no relayout and no change notification until it ends, and it
// ends on every path, also when the work inside it throws.
class ListUpdate {
public:
    explicit ListUpdate(QListWidget *list)
        : box(list), updatesWereEnabled(list->updatesEnabled()),
          signalsWereBlocked(list->blockSignals(true))
    {
        box->setUpdatesEnabled(false);
    }
    ~ListUpdate()
    {
        box->setUpdatesEnabled(updatesWereEnabled);
        box->blockSignals(signalsWereBlocked);
    }
    ListUpdate(const ListUpdate &) = delete;
    ListUpdate &operator=(const ListUpdate &) = delete;

private:
    QListWidget *box;
    bool updatesWereEnabled;
    bool signalsWereBlocked;
};

} // namespace vv
