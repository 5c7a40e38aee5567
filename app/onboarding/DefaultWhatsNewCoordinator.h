#pragma once

// Decides at launch whether to show the release notes. The release notes and their window are not
// built yet, so the decision has nothing to show.

namespace lumbra {

class DefaultWhatsNewCoordinator {
public:
    // Made on first use, never freed.
    static DefaultWhatsNewCoordinator& shared();

    // Does nothing until the onboarding has been passed; then would compare the running version
    // with the one of the last launch and show the notes after an update.
    void checkAndShowIfNeeded();

    int checks = 0;

private:
    DefaultWhatsNewCoordinator() = default;
};

}  // namespace lumbra
