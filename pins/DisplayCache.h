#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

// Copies of image pins as they were last shown, kept in $XDG_CACHE_HOME/Tavrin so a launch can
// paint them without decoding and scaling their PNGs. A cache, never the store: deleting it loses
// nothing. An entry is raw pixels behind a header naming the PNG it was made from (its pin, size,
// modification time, inode, device and a hash of its bytes) and the size shown, with a hash over
// header and pixels; one that does
// not match in every field, or that is short, long or of another version, is never painted.
class DisplayCache final {
public:
    // What an entry must have been made from to be painted.
    struct Key {
        QString id;
        qint64 sourceSize = 0;
        qint64 sourceModified = 0; // nanoseconds since the epoch
        quint64 sourceInode = 0;
        quint64 sourceDevice = 0;
        quint64 sourceHash = 0; // of the file's bytes: a file rewritten within a clock tick differs
        QSize shown;
        friend bool operator==(const Key&, const Key&) = default;
    };

    // Beyond this many bytes the entries used longest ago go.
    static constexpr qint64 defaultLimit = qint64(512) * 1024 * 1024;

    // The key of the pin `id` whose PNG is at `source`, shown at `shown` device pixels; nothing
    // when the identifier is not a pin's or the file is not a regular one. Reads the file.
    [[nodiscard]] static std::optional<Key> keyOf(const QString& id, const QString& source,
                                                  QSize shown);
    static QString folder();
    static QString pathOf(const QString& id);

    // The copy kept under `key`, when the entry matches it in full.
    [[nodiscard]] static std::optional<QImage> read(const Key& key);
    // Keeps `shown` under `key` (a temporary file renamed over the entry), then drops the
    // entries used longest ago until all fit in `limit`; an error text when it could not.
    [[nodiscard]] static std::optional<QString> write(const Key& key, const QImage& shown,
                                                      qint64 limit = defaultLimit);
    // Whether `shown` is a copy an entry can hold.
    static bool canKeep(const QImage& shown);
    // Drops the pin's entry, if any.
    static void remove(const QString& id);
};
