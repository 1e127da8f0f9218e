/*
 * Checks how a request travels as bytes: a header that announces the payload size, then a JSON
 * payload. The round trip encodes a request, cuts the frame at kHeaderSize, reads the size from
 * the first part and decodes the second, which must equal the request it began with. Separate
 * tables feed the two readers input that encode() did not make, and there std::nullopt stands for
 * a refusal. The tests share no state, so their order does not matter.
 */
#include "app/Request.h"

#include <QtEndian>

#include <gtest/gtest.h>

namespace {

using Action = Action;

Request ask(Action action, QStringList files = {}) {
    return Request{action, std::move(files)};
}

// The size goes big-endian into the first four bytes, so 42 becomes 00 00 00 2A. kHeaderSize must
// be at least four, or the write would run past the array.
QByteArray header(quint32 size) {
    QByteArray bytes(Request::kHeaderSize, '\0');
    qToBigEndian(size, bytes.data());
    return bytes;
}

class RequestRoundTrip : public ::testing::TestWithParam<Request> {};

TEST_P(RequestRoundTrip, DecodesToTheSameRequest) {
    const std::optional<QByteArray> frame = GetParam().encode();
    ASSERT_TRUE(frame);
    const std::optional<quint32> size = Request::payloadSize(frame->left(Request::kHeaderSize));
    ASSERT_TRUE(size);
    // The announced size counts the payload alone, without the header. The cast makes both sides
    // signed, as QByteArray sizes are.
    ASSERT_EQ(qsizetype(*size), frame->size() - Request::kHeaderSize);
    EXPECT_EQ(Request::decode(frame->mid(Request::kHeaderSize)), GetParam());
}

// The file names cover what JSON text has to escape or encode: accents, quotes, a backslash, a
// line break, spaces around a name and a character that takes two UTF-16 units.
INSTANTIATE_TEST_SUITE_P(Table, RequestRoundTrip,
                         ::testing::Values(ask(Action::pinClipboard), ask(Action::newNote),
                                           ask(Action::pinArea), ask(Action::openMenu),
                                           ask(Action::focusNextPin),
                                           Request{Action::pinFiles, {"/a.png"}},
                                           Request{Action::pinFiles,
                                                   {"/tmp/ảnh chụp.png", "/tmp/\"quoted\"\\.png",
                                                    "/tmp/line\nbreak.png", "/tmp/ 😀 .jpg"}}));

TEST(RequestEncode, RefusesAPayloadOverTheBound) {
    const QString longName = QLatin1Char('/') + QString(4096, u'x');
    Request request{Action::pinFiles, {}};
    // Each name has 4097 characters, the slash included. The loop ends once the names alone
    // outweigh kMaxPayload, so the request is too large even before quotes, commas and the other
    // keys are counted.
    while (request.files.size() * longName.size() <= qsizetype(Request::kMaxPayload))
        request.files << longName;
    EXPECT_EQ(request.encode(), std::nullopt);
    // Ten names, 40970 characters, must fit again: the refusal comes from the size and not from
    // the long names themselves.
    request.files.resize(10);
    EXPECT_TRUE(request.encode());
}

struct HeaderCase {
    // Becomes the end of the test's name, so it must be unique in its table and made of ASCII
    // letters, digits and underscores.
    const char* name;
    QByteArray header;
    std::optional<quint32> size;
};

class RequestHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(RequestHeader, AnnouncesABoundedSize) {
    EXPECT_EQ(Request::payloadSize(GetParam().header), GetParam().size);
}

// The bound itself is accepted and one more is refused; zero is refused too, as no payload is
// empty. The last case is the start of JSON sent without a header: read as a big-endian number,
// its four characters give 2065854578.
INSTANTIATE_TEST_SUITE_P(
    Table, RequestHeader,
    ::testing::Values(HeaderCase{"small", header(42), 42},
                      HeaderCase{"at_the_bound", header(Request::kMaxPayload),
                                 Request::kMaxPayload},
                      HeaderCase{"zero", header(0), std::nullopt},
                      HeaderCase{"one_over", header(Request::kMaxPayload + 1), std::nullopt},
                      HeaderCase{"largest", header(0xFFFFFFFFu), std::nullopt},
                      HeaderCase{"short", QByteArray(3, '\0'), std::nullopt},
                      HeaderCase{"as_text", QByteArray("{\"pr"), std::nullopt}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

struct PayloadCase {
    const char* name;
    QByteArray payload;
};

class MalformedPayload : public ::testing::TestWithParam<PayloadCase> {};

TEST_P(MalformedPayload, IsRefused) {
    EXPECT_EQ(Request::decode(GetParam().payload), std::nullopt);
}

TEST(WellFormedPayload, IsTaken) {
    // The counterpart of the table below: the same shapes, correct, are accepted.
    EXPECT_EQ(Request::decode(R"({"protocol":1,"action":"new-note"})"), ask(Action::newNote));
    // Neither the order of the keys nor the spaces around them matter.
    EXPECT_EQ(Request::decode(R"( { "action" : "pin-clipboard", "protocol" : 1 } )"),
              ask(Action::pinClipboard));
    // The action is spelled "pin-file" in the payload even for several files. The outer
    // parentheses keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(Request::decode(R"({"protocol":1,"action":"pin-file","files":["/a","/b"]})"),
              (Request{Action::pinFiles, {"/a", "/b"}}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, MalformedPayload,
    ::testing::Values(
        PayloadCase{"empty", ""}, PayloadCase{"not_json", "pin it please"},
        PayloadCase{"array", R"([{"protocol":1,"action":"new-note"}])"},
        PayloadCase{"empty_object", "{}"}, PayloadCase{"no_action", R"({"protocol":1})"},
        PayloadCase{"no_protocol", R"({"action":"new-note"})"},
        PayloadCase{"newer_protocol", R"({"protocol":2,"action":"new-note"})"},
        PayloadCase{"fractional_protocol", R"({"protocol":1.5,"action":"new-note"})"},
        PayloadCase{"protocol_as_text", R"({"protocol":"1","action":"new-note"})"},
        PayloadCase{"unknown_action", R"({"protocol":1,"action":"format-disk"})"},
        PayloadCase{"action_in_other_case", R"({"protocol":1,"action":"NEW-NOTE"})"},
        PayloadCase{"action_not_text", R"({"protocol":1,"action":2})"},
        PayloadCase{"unknown_key", R"({"protocol":1,"action":"new-note","urgent":true})"},
        PayloadCase{"files_on_a_note", R"({"protocol":1,"action":"new-note","files":["/a"]})"},
        PayloadCase{"pin_file_without_files", R"({"protocol":1,"action":"pin-file"})"},
        PayloadCase{"pin_file_other_key", R"({"protocol":1,"action":"pin-file","file":["/a"]})"},
        PayloadCase{"no_files", R"({"protocol":1,"action":"pin-file","files":[]})"},
        PayloadCase{"files_as_text", R"({"protocol":1,"action":"pin-file","files":"/a.png"})"},
        PayloadCase{"relative_file",
                    R"({"protocol":1,"action":"pin-file","files":["/a","b.png"]})"},
        PayloadCase{"empty_file", R"({"protocol":1,"action":"pin-file","files":[""]})"},
        PayloadCase{"file_not_text", R"({"protocol":1,"action":"pin-file","files":[7]})"},
        PayloadCase{"nul_in_file",
                    R"({"protocol":1,"action":"pin-file","files":["/a\u0000.png"]})"},
        PayloadCase{"invalid_utf8",
                    "{\"protocol\":1,\"action\":\"pin-file\",\"files\":[\"/a\xff.png\"]}"},
        PayloadCase{"trailing_bytes", R"({"protocol":1,"action":"new-note"}{})"},
        PayloadCase{"truncated", R"({"protocol":1,"action":"new-)"}),
    [](const ::testing::TestParamInfo<PayloadCase>& info) { return std::string(info.param.name); });

} // namespace
