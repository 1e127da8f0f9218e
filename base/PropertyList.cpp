/*
 * Turns the bytes of a property list into a flat dictionary of strings, or into nothing when they
 * cannot be read as one. readDictionary() chooses the route from how the bytes begin: binary and
 * XML lists are checked for NULs, parsed by libplist and copied out by fromPlistNode(), while
 * anything else is decoded to a QString and read by TextFormParser. The NUL check has to come
 * before the libplist parse. The two readers of raw bytes differ only in the OtherValues they
 * pass, which matters for libplist trees alone. No state outlives a call.
 */
#include "base/PropertyList.h"

#include <QStringDecoder>

#include <plist/plist.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace {

// plist_free() releases a node with everything below it, so a PlistPtr should hold a root, not a
// value borrowed from a tree.
struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// What a value that is not a string does to the list: Refuse gives up the whole dictionary, Skip
// leaves out that entry and keeps the rest.
enum class OtherValues { Refuse, Skip };

// Copies the top level of a dictionary into Qt strings, so the result stays valid once the caller
// frees the tree. A root of another type, such as an array, gives nothing.
std::optional<PropertyList::StringDictionary> fromPlistNode(plist_t root, OtherValues others) {
    if (plist_get_node_type(root) != PLIST_DICT)
        return std::nullopt;
    PropertyList::StringDictionary result;
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(root, &iter);
    bool ok = true;
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        // The key is allocated for the caller and freed on each pass; the value still belongs to
        // the tree and must not be freed. A null key marks the end.
        plist_dict_next_item(root, iter, &key, &value);
        if (!key)
            break;
        if (!value || plist_get_node_type(value) != PLIST_STRING) {
            // Refusing only sets a flag here, so that the key and the iterator are still freed on
            // the way out.
            ok = others == OtherValues::Skip;
        } else {
            char* text = nullptr;
            plist_get_string_val(value, &text);
            result.insert(QString::fromUtf8(key), QString::fromUtf8(text ? text : ""));
            std::free(text);
        }
        std::free(key);
        if (!ok)
            break;
    }
    std::free(iter);
    if (!ok)
        return std::nullopt;
    return result;
}

// An unsigned big-endian field as libplist reads it: past eight bytes only the last eight count.
quint64 bigEndian(const uchar* bytes, std::size_t width) {
    if (width > 8) {
        bytes += width - 8;
        width = 8;
    }
    quint64 value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value = value << 8 | bytes[i];
    return value;
}

// Whether any UTF-16 string object in a binary list holds U+0000. Every object the offset table
// names is checked, reachable or not, bounded only by the buffer: which malformed lists libplist
// rejects is not relied on.
bool hasUtf16Nul(const QByteArray& bytes) {
    constexpr std::size_t trailerSize = 32;
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const auto size = static_cast<std::size_t>(bytes.size());
    if (size < trailerSize + 2)
        return false;
    // The last 32 bytes describe the list: byte 6 is the width of an offset table entry, bytes 8
    // to 15 the object count, and bytes 24 to 31 where the table starts.
    const uchar* trailer = data + size - trailerSize;
    const std::size_t offsetSize = trailer[6];
    const quint64 tableStart = bigEndian(trailer + 24, 8);
    if (offsetSize == 0 || tableStart >= size)
        return false;
    // The declared count is capped by the entries that fit between the table's start and the
    // buffer's end, so the reads below stay in range: 40 bytes left with 2-byte offsets allow at
    // most 20.
    const quint64 objectCount =
        std::min<quint64>(bigEndian(trailer + 8, 8), (size - tableStart) / offsetSize);
    // Objects may overlap; the first zero unit at or after each position, in that position's
    // alignment, keeps the whole check linear.
    std::vector<std::size_t> nextNul(size + 1, size);
    // Filled from the back, with `size` meaning none. For the bytes 41 00 00 42, position 1 finds
    // a zero unit at 1, but position 0 finds none, because its units are 41 00 and 00 42.
    for (std::size_t at = size - 1; at-- > 0;)
        nextNul[at] = data[at] == 0 && data[at + 1] == 0 ? at : nextNul[at + 2];
    for (quint64 i = 0; i < objectCount; ++i) {
        const quint64 object = bigEndian(data + tableStart + i * offsetSize, offsetSize);
        // A high nibble of 6 marks a UTF-16 string, and the low nibble is its length in units, up
        // to 14.
        if (object >= size || (data[object] & 0xF0) != 0x60)
            continue;
        std::size_t start = static_cast<std::size_t>(object) + 1;
        quint64 units = data[object] & 0x0F;
        // A low nibble of 15 says that an integer object with the real length follows: 6F 11 01 00
        // has a 2-byte length of 256, and the text starts 4 bytes after the marker.
        if (units == 0x0F) {
            if (start >= size || (data[start] & 0xF0) != 0x10)
                continue;
            const std::size_t width = std::size_t{1} << (data[start] & 0x0F);
            if (width >= size - start)
                continue;
            units = bigEndian(data + start + 1, width);
            start += 1 + width;
        }
        // A length running past the buffer is cut to the whole units that are there, which also
        // keeps the doubling below from overflowing.
        const quint64 inRange = std::min<quint64>(units, (size - start) / 2);
        if (inRange > 0 && nextNul[start] < start + 2 * inRange)
            return true;
    }
    return false;
}

// Decodes the text form's bytes: UTF-16 with a byte order mark, else UTF-8.
std::optional<QString> decodeText(const QByteArray& bytes) {
    auto encoding = QStringConverter::encodingForData(bytes);
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8));
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    // A byte order mark that is still in the text would otherwise be taken for the start of the
    // first token and fail the parse.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

bool startsLikeXml(const QByteArray& bytes) {
    qsizetype i = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (i < bytes.size() &&
           (bytes[i] == ' ' || bytes[i] == '\n' || bytes[i] == '\r' || bytes[i] == '\t'))
        ++i;
    return bytes.mid(i, 5) == "<?xml" || bytes.mid(i, 6) == "<plist" ||
           bytes.mid(i, 9) == "<!DOCTYPE";
}

// Recursive-descent reader for `key = value;` entries, with or without braces around them. It
// keeps a reference to the text, which must outlive it.
class TextFormParser final {
public:
    explicit TextFormParser(const QString& text) : m_text(text) {}

    // Each entry needs its closing semicolon, even the last. Empty text and `{}` both give an
    // empty dictionary, and only space or comments may follow the closing brace.
    std::optional<PropertyList::StringDictionary> parse() {
        skipSpace();
        const bool braced = peek() == u'{';
        if (braced) {
            ++m_pos;
            skipSpace();
        }
        PropertyList::StringDictionary result;
        for (;;) {
            if (!m_ok)
                return std::nullopt;
            if (atEnd())
                break;
            if (braced && peek() == u'}') {
                ++m_pos;
                skipSpace();
                if (!atEnd())
                    return std::nullopt;
                return result;
            }
            const std::optional<QString> key = token();
            if (!key)
                return std::nullopt;
            skipSpace();
            if (peek() == u';') {
                // `"key";` stands for a key mapped to itself.
                ++m_pos;
                result.insert(*key, *key);
                skipSpace();
                continue;
            }
            if (peek() != u'=')
                return std::nullopt;
            ++m_pos;
            skipSpace();
            const std::optional<QString> value = token();
            if (!value)
                return std::nullopt;
            skipSpace();
            if (peek() != u';')
                return std::nullopt;
            ++m_pos;
            result.insert(*key, *value);
            skipSpace();
        }
        // The end of the text closes an unbraced list, but `{ a = b;` still lacks its brace.
        if (braced || !m_ok)
            return std::nullopt;
        return result;
    }

private:
    bool atEnd() const { return m_pos >= m_text.size(); }
    // Gives U+0000 at the end, which matches none of the punctuation parse() compares with, so a
    // cut-off entry fails without a separate end check.
    QChar peek() const { return atEnd() ? QChar() : m_text[m_pos]; }

    void skipSpace() {
        while (!atEnd()) {
            const QChar c = peek();
            if (c.isSpace()) {
                ++m_pos;
            } else if (c == u'/' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == u'/') {
                while (!atEnd() && peek() != u'\n' && peek() != u'\r')
                    ++m_pos;
            } else if (c == u'/' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == u'*') {
                const qsizetype end = m_text.indexOf(u"*/", m_pos + 2);
                if (end < 0) {
                    // Jumping to the end stops the scan; the flag lets the check at the top of
                    // parse()'s loop tell this from an ordinary end.
                    m_ok = false;
                    m_pos = m_text.size();
                    return;
                }
                m_pos = end + 2;
            } else {
                return;
            }
        }
    }

    // The slash is included, so comments are recognised only between tokens: `a//b` is a single
    // token.
    static bool isUnquotedChar(QChar c) {
        return (c.unicode() < 128 && c.isLetterOrNumber()) || c == u'_' || c == u'$' || c == u'+' ||
               c == u'/' || c == u':' || c == u'.' || c == u'-';
    }

    // An unquoted token needs at least one character, while `""` is a valid empty string.
    std::optional<QString> token() {
        if (peek() == u'"')
            return quoted();
        const qsizetype start = m_pos;
        while (!atEnd() && isUnquotedChar(peek()))
            ++m_pos;
        if (m_pos == start)
            return std::nullopt;
        return m_text.mid(start, m_pos - start);
    }

    // Needs exactly `count` digits and fails on anything else: `00e9` gives 14 * 16 + 9 = 233.
    std::optional<uint> hexDigits(int count) {
        uint value = 0;
        for (int i = 0; i < count; ++i) {
            if (atEnd())
                return std::nullopt;
            const char16_t c = peek().unicode();
            uint digit = 0;
            if (c >= u'0' && c <= u'9')
                digit = c - u'0';
            else if (c >= u'a' && c <= u'f')
                digit = c - u'a' + 10;
            else if (c >= u'A' && c <= u'F')
                digit = c - u'A' + 10;
            else
                return std::nullopt;
            value = value * 16 + digit;
            ++m_pos;
        }
        return value;
    }

    // Called with the position on the opening quote; leaves it just past the closing one. Line
    // breaks inside the quotes are kept.
    std::optional<QString> quoted() {
        ++m_pos; // opening quote
        QString out;
        while (!atEnd()) {
            const QChar c = peek();
            ++m_pos;
            if (c == u'"')
                return out;
            if (c != u'\\') {
                out += c;
                continue;
            }
            if (atEnd())
                return std::nullopt;
            const QChar e = peek();
            ++m_pos;
            switch (e.unicode()) {
            case 'n':
                out += u'\n';
                break;
            case 't':
                out += u'\t';
                break;
            case 'r':
                out += u'\r';
                break;
            case 'a':
                out += QChar(7);
                break;
            case 'b':
                out += QChar(8);
                break;
            case 'f':
                out += QChar(12);
                break;
            case 'v':
                out += QChar(11);
                break;
            case '"':
                out += u'"';
                break;
            case '\'':
                out += u'\'';
                break;
            case '\\':
                out += u'\\';
                break;
            case 'U':
            case 'u': {
                const std::optional<uint> unit = hexDigits(4);
                if (!unit)
                    return std::nullopt;
                // One escape gives one UTF-16 unit, so a character beyond U+FFFF takes two escapes
                // in a row, forming a surrogate pair.
                out += QChar(static_cast<char16_t>(*unit));
                break;
            }
            default:
                if (e >= u'0' && e <= u'7') {
                    // Up to three octal digits.
                    uint value = e.unicode() - u'0';
                    // `\101` gives (1 * 8 + 0) * 8 + 1 = 65, the letter A; `\18` stops before the
                    // 8, which is then read as ordinary text.
                    for (int i = 0; i < 2 && !atEnd() && peek() >= u'0' && peek() <= u'7'; ++i) {
                        value = value * 8 + (peek().unicode() - u'0');
                        ++m_pos;
                    }
                    out += QChar(static_cast<char16_t>(value));
                } else {
                    // An unknown escape loses its backslash and keeps the character.
                    out += e;
                }
            }
        }
        return std::nullopt; // unterminated
    }

    const QString& m_text;
    qsizetype m_pos = 0;
    bool m_ok = true;
};

} // namespace

namespace {

// `others` has no effect on the text form, whose parser accepts only string tokens and refuses a
// list with a nested value.
std::optional<PropertyList::StringDictionary> readDictionary(const QByteArray& bytes,
                                                             OtherValues others) {
    if (bytes.startsWith("bplist00") || startsLikeXml(bytes)) {
        plist_t root = nullptr;
        // libplist takes a 32-bit length, so a larger size would be cut by the casts below and
        // only part of the data parsed.
        if (bytes.size() > std::numeric_limits<uint32_t>::max())
            return std::nullopt;
        // libplist aborts on an assertion when asked for a key or string holding U+0000, so a
        // list that could give one is refused before it is parsed. Well-formed XML has no NUL.
        if (bytes.startsWith("bplist00")) {
            if (hasUtf16Nul(bytes))
                return std::nullopt;
            plist_from_bin(bytes.constData(), static_cast<uint32_t>(bytes.size()), &root);
        } else {
            if (bytes.contains('\0'))
                return std::nullopt;
            plist_from_xml(bytes.constData(), static_cast<uint32_t>(bytes.size()), &root);
        }
        if (!root)
            return std::nullopt;
        // Frees the tree on return, after fromPlistNode() has copied what it needs.
        PlistPtr guard(root);
        return fromPlistNode(root, others);
    }
    const std::optional<QString> text = decodeText(bytes);
    if (!text)
        return std::nullopt;
    return PropertyList::parseTextForm(*text);
}

} // namespace

namespace PropertyList {

std::optional<StringDictionary> parseTextForm(const QString& text) {
    return TextFormParser(text).parse();
}

// A single value that is not a string makes the whole result nothing.
std::optional<StringDictionary> readStringDictionary(const QByteArray& bytes) {
    return readDictionary(bytes, OtherValues::Refuse);
}

// For binary and XML lists that mix types: entries with other values are missing from the result,
// which may therefore be empty.
std::optional<StringDictionary> readStringEntries(const QByteArray& bytes) {
    return readDictionary(bytes, OtherValues::Skip);
}

} // namespace PropertyList
