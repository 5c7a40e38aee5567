#pragma once

// Keeps the platform's review-request action and the values a review-prompt rule would need. No
// such rule exists: the application never asks for a review. Linux has no store to review in, so
// the action captured from the main window's content is always absent; the service keeps its
// shape so a rule could be added without touching its callers. Main thread only.

#include "platform/core/Date.h"

#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace platform {
class UserDefaults;
}

namespace lumbra {

class ReviewPromptService {
public:
    // A moment of success waiting to be used for a prompt; nothing sets one.
    enum class Peak : int { drop = 1, multiDrop = 2, milestone = 3, bigBatch = 4 };
    static std::optional<Peak> peakFromRawValue(int rawValue);

    // Made on first use, never freed.
    static ReviewPromptService& shared();

    // `defaults` is where a rule would keep its counts (the standard defaults for the shared one).
    explicit ReviewPromptService(platform::UserDefaults& defaults);

    std::optional<std::function<void()>> reviewAction;
    std::optional<Peak> pendingPeak;
    platform::UserDefaults& defaults;
    // The present moment, from the clock in force (platform::Clock), so tests drive it as any other.
    platform::Date now() const;
    // The bundle's "CFBundleShortVersionString", or "—" when it is missing.
    std::function<std::string()> appVersion;
    bool isAppStoreBuild = false;

    // Replaces the kept action with the one the content's environment offers now.
    void capture(std::optional<std::function<void()>> action);
};

// Captures the review action into the service (the shared one by default) each time the content
// comes on screen, making the service on first use. The action is the platform's: there is none
// here, so the kept action stays absent. The main window's scene applies it last.
void captureReviewPrompt(QWidget* content, std::function<ReviewPromptService&()> service = {});

}  // namespace lumbra
