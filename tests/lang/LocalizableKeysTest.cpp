/*
 * Compares the texts looked up in the source folders with the string tables shipped under
 * resources. The scan searches the files for calls of L and LN that open with a literal and
 * gathers their keys. The tests then check that set against the English and Vietnamese tables, in
 * both directions where it matters. Keys from either side are brought to composed form first, so
 * they compare equal however they were typed. The last test goes through Lang itself and checks
 * what a Vietnamese user is shown.
 */
#include "base/PropertyList.h"
#include "lang/AppLanguage.h"
#include "lang/Lang.h"
#include "lang/Localize.h"

#include <QDirIterator>
#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

#include <optional>

namespace {

// The keys the sources look up: the string literal (adjacent literals joined, escapes decoded)
// that opens each call of L or LN.
struct LookedUp {
    // Holds the counted keys too, so `counted` is a subset of it.
    QSet<QString> keys;
    QSet<QString> counted;  // looked up through LN
    QStringList unreadable; // calls whose literal could not be read, as file:offset
};

// The cast matters: the bytes of Vietnamese text can be negative as char, and isalnum is undefined
// for those.
bool isIdentifierChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Reads one literal at `at` (on its opening quote); nothing when it does not end properly.
std::optional<QByteArray> readLiteral(const QByteArray& source, qsizetype& at) {
    QByteArray bytes;
    // On success `at` ends just behind the closing quote, where the caller goes on looking for a
    // joined literal.
    for (++at; at < source.size(); ++at) {
        const char c = source[at];
        if (c == '"') {
            ++at;
            return bytes;
        }
        // An ordinary literal cannot run over a line end, so this is no literal the scan can read.
        if (c == '\n')
            return std::nullopt;
        if (c != '\\') {
            bytes += c;
            continue;
        }
        if (++at == source.size())
            return std::nullopt;
        switch (source[at]) {
        case 'n':
            bytes += '\n';
            break;
        case 't':
            bytes += '\t';
            break;
        case '"':
        case '\\':
        case '\'':
            bytes += source[at];
            break;
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Line ends count as space, so a literal continued on the next line is reached.
void skipSpace(const QByteArray& source, qsizetype& at) {
    while (at < source.size() && std::isspace(static_cast<unsigned char>(source[at])))
        ++at;
}

// Returns nothing and fills `found` because ASSERT_TRUE can only be used in a void function. A
// file that does not open fails the test, and the scan goes on with the next one.
void scan(const QString& path, LookedUp& found) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray source = file.readAll();
    for (qsizetype at = 0; (at = source.indexOf('L', at)) >= 0; ++at) {
        // The L ends a longer name, as in "URL(".
        if (at > 0 && isIdentifierChar(source[at - 1]))
            continue;
        qsizetype next = at + 1;
        const bool counted = next < source.size() && source[next] == 'N';
        if (counted)
            ++next;
        // The parenthesis must follow directly, which drops names that merely begin with L, such
        // as "Lang".
        if (next >= source.size() || source[next] != '(')
            continue;
        ++next;
        skipSpace(source, next);
        if (next >= source.size() || source[next] != '"')
            continue; // a declaration or a key held in a variable
        QByteArray key;
        bool readable = true;
        // Joins adjacent literals as the compiler does. For L("ab" "cd") the first round reads
        // "ab" and skips the space, the second adds "cd", and the closing parenthesis ends the
        // loop with the key "abcd".
        while (next < source.size() && source[next] == '"') {
            const std::optional<QByteArray> part = readLiteral(source, next);
            if (!part) {
                readable = false;
                break;
            }
            key += *part;
            skipSpace(source, next);
        }
        if (!readable) {
            // The number is the byte offset of the L within the file, not a line.
            found.unreadable << QStringLiteral("%1:%2").arg(path).arg(at);
            continue;
        }
        const QString text = QString::fromUtf8(key).normalized(QString::NormalizationForm_C);
        found.keys.insert(text);
        if (counted)
            found.counted.insert(text);
    }
}

LookedUp lookedUpInSources() {
    LookedUp found;
    // A source folder not named here is not scanned: its keys would go unchecked, and Vietnamese
    // entries used by it alone would look unused.
    for (const char* folder :
         {"app", "base", "lang", "pins", "platform", "store", "system", "update"}) {
        QDirIterator files(QStringLiteral(TAVRIN_SOURCE_DIR "/") + QString::fromLatin1(folder),
                           {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext())
            scan(files.next(), found);
    }
    return found;
}

QHash<QString, QString> shippedTable(const char* language) {
    QFile file(QStringLiteral(TAVRIN_SOURCE_DIR "/resources/%1.lproj/Localizable.strings")
                   .arg(QString::fromLatin1(language)));
    // EXPECT instead of ASSERT, since this function returns a value. A table that does not open or
    // parse is reported and comes back empty.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << language;
    const std::optional<PropertyList::StringDictionary> table =
        PropertyList::readStringDictionary(file.readAll());
    EXPECT_TRUE(table) << language << ": the table does not parse";
    QHash<QString, QString> normalized;
    for (auto it = table.value_or(PropertyList::StringDictionary()).cbegin();
         table && it != table->cend(); ++it)
        normalized.insert(it.key().normalized(QString::NormalizationForm_C), it.value());
    return normalized;
}

TEST(LocalizableKeysTest, EveryKeyTheCodeLooksUpHasAnEnglishEntry) {
    const LookedUp found = lookedUpInSources();
    // Checked first: a key that could not be read is absent from the set, so the comparison below
    // would not miss it.
    EXPECT_TRUE(found.unreadable.isEmpty()) << found.unreadable.join(u' ').toStdString();
    // The scan itself works: it finds plain, joined and counted keys.
    EXPECT_GT(found.keys.size(), 60);
    EXPECT_TRUE(found.keys.contains("Ghim ảnh vừa copy"));
    // Written in the code as several literals with line breaks in them, so finding it whole proves
    // both the joining and the decoding of escapes.
    EXPECT_TRUE(found.keys.contains(
        "Chào bạn 👋 Menu ở ghim đỏ 📌 trong khay.\n\nCtrl+Alt+P  Ghim ảnh vừa copy\nCtrl+Alt+S  "
        "Ghim vùng màn hình\nCtrl+Alt+T  Ghi chú nổi mới\nChuột phải  Độ đậm, đóng ghim"));
    EXPECT_TRUE(found.counted.contains("Đóng tất cả %d ghim?"));

    const QHash<QString, QString> english = shippedTable("en");
    QStringList missing;
    for (const QString& key : found.keys) {
        if (!english.contains(key))
            missing << key;
    }
    // A QSet has no fixed order; sorting keeps the message the same from run to run.
    missing.sort();
    EXPECT_TRUE(missing.isEmpty()) << "no English entry for:\n"
                                   << missing.join(u'\n').toStdString();

    // A singular form belongs to a key counted in the code, beside its general entry.
    for (auto it = english.cbegin(); it != english.cend(); ++it) {
        if (!it.key().endsWith(u"#one"))
            continue;
        // Takes off the four characters of "#one", so "Đóng tất cả %d ghim?#one" leads back to
        // "Đóng tất cả %d ghim?".
        const QString base = it.key().chopped(4);
        EXPECT_TRUE(found.counted.contains(base)) << base.toStdString() << " is not counted";
        EXPECT_TRUE(english.contains(base)) << base.toStdString();
    }
}

TEST(LocalizableKeysTest, TheVietnameseTableOnlyRewordsKeysOfTheCode) {
    const LookedUp found = lookedUpInSources();
    const QHash<QString, QString> vietnamese = shippedTable("vi");
    // Without this an empty table would pass, as the loop would have nothing to check.
    EXPECT_FALSE(vietnamese.isEmpty());
    for (auto it = vietnamese.cbegin(); it != vietnamese.cend(); ++it) {
        EXPECT_TRUE(found.keys.contains(it.key())) << it.key().toStdString();
        // A key without an entry is shown as it is, so an entry equal to its key has no effect.
        EXPECT_NE(it.key(), it.value()) << "an entry that changes nothing";
    }
}

// Words of another desktop that the tables must not show here.
TEST(LocalizableKeysTest, NoShownTextNamesAnotherDesktopsKeysOrMenuBar) {
    const QHash<QString, QString> vietnamese = shippedTable("vi");
    const QHash<QString, QString> english = shippedTable("en");
    const LookedUp found = lookedUpInSources();
    // A key missing from the English table gives an empty text here, which passes; the test of
    // English entries reports it.
    for (const QString& key : found.keys) {
        // What a Vietnamese user sees is the table's entry, else the key itself.
        for (const QString& shown : {vietnamese.value(key, key), english.value(key)}) {
            for (const char* foreign : {"⌃", "⌥", "⌘", "⇧", "thanh menu", "menu bar"})
                EXPECT_FALSE(shown.contains(QString::fromUtf8(foreign)))
                    << shown.toStdString() << " names " << foreign;
        }
    }
}

TEST(LocalizableKeysTest, ShippedVietnameseTableIsLookedUpLikeTheEnglishOne) {
    qputenv("TAVRIN_BUNDLE_DIR", TAVRIN_TEST_BUNDLE_DIR);
    Lang::shared().setChoice(AppLanguage::vi);
    // The welcome note names Linux keys in its key already: it has no entry and shows as it is.
    const QString welcome =
        "Chào bạn 👋 Menu ở ghim đỏ 📌 trong khay.\n\nCtrl+Alt+P  Ghim ảnh vừa copy\nCtrl+Alt+S  "
        "Ghim vùng màn hình\nCtrl+Alt+T  Ghi chú nổi mới\nChuột phải  Độ đậm, đóng ghim";
    EXPECT_EQ(L(welcome), welcome);
    // The key itself still names the other desktop's keys; the table's entry replaces them in what
    // is shown.
    EXPECT_TRUE(L("Bộ nhớ tạm chưa có ảnh. Hãy chụp màn hình bằng ⌃⇧⌘4 (chụp vào bộ nhớ tạm) "
                  "hoặc copy một ảnh rồi thử lại.")
                    .contains("Ctrl+Print Screen"));
    EXPECT_TRUE(L("Bạn sẽ bấm được vào cửa sổ phía dưới ghim. Để tắt, bấm biểu tượng 📌 trên "
                  "thanh menu > “Tắt bấm xuyên qua cho mọi ghim”.")
                    .contains("khay hệ thống"));
    // Keys without an entry are their own text; formats and counts work as in English.
    EXPECT_EQ(L("Ghim ảnh vừa copy"), "Ghim ảnh vừa copy");
    EXPECT_EQ(L("Giới thiệu Tavrin %@", QStringLiteral("1.2")), "Giới thiệu Tavrin 1.2");
    EXPECT_EQ(LN("Đóng tất cả %d ghim?", 1), "Đóng tất cả 1 ghim?");

    // Following a Vietnamese system gives the same table.
    qputenv("LANGUAGE", "vi_VN");
    Lang::shared().setChoice(AppLanguage::system);
    // The reworded text, not the key, proves that the system choice resolved to Vietnamese and
    // used its table.
    EXPECT_EQ(L("Bộ nhớ tạm chưa có ảnh. Hãy chụp màn hình bằng ⌃⇧⌘4 (chụp vào bộ nhớ tạm) "
                "hoặc copy một ảnh rồi thử lại."),
              "Bộ nhớ tạm chưa có ảnh. Hãy chụp màn hình vào bộ nhớ tạm (trên nhiều máy là "
              "Ctrl+Print Screen) hoặc copy một ảnh rồi thử lại.");
    // Removed before the choice is set once more, so the system language is worked out again
    // without it.
    qunsetenv("LANGUAGE");
    Lang::shared().setChoice(AppLanguage::system);
}

} // namespace
