/*
 * Checks the texts of a pin's key list in both languages and the colour in which refused key
 * combinations are told. The first test reads one section's lines, switches the shared language,
 * lets events run and reads the same section again, so the section itself has to follow the
 * switch. The second runs a table of window colours through a function that takes the window
 * colour and returns the red to use.
 */
#include "app/PinKeysSection.h"
#include "app/ShortcutsWindow.h"
#include "base/Contrast.h"
#include "lang/Lang.h"

#include <QApplication>
#include <QStyle>

#include <gtest/gtest.h>

namespace {

// The keyboard shortcuts window's list of a pin's own keys, in either language.
TEST(PinKeysSection, ListsThePinsKeysInTheUsersLanguage) {
    PinKeysSection section(nullptr);
    const QStringList vietnamese = section.lines();
    EXPECT_EQ(vietnamese.mid(0, 2), (QStringList{"Trên ghim", "Ảnh ghim"}));
    EXPECT_TRUE(vietnamese.contains("Esc, Ctrl+W\tĐóng ghim"));
    EXPECT_TRUE(vietnamese.contains("Ghi chú"));
    EXPECT_TRUE(vietnamese.contains("Alt+← ↑ → ↓\tDời ghim 1 điểm ảnh"));

    // The language choice is shared by the whole process, so it is set back to Vietnamese before
    // the first check of the English lines. A failing check then cannot leave English behind for
    // later tests.
    Lang::shared().setChoice(AppLanguage::en);
    QCoreApplication::processEvents();
    const QStringList english = section.lines();
    Lang::shared().setChoice(AppLanguage::vi);
    QCoreApplication::processEvents();
    EXPECT_EQ(english.size(), vietnamese.size());
    EXPECT_EQ(english.mid(0, 2), (QStringList{"On a Pin", "Pinned Image"}));
    for (const QString& line :
         {QStringLiteral("Esc, Ctrl+W\tClose Pin"), QStringLiteral("Ctrl+C\tCopy Image"),
          QStringLiteral("← ↑ → ↓, Alt+← ↑ → ↓\tMove the pin by 1 pixel"),
          QStringLiteral("Shift+← ↑ → ↓\tMove the pin by 10 pixels"),
          QStringLiteral("+ =\tZoom In"), QStringLiteral("−\tZoom Out"),
          QStringLiteral("Menu, Shift+F10\tOpen the Pin's Menu"), QStringLiteral("Note"),
          QStringLiteral("Ctrl+W\tClose Pin"),
          QStringLiteral("Alt+Shift+← ↑ → ↓\tMove the pin by 10 pixels")})
        EXPECT_TRUE(english.contains(line)) << line.toStdString();
}

// A refused combination is told in red that can be read on the window, light or dark.
TEST(ShortcutsWindowColours, RefusalsAreReadableOnLightAndDarkWindows) {
    const QColor red(0xb3, 0x26, 0x1e);
    const struct {
        const char* name;
        QColor window;
        bool ownRed;
    } cases[] = {
        {"the style's own, light", QApplication::style()->standardPalette().color(QPalette::Window),
         true},
        {"white", Qt::white, true},
        {"Adwaita dark", QColor(0x24, 0x24, 0x24), false},
        {"Breeze dark", QColor(0x20, 0x23, 0x26), false},
        {"a dark grey", QColor(0x2d, 0x2d, 0x2d), false},
        {"black", Qt::black, false},
        {"a middle grey", QColor(0x80, 0x80, 0x80), false},
    };
    // Where the usual red already reads well it must come back unchanged; elsewhere it must
    // differ, reach the contrast for text and still have more red than green.
    for (const auto& c : cases) {
        const QColor refusal = ShortcutsWindow::refusalColor(c.window);
        EXPECT_GE(Contrast::ratio(refusal, c.window), Contrast::forText) << c.name;
        EXPECT_EQ(refusal == red, c.ownRed) << c.name;
        EXPECT_GT(refusal.red(), refusal.green()) << c.name << ": still red";
    }
}

} // namespace
