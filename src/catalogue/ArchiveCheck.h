#pragma once

// The check of an archive's entries after its first picture is shown. It touches no widget,
// but it carries the archive source's rules (which entries the list keeps, in which order, and
// which refusals are said), so it lives in the catalogue beside that source.

#include "base/WorkControl.h"
#include "platform/archive/ArchiveReader.h"
#include "platform/archive/ScratchLayout.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vv {

// Checks the entries of an opened archive from a given entry to the last, as the listing does
// (CRC, sizes, names; entries refused by their header are passed over), on worker threads while
// the window goes on: one reader each, split over the cores (fewer for an archive of very many
// entries, each reader holding its directory), taking the entries in archive order. It stops at the
// first damaged entry: every entry before that one is checked, none after it is needed. Stopping it
// (or destroying it) makes its readers stop between two reads and waits for them; a stopped check
// reports nothing.
class ArchiveCheck : public QObject {
    Q_OBJECT
public:
    // Checks entries from to count - 1 of the archive that source read, each worker through a
    // reader of its own (one worker alone for an archive read in order), with a folder of the
    // scratch tree for the folder parts that extracting would create.
    ArchiveCheck(std::shared_ptr<const ArchiveReader> source, qsizetype from, qsizetype count,
                 ScratchPlace scratch, QObject *parent = nullptr);
    ~ArchiveCheck() override;
    ArchiveCheck(const ArchiveCheck &) = delete;
    ArchiveCheck &operator=(const ArchiveCheck &) = delete;

    void start();
    void stop();
    // True once start() has set the readers going.
    [[nodiscard]] bool isStarted() const { return started; }
    // True until ended() is emitted or the check is stopped.
    [[nodiscard]] bool running() const { return !finished && !control.cancelled(); }
    // Once ended: the first damaged entry (-1 when none) and its error.
    [[nodiscard]] qsizetype damagedEntry() const { return damagedAt; }
    [[nodiscard]] std::exception_ptr damage() const { return damageError; }

Q_SIGNALS:
    // Every entry is checked, or the first damaged one is known. Emitted on the thread that
    // owns the check, never after stop().
    void ended();

private:
    void work();
    void noteDamage(qsizetype entry, std::exception_ptr error);
    void deliver();

    std::shared_ptr<const ArchiveReader> source;
    ScratchPlace scratch;
    qsizetype from;
    qsizetype count;
    WorkControl control;
    std::atomic<qsizetype> next{0};
    std::atomic<qsizetype> limit{0}; // the first entry not needed: the end, or a damaged entry
    std::atomic_int working{0};
    std::mutex damageMutex;
    qsizetype damagedAt = -1;
    std::exception_ptr damageError;
    std::vector<std::thread> readers;
    bool started = false;
    bool finished = false;
};

} // namespace vv
