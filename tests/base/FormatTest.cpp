/*
 * Checks formatMessage() by running a table of formats, arguments and locales through it and
 * comparing whole strings.
 */
#include "base/Format.h"

#include <gtest/gtest.h>

namespace {

TEST(FormatTest, FillsPlaceholdersInOrder) {
    const QLocale en(QStringLiteral("en_US"));
    const QLocale vi(QStringLiteral("vi_VN"));
    struct Case {
        const char* format;
        std::vector<FormatArg> args;
        QLocale locale;
        const char* expected;
    };
    // The rows fix the edge cases: a placeholder without an argument stays as written, surplus
    // arguments are dropped, and an unknown "%x" or a final "%" is kept. Numbers get no grouping
    // in either locale, so 1234567 stays "1234567". An argument's own type decides how it prints,
    // not the letter of its placeholder.
    const Case cases[] = {
        {"Đóng tất cả %d ghim?", {3}, vi, "Đóng tất cả 3 ghim?"},
        {"%@ %@", {"Tavrin", "1.2"}, en, "Tavrin 1.2"},
        {"100%% của %d", {7}, vi, "100% của 7"},
        {"%ld/%lld/%i/%u", {1, 2, 3, 4}, en, "1/2/3/4"},
        {"%2$@ before %1$@", {"a", "b"}, en, "b before a"},
        {"big %d", {1234567}, en, "big 1234567"},
        {"big %d", {1234567}, vi, "big 1234567"},
        {"negative %d", {-42}, en, "negative -42"},
        {"missing %d and %@", {5}, en, "missing 5 and %@"},
        {"extra args %d", {1, 2, "x"}, en, "extra args 1"},
        {"trailing %", {}, en, "trailing %"},
        {"%x stays", {1}, en, "%x stays"},
        {"text as %d", {"văn bản"}, en, "text as văn bản"},
        {"number as %@", {9}, en, "number as 9"},
        {"", {}, en, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatMessage(QString::fromUtf8(c.format), c.args, c.locale),
                  QString::fromUtf8(c.expected))
            << c.format;
    }
}

} // namespace
