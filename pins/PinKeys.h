#pragma once

#include "store/PinRecord.h"

#include <QKeyCombination>
#include <QObject>
#include <QPoint>
#include <QString>

#include <optional>
#include <vector>

class PinWindow;

// What the keyboard does on a focused pin. An image pin takes plain keys: Esc closes it, Ctrl+C
// and Ctrl+S copy and save the picture, the arrows move it, + and − zoom it. A note's text keeps
// its editing keys, so the note closes with Ctrl+W and moves with Alt and the arrows (Ctrl+Alt
// and Shift+Alt with the arrows switch desktops in common window managers); R and Shift+R turn
// a picture, H and V mirror it, M marks it up and Shift+M takes the marks off, Ctrl+Shift+C
// copies the text in it. Both kinds take those, Ctrl+M to fold the pin, and the Menu key and
// Shift+F10 open the pin's menu at the pin.
class PinKeys final : public QObject {
    Q_OBJECT

public:
    enum class Command {
        close,
        copy,
        save,
        move,
        zoomIn,
        zoomOut,
        menu,
        turnClockwise,
        turnCounterClockwise,
        mirrorLeftRight,
        mirrorTopBottom,
        markUp,
        removeMarks,
        fold,
        copyText
    };
    struct Step {
        Command command;
        // For a move, in pixels, y down.
        QPoint offset;
        friend bool operator==(const Step&, const Step&) = default;
    };
    // A line of the list of keys shown to the user.
    struct Listed {
        QString keys;
        QString action;
    };

    // What `keys` do on a pin of `kind`; nothing for keys the pin leaves to its content.
    [[nodiscard]] static std::optional<Step> step(QKeyCombination keys, Kind kind);
    // The keys of a pin of `kind`, as the keyboard shortcuts window lists them, in the current
    // language.
    static std::vector<Listed> listing(Kind kind);

    explicit PinKeys(PinWindow& window);

    // Takes the pin's keys pressed in `widget`, the pin or its focused content, before the
    // content does.
    void watch(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PinWindow& m_window;
};
