#pragma once

#include "app/PinApp.h"
#include "pins/PinPicture.h"
#include "platform/ScreenFrames.h"
#include "platform/WindowSystem.h"
#include "system/GlobalHotKey.h"
#include "tests/FakeHotKeyGrabber.h"

#include <QCoreApplication>
#include <QEvent>

#include <functional>
#include <memory>
#include <set>

// Lets the calls queued so far and the deferred deletions run.
inline void turn() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A Tavrin whose hot keys come from a fake system of key grabs that gives out every combination
// no other program holds.
class TavrinOverFakeKeys {
public:
    virtual ~TavrinOverFakeKeys() = default;

    // Starts Tavrin anew with the settings as they are; `heldElsewhere` are the combinations
    // other programs hold. `beforeLaunch` sees the controller before it launches.
    void start(std::set<int> heldElsewhere = {},
               const std::function<void(PinApp&)>& beforeLaunch = {}) {
        stop();
        auto grabber = std::make_unique<FakeHotKeyGrabber>();
        fake = grabber.get();
        fake->heldElsewhere = std::move(heldElsewhere);
        registry = std::make_unique<GlobalHotKey::Registry>(std::move(grabber));
        app =
            std::make_unique<PinApp>(WindowSystem::create(), [] { return ScreenFrames::Layout(); });
        app->shortcuts().setRegistry(*registry);
        if (beforeLaunch)
            beforeLaunch(*app);
        app->launch();
    }
    // The last controller writes its pins as it goes; what a test keeps of it goes first.
    virtual void stop() {
        app.reset();
        registry.reset();
        fake = nullptr;
        PinPicture::waitForWork();
        turn();
    }

    std::unique_ptr<GlobalHotKey::Registry> registry;
    FakeHotKeyGrabber* fake = nullptr;
    std::unique_ptr<PinApp> app;
};
