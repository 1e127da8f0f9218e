/*
 * Checks which bytes PropertyList::readStringDictionary takes as a dictionary of strings and which
 * it refuses by returning an empty optional. Text inputs are literals, while XML and binary ones
 * are mostly built with libplist and turned into bytes by serialize. The difference between an
 * empty dictionary and no dictionary matters throughout: blank input gives the first, malformed
 * input the second.
 */
#include "base/PropertyList.h"

#include <QFile>
#include <QStringEncoder>

#include <gtest/gtest.h>
#include <plist/plist.h>

namespace {

using Dict = PropertyList::StringDictionary;

TEST(PropertyListText, ReadsEntriesCommentsAndEscapes) {
    // A raw string, so the parser gets backslashes as written: \n below is two characters here and
    // must come back as one line break.
    const QByteArray text = R"(/* A comment
   over lines */
"Ghi chú" = "Note"; // trailing comment
"quote \" back \\ slash" = "line\nbreak\ttab";
"unicode" = "\U00e9\u0110";
"semi;colon" = "a = b";
unquoted_key = value.1;
"self";
)";
    const std::optional<Dict> dict = PropertyList::readStringDictionary(text);
    // The lines below dereference the optional, so a failed parse has to end the test here.
    ASSERT_TRUE(dict);
    EXPECT_EQ(dict->value("Ghi chú"), "Note");
    EXPECT_EQ(dict->value("quote \" back \\ slash"), "line\nbreak\ttab");
    EXPECT_EQ(dict->value("unicode"), QString::fromUtf8("éĐ"));
    EXPECT_EQ(dict->value("semi;colon"), "a = b");
    EXPECT_EQ(dict->value("unquoted_key"), "value.1");
    EXPECT_EQ(dict->value("self"), "self");
    // The exact count shows that neither the comments nor the semicolon inside a quoted key
    // produced an extra entry.
    EXPECT_EQ(dict->size(), 6);
}

TEST(PropertyListText, AcceptsBracesUtf16AndEmptyInput) {
    // The parentheses around Dict keep the preprocessor from splitting the macro's arguments at
    // the comma inside the braces.
    EXPECT_EQ(PropertyList::readStringDictionary("{ \"a\" = \"b\"; }"), (Dict{{"a", "b"}}));
    // Equal only if the optional holds a value, so a refusal would fail here even though both
    // sides have no entries.
    EXPECT_EQ(PropertyList::readStringDictionary(""), Dict{});
    EXPECT_EQ(PropertyList::readStringDictionary("  // only a comment\n"), Dict{});
    QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    const QByteArray utf16 = encoder.encode(QStringLiteral("\"Đóng\" = \"Close\";"));
    EXPECT_EQ(PropertyList::readStringDictionary(utf16), (Dict{{"Đóng", "Close"}}));
}

TEST(PropertyListText, MalformedInputGivesNothing) {
    const char* cases[] = {
        "\"a\" = \"b\"",        // no semicolon
        "\"a\" = \"b",          // unterminated string
        "\"a\" \"b\";",         // no equals sign
        "\"a\" = ;",            // no value
        "/* never closed",      // unterminated comment
        "{ \"a\" = \"b\";",     // unclosed brace
        "{ \"a\" = \"b\"; } x", // text after the dictionary
        "\"a\" = \"\\U12\";",   // short unicode escape
        "\"a\" = (\"b\");",     // an array value
        "= \"b\";",             // no key
        "\"a\" = \"b\"; }",     // stray brace
    };
    for (const char* text : cases)
        EXPECT_FALSE(PropertyList::readStringDictionary(text)) << text;
    // The byte 0xff cannot occur in UTF-8, and standing in mid-text it is no byte order mark
    // either.
    EXPECT_FALSE(PropertyList::readStringDictionary(QByteArray("\"a\" = \"\xff\xfe\x80\";")));
}

// The explicit length keeps the zero bytes a binary list contains. QByteArray copies the data
// before the library's buffer is freed, and the caller still owns the node.
QByteArray serialize(plist_t dict, bool binary) {
    char* data = nullptr;
    uint32_t length = 0;
    if (binary)
        plist_to_bin(dict, &data, &length);
    else
        plist_to_xml(dict, &data, &length);
    QByteArray bytes(data, length);
    std::free(data);
    return bytes;
}

TEST(PropertyListEncoded, ReadsXmlAndBinaryDictionariesOfStrings) {
    plist_t dict = plist_new_dict();
    // The dictionary takes over each node put into it, so the single plist_free(dict) releases
    // them all.
    plist_dict_set_item(dict, "Đóng tất cả", plist_new_string("Close all"));
    plist_dict_set_item(dict, "b", plist_new_string("2"));
    for (const bool binary : {false, true}) {
        const std::optional<Dict> read =
            PropertyList::readStringDictionary(serialize(dict, binary));
        EXPECT_EQ(read, (Dict{{"Đóng tất cả", "Close all"}, {"b", "2"}})) << binary;
    }
    // One number among the strings is enough to refuse the whole dictionary that was accepted just
    // above.
    plist_dict_set_item(dict, "n", plist_new_uint(5));
    for (const bool binary : {false, true})
        EXPECT_FALSE(PropertyList::readStringDictionary(serialize(dict, binary))) << binary;
    plist_free(dict);

    plist_t array = plist_new_array();
    plist_array_append_item(array, plist_new_string("x"));
    for (const bool binary : {false, true})
        EXPECT_FALSE(PropertyList::readStringDictionary(serialize(array, binary))) << binary;
    plist_free(array);

    EXPECT_FALSE(PropertyList::readStringDictionary("bplist00\x01\x02garbage"));
    EXPECT_FALSE(PropertyList::readStringDictionary("<?xml version=\"1.0\"?><plist><dict><key>a"));
}

} // namespace

namespace {

// Inputs that once brought the process down inside the property-list library.
TEST(PropertyListEncoded, NulCharactersAreRefusedInsteadOfCrashing) {
    const char* files[] = {"utf16-nul-key.strings", "xml-nul.strings",
                           "utf16-nul-header-offset.strings"};
    for (const char* name : files) {
        QFile file(QStringLiteral(TAVRIN_FUZZ_CORPUS_DIR "/strings/") + QString::fromUtf8(name));
        // An unopened file would yield no bytes, which parse as an empty dictionary and would look
        // like a wrongly accepted input.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        EXPECT_FALSE(PropertyList::readStringDictionary(file.readAll())) << name;
    }
    const QByteArray utf16Value =
        QByteArray::fromBase64("YnBsaXN0MDDSAQIDBFVDbG9zZVRRdWl0aQBTAGMAaABsAFgAAADfAGUAbldCZWVuZGV"
                               "uCA0TGCsAAAAAAAABAQAAAAAAAAAFAAAAAAAAAAAAAAAAAAAAMw==");
    EXPECT_FALSE(PropertyList::readStringDictionary(utf16Value));
}

} // namespace
