#include "system/GlobalHotKey.h"
#include "platform/HotKeyGrabber.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace {

constexpr QKeyCombination KeyP = GlobalHotKey::pinClipboardKeys;
constexpr QKeyCombination KeyT = GlobalHotKey::newNoteKeys;

// Stands in for the system: refuses the ids it is told to and presses keys on request.
class FakeGrabber final : public HotKeyGrabber {
public:
    struct Grab {
        uint32_t id;
        QKeyCombination keys;
        bool operator==(const Grab&) const = default;
    };

    void setPressHandler(PressHandler handler) override {
        ++handlerInstalls;
        handler_ = std::move(handler);
    }

    bool grab(uint32_t id, QKeyCombination keys) override {
        asked.push_back({id, keys});
        if (refuseNext) {
            refuseNext = false;
            return false;
        }
        held.insert(id);
        return true;
    }

    void release(uint32_t id) override {
        held.erase(id);
        released.push_back(id);
    }

    // A press as the system reports it, from inside its event handling.
    void press(uint32_t id) {
        ASSERT_TRUE(handler_);
        insideHandler = true;
        handler_(id);
        insideHandler = false;
    }

    int handlerInstalls = 0;
    bool refuseNext = false;
    bool insideHandler = false;
    std::vector<Grab> asked;
    std::set<uint32_t> held;
    std::vector<uint32_t> released;

private:
    PressHandler handler_;
};

class GlobalHotKeyTest : public ::testing::Test {
protected:
    GlobalHotKeyTest() {
        auto grabber = std::make_unique<FakeGrabber>();
        fake = grabber.get();
        registry = std::make_unique<GlobalHotKey::Registry>(std::move(grabber));
    }

    std::unique_ptr<GlobalHotKey> create(QKeyCombination keys, int* runs) {
        return GlobalHotKey::create(*registry, keys, [this, runs] {
            EXPECT_FALSE(fake->insideHandler) << "the action ran inside the event handler";
            ++*runs;
        });
    }

    static void runLaterTurns() { QCoreApplication::sendPostedEvents(); }

    std::unique_ptr<GlobalHotKey::Registry> registry;
    FakeGrabber* fake = nullptr;
};

TEST_F(GlobalHotKeyTest, IdsStartAtOneAndAreNeverHandedOutTwice) {
    int runs = 0;
    fake->refuseNext = true;
    EXPECT_EQ(create(KeyP, &runs), nullptr);
    auto second = create(KeyT, &runs);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->id(), 2U);
    second.reset();
    const auto third = create(KeyT, &runs);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->id(), 3U);
    // The combination reaches the grabber unchanged.
    EXPECT_EQ(fake->asked, (std::vector<FakeGrabber::Grab>{{1, KeyP}, {2, KeyT}, {3, KeyT}}));
}

TEST_F(GlobalHotKeyTest, FirstConstructionInstallsTheHandlerOnceEvenWhenRefused) {
    int runs = 0;
    EXPECT_EQ(fake->handlerInstalls, 0);
    fake->refuseNext = true;
    EXPECT_EQ(create(KeyP, &runs), nullptr);
    EXPECT_EQ(fake->handlerInstalls, 1);
    const auto p = create(KeyP, &runs);
    const auto t = create(KeyT, &runs);
    EXPECT_EQ(fake->handlerInstalls, 1);
}

TEST_F(GlobalHotKeyTest, PressRunsTheActionOnALaterTurnOnly) {
    int runs = 0;
    const auto hotKey = create(KeyP, &runs);
    ASSERT_NE(hotKey, nullptr);
    fake->press(hotKey->id());
    EXPECT_EQ(runs, 0);
    runLaterTurns();
    EXPECT_EQ(runs, 1);
    runLaterTurns();
    EXPECT_EQ(runs, 1);
    fake->press(hotKey->id());
    fake->press(hotKey->id());
    runLaterTurns();
    EXPECT_EQ(runs, 3);
}

TEST_F(GlobalHotKeyTest, IdIsLookedUpWhenTheScheduledTurnRuns) {
    int runs = 0;
    auto hotKey = create(KeyP, &runs);
    ASSERT_NE(hotKey, nullptr);
    fake->press(hotKey->id());
    hotKey.reset();
    runLaterTurns();
    EXPECT_EQ(runs, 0);
}

TEST_F(GlobalHotKeyTest, UnknownIdsRunNothing) {
    int runs = 0;
    const auto hotKey = create(KeyP, &runs);
    ASSERT_NE(hotKey, nullptr);
    for (const uint32_t unknown : {0U, hotKey->id() + 1, 0xFFFFFFFFU})
        fake->press(unknown);
    runLaterTurns();
    EXPECT_EQ(runs, 0);
}

TEST_F(GlobalHotKeyTest, DestroyingOneLeavesTheOtherWorking) {
    int pRuns = 0;
    int tRuns = 0;
    auto p = create(KeyP, &pRuns);
    const auto t = create(KeyT, &tRuns);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(t, nullptr);
    const uint32_t pId = p->id();
    p.reset();
    EXPECT_EQ(fake->released, std::vector<uint32_t>{pId});
    EXPECT_EQ(fake->held, std::set<uint32_t>{t->id()});
    fake->press(pId);
    fake->press(t->id());
    runLaterTurns();
    EXPECT_EQ(pRuns, 0);
    EXPECT_EQ(tRuns, 1);
}

TEST_F(GlobalHotKeyTest, ActionMayDestroyItsOwnHotKey) {
    std::unique_ptr<GlobalHotKey> hotKey;
    int runs = 0;
    hotKey = GlobalHotKey::create(*registry, KeyP, [&hotKey, &runs] {
        hotKey.reset();
        ++runs;
    });
    ASSERT_NE(hotKey, nullptr);
    const uint32_t id = hotKey->id();
    fake->press(id);
    fake->press(id);
    runLaterTurns();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(fake->held.empty());
}

TEST_F(GlobalHotKeyTest, PressesPendingWhenTheRegistryGoesRunNothing) {
    int runs = 0;
    auto hotKey = create(KeyP, &runs);
    ASSERT_NE(hotKey, nullptr);
    fake->press(hotKey->id());
    hotKey.reset();
    registry.reset();
    runLaterTurns();
    EXPECT_EQ(runs, 0);
}

// The unit tests run on the offscreen platform, which has no key grabs to offer.
TEST(GlobalHotKeyWithoutX11, RegistrationIsRefused) {
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    int runs = 0;
    EXPECT_EQ(GlobalHotKey::create(KeyP, [&runs] { ++runs; }), nullptr);
    EXPECT_FALSE(HotKeyGrabber::create()->grab(1, KeyP));
}

} // namespace
