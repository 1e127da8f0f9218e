#pragma once

#include "base/Image.h"
#include "store/PinRecord.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// Where pins live on disk and how the index `pins.json` is read and written. Keeps no list of
// its own: every save rewrites the whole index.
namespace PinStore {

inline constexpr qint64 maxPixels = Image::maxPixels;

// The storage folder, created (mode 0700) on first use.
QString folder();
QString indexPath();
QString imagePath(const QString& id);
// The picture of a marked pin as it was before its marks.
QString originalPath(const QString& id);
// The ids of the pictures before marks in the folder's `fileNames` that none of `ids` names.
std::vector<QString> strayOriginals(const std::vector<QString>& fileNames,
                                    const std::vector<QString>& ids);
// Where the bytes of an index that could not be read are kept before it is replaced.
QString rejectedIndexPath();

bool isValidID(const QString& id);
// Whether `name` is a temporary file the store makes while replacing one of its own files (the
// index, its rejected copy, a picture): a dot, the file's name, a dot and six letters or digits.
bool isLeftoverName(const QString& name);
// Removes the store's temporary files last changed before `since`, which a Tavrin ended while
// writing left behind; nothing else is touched. Answers how many were removed.
int removeLeftovers(const QDateTime& since);
bool isTooLarge(const Image& image);
PinRecord sanitized(const PinRecord& record);

// The stored pins, validated and brought into range; empty on any failure.
std::vector<PinRecord> load();
// The last load() found an index it could not read: its bytes go to rejectedIndexPath() before
// the next save() replaces it.
bool lastLoadRejected();
// Replaces the index with exactly these records. Nothing on success, otherwise the system's error
// text; a failure leaves the old index in place. May run on another thread than load().
[[nodiscard]] std::optional<QString> save(const std::vector<PinRecord>& records);

// The index format on its own: compact JSON, every '/' escaped, "text" only when present.
[[nodiscard]] std::optional<QByteArray> encode(const std::vector<PinRecord>& records);
// All or nothing: one malformed record rejects the whole document.
[[nodiscard]] std::optional<std::vector<PinRecord>> decode(const QByteArray& bytes);

} // namespace PinStore
