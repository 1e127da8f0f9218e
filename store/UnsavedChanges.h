#pragma once

#include "store/PinRecord.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

// The changes Tavrin could not write into its store when it had to end (a full disk when the
// session ended): kept in another folder, where the next start finds them and puts them back.
namespace UnsavedChanges {

// Where they go, the first that takes them: the cache folder, else the runtime folder, which
// lives in memory and so has room when the disk has none.
QStringList folders();

// Keeps the newest records (when the index on disk is not theirs) and the pictures not on disk;
// answers the folder that holds them, or nothing when none would.
[[nodiscard]] std::optional<QString> keep(const std::optional<std::vector<PinRecord>>& records,
                                          const std::map<QString, QByteArray>& pictures);

struct Restored {
    enum class Result {
        applied,   // the changes are in the store now and the kept copy is gone
        overtaken, // the store's index was written after them: they were dropped
        kept,      // they could not be put back and stay where they are
    };
    Result result = Result::applied;
    QString folder;
    // Why they could not be put back.
    QString error;
};

// Puts kept changes back into the store; nothing when none were kept.
std::optional<Restored> restore();

} // namespace UnsavedChanges
