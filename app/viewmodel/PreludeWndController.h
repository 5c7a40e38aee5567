#pragma once

// The onboarding holder the application delegate makes at launch. It carries only the delegate.

namespace lumbra {

class AppDelegate;

class PreludeWndController {
public:
    explicit PreludeWndController(AppDelegate* appDelegate) : appDelegate(appDelegate) {}

    AppDelegate* appDelegate;
};

}  // namespace lumbra
