#pragma once

#include "platform/HotKeyGrabber.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <vector>

// Stands in for the system's key grabs: combinations "other programs" hold are refused as such,
// a combination is given out once, the next grab can be refused on request, and keys are pressed
// on request from inside the press handler as the system would.
class FakeHotKeyGrabber final : public HotKeyGrabber {
public:
    struct Grab {
        uint32_t id;
        QKeyCombination keys;
        bool operator==(const Grab&) const = default;
    };

    void setPressHandler(PressHandler handler) override {
        ++handlerInstalls;
        m_handler = std::move(handler);
    }

    std::optional<Refusal> grab(uint32_t id, QKeyCombination keys) override {
        asked.push_back({id, keys});
        if (const std::optional<Refusal> refusal = std::exchange(refuseNext, std::nullopt))
            return refusal;
        if (heldElsewhere.contains(keys.toCombined()))
            return Refusal::heldElsewhere;
        if (held.contains(id) || idOf(keys))
            return Refusal::heldHere;
        held.emplace(id, keys);
        return std::nullopt;
    }

    void release(uint32_t id) override {
        held.erase(id);
        released.push_back(id);
    }

    // A press as the system reports it, from inside its event handling.
    void press(uint32_t id) {
        ASSERT_TRUE(m_handler);
        insideHandler = true;
        m_handler(id);
        insideHandler = false;
    }

    // A press of a combination: reported only when it is held here.
    void press(QKeyCombination keys) {
        if (const std::optional<uint32_t> id = idOf(keys))
            press(*id);
    }

    std::set<uint32_t> heldIds() const {
        std::set<uint32_t> ids;
        for (const auto& [id, keys] : held)
            ids.insert(id);
        return ids;
    }

    std::optional<uint32_t> idOf(QKeyCombination keys) const {
        const auto found = std::find_if(held.begin(), held.end(),
                                        [keys](const auto& entry) { return entry.second == keys; });
        return found == held.end() ? std::nullopt : std::optional(found->first);
    }

    int handlerInstalls = 0;
    std::optional<Refusal> refuseNext;
    bool insideHandler = false;
    std::set<int> heldElsewhere; // combined key values another program holds
    std::vector<Grab> asked;
    std::map<uint32_t, QKeyCombination> held;
    std::vector<uint32_t> released;

private:
    PressHandler m_handler;
};
