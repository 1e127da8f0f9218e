/*
 * Draws known words into pictures, has PictureText read them and checks the variant that comes
 * back: the text, or the reason for the failure. Reads meant to succeed get the long limit, so a
 * slow machine does not turn them into timeouts.
 */
#include "ocr/PictureText.h"

#include "tests/TestImages.h"

#include <gtest/gtest.h>

namespace {

// Long enough for a machine under load: these reads are to finish.
constexpr std::chrono::minutes patient{10};

TEST(PictureTextTest, ReadsTheTextInAPicture) {
    struct Case {
        const char* name;
        QStringList lines;
        QStringList expected;
    };
    const Case cases[] = {
        {"one line", {"Pinned pictures keep their text"}, {"Pinned pictures keep their text"}},
        {"lines in order",
         {"Quarterly report 2026", "Revenue grew strongly"},
         {"Quarterly report 2026\nRevenue grew strongly"}},
        {"Vietnamese", {"Ghi chú tiếng Việt"}, {"Ghi chú tiếng Việt"}},
        {"no text", {}, {""}},
    };
    for (const Case& c : cases) {
        PictureText reader(patient);
        const PictureText::Result result = reader.read(textPicture(c.lines));
        ASSERT_TRUE(std::holds_alternative<QString>(result)) << c.name;
        // simplified() turns line breaks and runs of spaces into single spaces on both sides, so
        // the words and their order count, not the layout. A picture without text is a success
        // with an empty string.
        EXPECT_EQ(std::get<QString>(result).simplified(), c.expected.join(u'\n').simplified())
            << c.name;
    }
}

TEST(PictureTextTest, ReadsEveryPixelOfALargePicture) {
    // Words small against the whole picture, at its far corner, are read all the same.
    QImage large(3000, 2000, QImage::Format_ARGB32);
    large.fill(Qt::transparent);
    const QImage words = textPicture({"Far corner words"}, 24);
    // The painter is a temporary that ends with this statement, so the drawing is finished before
    // the read.
    QPainter(&large).drawImage(large.width() - words.width(), large.height() - words.height(),
                               words);
    PictureText reader(patient);
    const PictureText::Result result = reader.read(large);
    ASSERT_TRUE(std::holds_alternative<QString>(result));
    EXPECT_EQ(std::get<QString>(result), "Far corner words");
}

TEST(PictureTextTest, AReadStopsAtItsDeadlineOrWhenAsked) {
    const QImage picture = textPicture({"Words that are never read"});
    PictureText late(std::chrono::milliseconds(0));
    EXPECT_EQ(late.read(picture), PictureText::Result(PictureText::Failure::timedOut));

    PictureText stopped;
    // Asked before the read begins: the request is kept, and the later read gives up.
    stopped.stop();
    EXPECT_EQ(stopped.read(picture), PictureText::Result(PictureText::Failure::stopped));

    PictureText reader;
    EXPECT_EQ(reader.read(QImage()), PictureText::Result(PictureText::Failure::emptyPicture));
}

} // namespace
