#pragma once

#include "store/PinRecord.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <vector>

class QGridLayout;
class QLabel;

// The keyboard shortcuts window's list of the keys that act on a focused pin, for each kind of
// pin. They are fixed: it only shows them.
class PinKeysSection final : public QWidget {
    Q_OBJECT

public:
    explicit PinKeysSection(QWidget* parent);

    // What the section says, line by line, as a screen reader would read it.
    QStringList lines() const;

private:
    struct Part {
        Kind kind;
        QLabel* heading = nullptr;
        // Keys and action, a pair per line.
        std::vector<std::pair<QLabel*, QLabel*>> rows;
    };

    void refresh();

    QLabel* m_title = nullptr;
    std::vector<Part> m_parts;
};
