/*
 * Tests the hot key logic without a display, through a fake grabber that a registry owns and the
 * fixture keeps a plain pointer to. The tests create hot keys in that registry, simulate presses
 * on the fake and then deliver posted events by hand, which makes the gap between a press and its
 * action visible. Ids link the two sides: a press carries only a number, and the hot key is looked
 * up when the scheduled turn runs. The last test goes through the real platform grabber instead
 * and expects a refusal.
 */
#include "system/GlobalHotKey.h"
#include "platform/HotKeyGrabber.h"
#include "tests/FakeHotKeyGrabber.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace {

constexpr QKeyCombination KeyP = GlobalHotKey::pinClipboardKeys;
constexpr QKeyCombination KeyT = GlobalHotKey::newNoteKeys;

using FakeGrabber = FakeHotKeyGrabber;

class GlobalHotKeyTest : public ::testing::Test {
protected:
    GlobalHotKeyTest() {
        auto grabber = std::make_unique<FakeGrabber>();
        // The pointer is taken before ownership moves into the registry and is valid only as long
        // as the registry lives.
        fake = grabber.get();
        registry = std::make_unique<GlobalHotKey::Registry>(std::move(grabber));
    }

    // The action writes through runs, so the counter must outlive any turn that is still
    // scheduled. The check inside fails if a press calls the action directly.
    std::unique_ptr<GlobalHotKey> create(QKeyCombination keys, int* runs) {
        return GlobalHotKey::create(*registry, keys, [this, runs] {
            EXPECT_FALSE(fake->insideHandler) << "the action ran inside the event handler";
            ++*runs;
        });
    }

    // Delivers what is queued at this moment without entering an event loop, so a test decides
    // when the later turn happens.
    static void runLaterTurns() { QCoreApplication::sendPostedEvents(); }

    std::unique_ptr<GlobalHotKey::Registry> registry;
    FakeGrabber* fake = nullptr;
};

// A refused attempt uses up its id too: the refusal takes 1, the next hot key gets 2, and the one
// after it gets 3 although 2 has been released.
TEST_F(GlobalHotKeyTest, IdsStartAtOneAndAreNeverHandedOutTwice) {
    int runs = 0;
    fake->refuseNext = HotKeyGrabber::Refusal::unavailable;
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
    // The registry alone installs nothing; the first attempt to create a hot key does.
    EXPECT_EQ(fake->handlerInstalls, 0);
    fake->refuseNext = HotKeyGrabber::Refusal::unavailable;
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
    // Two presses before a turn are not merged: the count goes from 1 to 3.
    fake->press(hotKey->id());
    runLaterTurns();
    EXPECT_EQ(runs, 3);
}

TEST_F(GlobalHotKeyTest, IdIsLookedUpWhenTheScheduledTurnRuns) {
    int runs = 0;
    auto hotKey = create(KeyP, &runs);
    ASSERT_NE(hotKey, nullptr);
    fake->press(hotKey->id());
    // The turn is already scheduled here, so it must find the id gone and not reach the destroyed
    // hot key.
    hotKey.reset();
    runLaterTurns();
    EXPECT_EQ(runs, 0);
}

TEST_F(GlobalHotKeyTest, UnknownIdsRunNothing) {
    int runs = 0;
    const auto hotKey = create(KeyP, &runs);
    ASSERT_NE(hotKey, nullptr);
    // The hot key has id 1 here, so these are 0, 2 and the largest 32-bit value.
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
    // Saved because the id is still needed after the hot key is gone, for the release check and
    // for a late press.
    const uint32_t pId = p->id();
    p.reset();
    EXPECT_EQ(fake->released, std::vector<uint32_t>{pId});
    EXPECT_EQ(fake->heldIds(), std::set<uint32_t>{t->id()});
    fake->press(pId);
    fake->press(t->id());
    runLaterTurns();
    EXPECT_EQ(pRuns, 0);
    EXPECT_EQ(tRuns, 1);
}

TEST_F(GlobalHotKeyTest, ActionMayDestroyItsOwnHotKey) {
    std::unique_ptr<GlobalHotKey> hotKey;
    int runs = 0;
    // The action reads its captures after the reset, so the callable has to survive the
    // destruction of the hot key it belongs to. The second press, already pending, then finds no
    // such id, which keeps runs at 1.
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
    // The hot key goes before its registry. From here on the fake is destroyed too and must not be
    // touched.
    registry.reset();
    runLaterTurns();
    EXPECT_EQ(runs, 0);
}

TEST_F(GlobalHotKeyTest, ARefusalSaysWhy) {
    using Refusal = HotKeyGrabber::Refusal;
    for (const Refusal expected :
         {Refusal::heldElsewhere, Refusal::heldHere, Refusal::noSuchKey, Refusal::unavailable}) {
        fake->refuseNext = expected;
        int runs = 0;
        // Starts at a reason other than the expected one, so that a create() which leaves it alone
        // fails the test.
        Refusal said = expected == Refusal::unavailable ? Refusal::noSuchKey : Refusal::unavailable;
        EXPECT_EQ(GlobalHotKey::create(
                      *registry, KeyP, [&runs] { ++runs; }, &said),
                  nullptr);
        EXPECT_EQ(said, expected);
    }
    // A taken combination leaves the reason alone.
    Refusal untouched = Refusal::noSuchKey;
    EXPECT_NE(GlobalHotKey::create(
                  *registry, KeyP, [] {}, &untouched),
              nullptr);
    EXPECT_EQ(untouched, Refusal::noSuchKey);
}

// The unit tests run on the offscreen platform, which has no key grabs to offer.
TEST(GlobalHotKeyWithoutX11, RegistrationIsRefused) {
    // An application object exists, so the refusal below comes from the platform and not from a
    // missing application.
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    int runs = 0;
    HotKeyGrabber::Refusal why = HotKeyGrabber::Refusal::heldElsewhere;
    EXPECT_EQ(GlobalHotKey::create(
                  KeyP, [&runs] { ++runs; }, &why),
              nullptr);
    EXPECT_EQ(why, HotKeyGrabber::Refusal::unavailable);
    EXPECT_EQ(HotKeyGrabber::create()->grab(1, KeyP), HotKeyGrabber::Refusal::unavailable);
}

} // namespace
