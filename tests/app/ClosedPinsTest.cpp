#include "app/ClosedPins.h"

#include <QImage>
#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

TEST(ClosedPinsTest, KeepsTheNewestClosingsWithinCountAndPictureBudget) {
    // Each closing lists its pins: a picture's width in pixels (4 bytes each, one row), 0 for
    // a note. At most 3 closings and 1000 bytes of pictures are kept.
    struct Case {
        const char* name;
        std::vector<std::vector<int>> closings;
        std::vector<QStringList> kept; // oldest first; pins named "<closing>.<pin>"
    };
    const Case cases[] = {
        {"within both limits", {{0}, {100}, {0, 50}}, {{"0.0"}, {"1.0"}, {"2.0", "2.1"}}},
        {"too many closings", {{0}, {0}, {0}, {0}}, {{"1.0"}, {"2.0"}, {"3.0"}}},
        {"exactly at the budget", {{150}, {100}, {0}}, {{"0.0"}, {"1.0"}, {"2.0"}}},
        {"over the budget: the oldest go", {{150}, {101}, {0}}, {{"1.0"}, {"2.0"}}},
        {"the newest alone over it loses its first pictures",
         {{10}, {0, 200, 100, 0}},
         {{"1.0", "1.2", "1.3"}}},
        {"one picture beyond the budget", {{300}}, {}},
    };
    for (const Case& c : cases) {
        ClosedPins closed(3, 1000);
        for (std::size_t i = 0; i < c.closings.size(); ++i) {
            ClosedPins::Closing closing;
            for (std::size_t j = 0; j < c.closings[i].size(); ++j) {
                ClosedPins::Pin pin;
                pin.record.id = QStringLiteral("%1.%2").arg(i).arg(j);
                if (const int width = c.closings[i][j])
                    pin.picture = QImage(width, 1, QImage::Format_RGB32);
                closing.push_back(pin);
            }
            closed.add(std::move(closing));
        }
        EXPECT_LE(closed.pictureBytes(), 1000) << c.name;
        std::vector<QStringList> kept;
        while (!closed.isEmpty()) {
            QStringList ids;
            for (const ClosedPins::Pin& pin : closed.takeNewest())
                ids << pin.record.id;
            kept.insert(kept.begin(), ids);
        }
        EXPECT_EQ(kept, c.kept) << c.name;
    }
}
