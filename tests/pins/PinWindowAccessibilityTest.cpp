/*
 * Checks what accessibility clients are told about pins: role, name and the close button's label,
 * in Vietnamese and in English. The fixture builds pins straight from records, and the tests read
 * them through the accessibility helpers, not through the pins' own getters. The language is
 * shared by the whole process, so the order of switching it, running the event loop and reading
 * names matters.
 */
#include "lang/Lang.h"
#include "pins/PinWindow.h"
#include "platform/WindowSystem.h"
#include "tests/AccessibleNames.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class PinWindowAccessibilityTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Put back for whichever test runs next, since a test here may end in English.
        Lang::shared().setChoice(AppLanguage::vi);
        QCoreApplication::processEvents();
    }

    std::unique_ptr<PinWindow> makePin(std::optional<QImage> image, std::optional<QString> text) {
        // Decided before the image is moved into the pin; a missing image means a note.
        const Kind kind = image ? Kind::image : Kind::note;
        return std::make_unique<PinWindow>(
            PinRecord{QStringLiteral("A1B2C3D4-0000-4000-8000-000000000001"), kind,
                      QRectF(100, 200, 320, 214), 1.0, text},
            std::move(image), *windows);
    }

    std::unique_ptr<WindowSystem> windows = WindowSystem::create();
};

// A screen reader reads each pin as a window named by what it shows, in the interface's language,
// and its close button by what it does; the language changes while the pins are open.
TEST_F(PinWindowAccessibilityTest, PinsAreWindowsNamedByWhatTheyShowInEitherLanguage) {
    struct Case {
        std::optional<QSize> picture;
        std::optional<QString> text;
        const char* vi;
        const char* en;
    };
    const Case cases[] = {
        {QSize(640, 427), std::nullopt, "Ảnh ghim, 640 × 427", "Pinned picture, 640 × 427"},
        {std::nullopt, QStringLiteral("  Buy milk  \nand eggs"), "Ghi chú: Buy milk",
         "Note: Buy milk"},
        {std::nullopt, QString(), "Ghi chú", "Note"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vi);
        // The previous case ended in English, so each one starts over in Vietnamese before its pin
        // is built.
        Lang::shared().setChoice(AppLanguage::vi);
        QCoreApplication::processEvents();
        auto pin = makePin(c.picture ? std::optional(QImage(*c.picture, QImage::Format_RGB32))
                                     : std::nullopt,
                           c.text);
        auto* close = pin->findChild<QToolButton*>();
        ASSERT_TRUE(close);
        EXPECT_EQ(accessibleRole(pin.get()), QAccessible::Window);
        EXPECT_EQ(accessibleName(pin.get()), c.vi);
        EXPECT_EQ(accessibleName(close), "Đóng ghim");
        if (c.picture) {
            EXPECT_EQ(accessibleRole(pin->imageView()), QAccessible::Graphic);
            EXPECT_EQ(accessibleName(pin->imageView()), "Ảnh, 640 × 427 điểm ảnh");
        }

        Lang::shared().setChoice(AppLanguage::en);
        // Open pins rename themselves when the event loop runs, so the names are read after it.
        QCoreApplication::processEvents();
        EXPECT_EQ(accessibleName(pin.get()), c.en);
        EXPECT_EQ(accessibleName(close), "Close Pin");
        if (c.picture) {
            EXPECT_EQ(accessibleName(pin->imageView()), "Picture, 640 × 427 pixels");
        }
    }
}

// A note's name follows its first line as it is typed.
TEST_F(PinWindowAccessibilityTest, ANotesNameFollowsItsFirstLine) {
    auto pin = makePin(std::nullopt, QString());
    auto* text = pin->findChild<QPlainTextEdit*>();
    ASSERT_TRUE(text);
    EXPECT_EQ(accessibleName(pin.get()), "Ghi chú");
    // Two lines go in and "Call Lan" alone reaches the name, with no event loop turn between.
    text->setPlainText(QStringLiteral("Call Lan\nat five"));
    EXPECT_EQ(accessibleName(pin.get()), "Ghi chú: Call Lan");
    text->clear();
    EXPECT_EQ(accessibleName(pin.get()), "Ghi chú");
}

} // namespace
