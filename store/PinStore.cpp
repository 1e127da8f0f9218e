/*
 * Keeps the pins' records in a JSON index and names the files that lie beside it. Records leave
 * through encode(), which writes the JSON by hand into one buffer, and come back through decode(),
 * which uses the JSON library and accepts the whole index or none of it. load() then filters and
 * clamps what was decoded. An index that load() rejects stays in memory, and the next save() must
 * write those bytes aside before it replaces the file. That hand-over is the state load() and
 * save() share, guarded by a mutex.
 */
#include "store/PinStore.h"

#include "base/Image.h"
#include "base/Uuid.h"
#include "files/FileSystem.h"
#include "store/Logging.h"

#include <QDir>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <mutex>

using json = nlohmann::json;

QString kindRawValue(Kind kind) {
    return kind == Kind::image ? QStringLiteral("image") : QStringLiteral("note");
}

std::optional<Kind> kindFromRawValue(QStringView raw) {
    if (raw == u"image")
        return Kind::image;
    if (raw == u"note")
        return Kind::note;
    return std::nullopt;
}

namespace {

// Bytes of an index that load() rejected; kept aside before save() replaces that index. Loads
// run on the UI thread and saves on the writer's, so the bytes are only touched under the lock.
std::optional<QByteArray>& pendingRejected() {
    static std::optional<QByteArray> bytes;
    return bytes;
}

// Atomic so that lastLoadRejected() can read it without the lock. Only load() sets it; a later
// save() leaves it as it is.
std::atomic<bool> rejectedByLastLoad{false};

std::mutex& rejectedLock() {
    static std::mutex lock;
    return lock;
}

// Bytes that JSON strings carry as they are; everything else is escaped.
constexpr std::array<bool, 256> plainBytes = [] {
    // Entries below 0x20 stay false, so control characters are escaped along with the quote, the
    // backslash and the slash.
    std::array<bool, 256> table{};
    for (int c = 0x20; c < 256; ++c)
        table[static_cast<size_t>(c)] = c != '"' && c != '\\' && c != '/';
    return table;
}();

// One escaped ASCII character; `byte` is below 0x80.
char* appendEscaped(char* d, unsigned byte) {
    static constexpr char hex[] = "0123456789abcdef";
    *d++ = '\\';
    switch (byte) {
    case '"':
        *d++ = '"';
        break;
    case '\\':
        *d++ = '\\';
        break;
    case '/':
        *d++ = '/';
        break;
    case '\n':
        *d++ = 'n';
        break;
    case '\r':
        *d++ = 'r';
        break;
    case '\t':
        *d++ = 't';
        break;
    case '\b':
        *d++ = 'b';
        break;
    case '\f':
        *d++ = 'f';
        break;
    default:
        *d++ = 'u';
        *d++ = '0';
        *d++ = '0';
        *d++ = hex[byte >> 4];
        *d++ = hex[byte & 0xF];
    }
    return d;
}

// How many bytes appendEscaped() writes for `byte`.
qsizetype escapedSize(unsigned byte) {
    // These cases must stay in step with appendEscaped(), because appendString() sizes its buffer
    // from them.
    switch (byte) {
    case '"':
    case '\\':
    case '/':
    case '\n':
    case '\r':
    case '\t':
    case '\b':
    case '\f':
        return 2;
    default:
        return 6;
    }
}

// How many bytes appendString() writes for `text`, quotes included.
qsizetype encodedSize(const QString& text) {
    // Starts at 2 for the quotes. The branches mirror those of appendString(): the text é/ counts
    // 2 + 2 + 2 = 6 bytes, as the slash is escaped.
    qsizetype size = 2;
    const auto* s = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* const end = s + text.size();
    while (s < end) {
        const char16_t c = *s++;
        if (c < 0x80) {
            size += plainBytes[c] ? 1 : escapedSize(c);
        } else if (c < 0x800) {
            size += 2;
        } else if (QChar::isHighSurrogate(c) && s < end && QChar::isLowSurrogate(*s)) {
            ++s;
            size += 4;
        } else if (QChar::isSurrogate(c)) {
            // Reached only by a surrogate without its partner, since the branch above has already
            // taken whole pairs. Qt is asked for the size so that it matches what appendString()
            // copies.
            size += QString(QChar(c)).toUtf8().size();
        } else {
            size += 3;
        }
    }
    return size;
}

// Escapes and UTF-8-encodes in one pass over the UTF-16 text, with no intermediate copy.
void appendString(QByteArray& out, const QString& text) {
    // Exactly the room needed: a long note would otherwise ask for six bytes a character.
    const qsizetype start = out.size();
    // The writes through `d` below have no bounds checks, so encodedSize() must never count fewer
    // bytes than the loop produces. `d` is taken after the resize because resizing may move the
    // buffer.
    out.resize(start + encodedSize(text));
    char* d = out.data() + start;
    *d++ = '"';
    const auto* s = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* const end = s + text.size();
    while (s < end) {
        const char16_t c = *s++;
        if (c < 0x80) {
            if (plainBytes[c])
                *d++ = static_cast<char>(c);
            else
                d = appendEscaped(d, c);
        } else if (c < 0x800) {
            *d++ = static_cast<char>(0xC0 | (c >> 6));
            *d++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (QChar::isHighSurrogate(c) && s < end && QChar::isLowSurrogate(*s)) {
            // Consumes the second half of the pair too. D83D DE00 combines to U+1F600 and is
            // written as F0 9F 98 80.
            const char32_t u = QChar::surrogateToUcs4(c, *s++);
            *d++ = static_cast<char>(0xF0 | (u >> 18));
            *d++ = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
            *d++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            *d++ = static_cast<char>(0x80 | (u & 0x3F));
        } else if (QChar::isSurrogate(c)) {
            // A lone surrogate is written the way Qt's own UTF-8 encoder writes it.
            const QByteArray replaced = QString(QChar(c)).toUtf8();
            d = std::copy(replaced.cbegin(), replaced.cend(), d);
        } else {
            *d++ = static_cast<char>(0xE0 | (c >> 12));
            *d++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *d++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    *d++ = '"';
    out.truncate(d - out.constData());
}

// Fails on NaN and infinity, which JSON cannot express. to_chars() ignores the locale and writes
// the shortest text that reads back as the same double, so 0.1 stays 0.1 and 100.0 becomes 100.
// That takes at most 24 characters, so the buffer suffices.
bool appendNumber(QByteArray& out, double value) {
    if (!std::isfinite(value))
        return false;
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr - buffer);
    return true;
}

// On failure `out` keeps the half-written pair, so the caller has to discard the buffer, as
// encode() does.
bool appendPair(QByteArray& out, double first, double second) {
    out += '[';
    if (!appendNumber(out, first))
        return false;
    out += ',';
    if (!appendNumber(out, second))
        return false;
    out += ']';
    return true;
}

// Integers are accepted as well and converted. This is needed for our own output, where an alpha
// of 1.0 is written as 1.
std::optional<double> number(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number())
        return std::nullopt;
    return found->get<double>();
}

std::optional<std::pair<double, double>> numberPair(const json& value) {
    if (!value.is_array() || value.size() != 2 || !value[0].is_number() || !value[1].is_number())
        return std::nullopt;
    return std::pair(value[0].get<double>(), value[1].get<double>());
}

// Expects the frame as [[x, y], [width, height]]. A missing or mistyped field fails the whole
// record; ranges and the form of the id are not checked here but in load().
std::optional<PinRecord> decodeRecord(const json& object) {
    if (!object.is_object())
        return std::nullopt;
    const auto id = object.find("id");
    const auto kind = object.find("kind");
    const auto frame = object.find("frame");
    const std::optional<double> alpha = number(object, "alpha");
    if (id == object.end() || !id->is_string() || kind == object.end() || !kind->is_string() ||
        frame == object.end() || !frame->is_array() || frame->size() != 2 || !alpha)
        return std::nullopt;
    const std::optional<Kind> parsedKind =
        kindFromRawValue(QString::fromStdString(kind->get_ref<const std::string&>()));
    const auto origin = numberPair((*frame)[0]);
    const auto size = numberPair((*frame)[1]);
    if (!parsedKind || !origin || !size)
        return std::nullopt;
    PinRecord record;
    record.id = QString::fromStdString(id->get_ref<const std::string&>());
    record.kind = *parsedKind;
    record.frame = QRectF(origin->first, origin->second, size->first, size->second);
    record.alpha = *alpha;
    // A null text counts as absent, while an empty string is kept as a text of its own.
    if (const auto text = object.find("text"); text != object.end() && !text->is_null()) {
        if (!text->is_string())
            return std::nullopt;
        record.text = QString::fromStdString(text->get_ref<const std::string&>());
    }
    return record;
}

// The finite check comes first because std::clamp() would let NaN through. Infinity also gives the
// fallback, not the nearer bound.
double clamp(double value, double low, double high, double fallback) {
    return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
}

} // namespace

namespace PinStore {

QString folder() {
    // Runs once, on the first call from whichever thread comes first. Later calls return the
    // stored path and do not create the folder again.
    static const QString location = [] {
        const QString path = FileSystem::dataDirectory() + QStringLiteral("/Tavrin");
        // A folder that cannot be made shows as failed saves, which are reported.
        if (const std::optional<QString> error = FileSystem::createDirectory(path, 0700))
            qCDebug(lcStore, "cannot make the folder %s: %s", qUtf8Printable(path),
                    qUtf8Printable(*error));
        return path;
    }();
    return location;
}

QString indexPath() {
    return folder() + QStringLiteral("/pins.json");
}

QString imagePath(const QString& id) {
    return folder() + u'/' + id + QStringLiteral(".png");
}

QString originalPath(const QString& id) {
    return folder() + u'/' + id + QStringLiteral(".original.png");
}

// Returns ids, not file names, and deletes nothing. A name counts only when the part before the
// suffix is a valid id, so unrelated files with the same ending are ignored.
std::vector<QString> strayOriginals(const std::vector<QString>& fileNames,
                                    const std::vector<QString>& ids) {
    const QString suffix = QStringLiteral(".original.png");
    std::vector<QString> stray;
    for (const QString& name : fileNames) {
        if (!name.endsWith(suffix))
            continue;
        const QString id = name.chopped(suffix.size());
        if (isValidID(id) && std::find(ids.begin(), ids.end(), id) == ids.end())
            stray.push_back(id);
    }
    return stray;
}

QString rejectedIndexPath() {
    return indexPath() + QStringLiteral(".rejected");
}

bool isValidID(const QString& id) {
    return Uuid::isValidText(id);
}

bool isLeftoverName(const QString& name) {
    // mkostemp's six characters replace the X's of the pattern FileSystem::writeAtomically uses.
    constexpr qsizetype suffix = 7;
    // The length check comes first: it keeps the index in range and leaves at least one character
    // for the target.
    if (name.size() <= 1 + suffix || !name.startsWith(u'.') || name[name.size() - suffix] != u'.')
        return false;
    for (const QChar c : QStringView(name).last(suffix - 1)) {
        if (!(c.isDigit() || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))
            return false;
    }
    // Strips the leading dot and the suffix. For .pins.json.Ab12Cd, 17 characters long, this takes
    // 9 characters from position 1: pins.json.
    const QStringView target = QStringView(name).sliced(1, name.size() - 1 - suffix);
    if (target == u"pins.json" || target == u"pins.json.rejected")
        return true;
    return target.endsWith(u".png") && isValidID(target.chopped(4).toString());
}

// Files modified at or after `since` are kept, which spares a temporary file written to after that
// moment. The result counts only files really removed; a failed removal is logged and the rest
// still get their turn.
int removeLeftovers(const QDateTime& since) {
    const QString location = folder();
    int removed = 0;
    // The names sought begin with a dot, so without QDir::Hidden none would be listed.
    for (const QString& name :
         QDir(location).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!isLeftoverName(name))
            continue;
        const QString path = location + u'/' + name;
        const QFileInfo info(path);
        // Only regular files of our own naming; a link is never followed.
        if (info.isSymLink() || !info.isFile() || info.lastModified() >= since)
            continue;
        if (const std::optional<QString> error = FileSystem::removeItem(path)) {
            qCWarning(lcStore, "cannot remove the leftover %s: %s", qUtf8Printable(path),
                      qUtf8Printable(*error));
            continue;
        }
        ++removed;
    }
    return removed;
}

// Judges each representation by itself, not their sum. Exactly maxPixels is still accepted, and an
// image without representations is not too large.
bool isTooLarge(const Image& image) {
    qint64 largest = 0;
    for (const Image::Representation& rep : image.representations()) {
        qint64 pixels = 0;
        // A product beyond 64 bits is beyond any limit.
        if (__builtin_mul_overflow(rep.pixelsWide, rep.pixelsHigh, &pixels))
            return true;
        largest = std::max(largest, pixels);
    }
    return largest > maxPixels;
}

// Brings the geometry and the alpha into range and leaves id, kind and text alone. A frame with x
// NaN, y 30000, width -300 and height 10 becomes 100, 20000, 300 and 60: the sign of a size is
// dropped before clamping.
PinRecord sanitized(const PinRecord& record) {
    PinRecord result = record;
    const QRectF& f = record.frame;
    result.frame = QRectF(clamp(f.x(), -20000, 20000, 100), clamp(f.y(), -20000, 20000, 100),
                          clamp(std::fabs(f.width()), 80, 6000, 280),
                          clamp(std::fabs(f.height()), 60, 6000, 220));
    result.alpha = clamp(record.alpha, 0.15, 1.0, 1.0);
    return result;
}

// Gives nothing at all if any record holds a number that is not finite, so a partial index never
// reaches save().
std::optional<QByteArray> encode(const std::vector<PinRecord>& records) {
    QByteArray out;
    qsizetype expected = 2;
    for (const PinRecord& record : records)
        expected += 160 + (record.text ? encodedSize(*record.text) : 0);
    out.reserve(expected);
    out += '[';
    bool first = true;
    for (const PinRecord& record : records) {
        if (!first)
            out += ',';
        first = false;
        out += "{\"id\":";
        appendString(out, record.id);
        out += ",\"kind\":";
        appendString(out, kindRawValue(record.kind));
        out += ",\"frame\":[";
        const QRectF& f = record.frame;
        if (!appendPair(out, f.x(), f.y()))
            return std::nullopt;
        out += ',';
        if (!appendPair(out, f.width(), f.height()))
            return std::nullopt;
        out += "],\"alpha\":";
        if (!appendNumber(out, record.alpha))
            return std::nullopt;
        // The key is left out when there is no text, which decodeRecord() reads back as absent.
        if (record.text) {
            out += ",\"text\":";
            appendString(out, *record.text);
        }
        out += '}';
    }
    out += ']';
    return out;
}

std::optional<std::vector<PinRecord>> decode(const QByteArray& bytes) {
    // The last argument turns exceptions off, so malformed input comes back as a discarded value.
    const json document = json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
    if (document.is_discarded() || !document.is_array())
        return std::nullopt;
    std::vector<PinRecord> records;
    records.reserve(document.size());
    for (const json& object : document) {
        std::optional<PinRecord> record = decodeRecord(object);
        // One bad record rejects the whole index. Skipping it would let the next save() erase that
        // pin without a copy being kept. An empty array is valid and gives an empty list.
        if (!record)
            return std::nullopt;
        records.push_back(std::move(*record));
    }
    return records;
}

// Returns an empty list for an absent index, a rejected one and one without pins alike;
// lastLoadRejected() tells the second case from the others.
std::vector<PinRecord> load() {
    // A folder, FIFO or device in the index's place reads as no index at all.
    const std::optional<QByteArray> bytes = FileSystem::readAll(indexPath());
    std::optional<std::vector<PinRecord>> decoded;
    if (bytes)
        decoded = decode(*bytes);
    {
        const std::lock_guard guard(rejectedLock());
        // Forgets the bytes of an earlier load, so save() sets aside only what the latest load
        // rejected.
        pendingRejected().reset();
        if (bytes && !decoded)
            pendingRejected() = *bytes;
    }
    rejectedByLastLoad = bytes && !decoded;
    if (bytes && !decoded)
        qCWarning(lcStore, "cannot read the index %s; it is kept as %s before a new one is written",
                  qUtf8Printable(indexPath()), qUtf8Printable(rejectedIndexPath()));
    if (!decoded)
        return {};
    std::vector<PinRecord> result;
    for (const PinRecord& record : *decoded) {
        // A record with an invalid id is dropped without rejecting the index, since ids become
        // file names.
        if (isValidID(record.id))
            result.push_back(sanitized(record));
    }
    return result;
}

bool lastLoadRejected() {
    return rejectedByLastLoad;
}

// Returns the error, or nothing on success. Encoding comes first, so records that cannot be
// encoded leave both files on disk untouched.
std::optional<QString> save(const std::vector<PinRecord>& records) {
    const std::optional<QByteArray> bytes = encode(records);
    if (!bytes)
        return QStringLiteral("the index could not be encoded");
    {
        // Held while the copy is written, so a load() that runs meanwhile waits here and cannot
        // change the bytes under the write.
        const std::lock_guard guard(rejectedLock());
        if (pendingRejected()) {
            // Without a safe copy of the unreadable index, it must not be overwritten.
            if (std::optional<QString> error =
                    FileSystem::writeAtomically(rejectedIndexPath(), *pendingRejected()))
                return error;
            // Cleared only after the copy has succeeded; after a failure the bytes stay, and the
            // next save() tries again.
            pendingRejected().reset();
        }
    }
    return FileSystem::writeAtomically(indexPath(), *bytes);
}

} // namespace PinStore
