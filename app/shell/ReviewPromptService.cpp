/*
 * Holds the review action and hands it over whenever the main content is shown. An event filter on
 * the content widget sees the show and queues a capture on the main queue, which stores the
 * platform's action, absent here, in the service.
 */
#include "app/shell/ReviewPromptService.h"

#include "platform/core/Bundle.h"
#include "platform/core/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/UserDefaults.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace lumbra {

namespace {

// Linux offers no store review request.
std::optional<std::function<void()>> platformReviewAction() { return std::nullopt; }

// The watched widget is its parent, so Qt deletes the filter together with the content.
class ReviewCaptureFilter : public QObject {
public:
    ReviewCaptureFilter(QWidget* content, std::function<ReviewPromptService&()> service)
        : QObject(content), service_(std::move(service)) {
        setObjectName(QStringLiteral("ReviewPromptCaptureModifier"));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The capture runs after the current event, and the block holds its own copy of service_,
        // so it does not need the filter to live that long.
        if (event->type() == QEvent::Show)
            platform::DispatchQueue::main()->async([service = service_] { service().capture(platformReviewAction()); });
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<ReviewPromptService&()> service_;
};

}  // namespace

std::optional<ReviewPromptService::Peak> ReviewPromptService::peakFromRawValue(int rawValue) {
    // Without this check a stored 5 would be cast to a Peak that has no enumerator; 4 still gives
    // bigBatch.
    if (rawValue < 1 || rawValue > 4) return std::nullopt;
    return static_cast<Peak>(rawValue);
}

ReviewPromptService& ReviewPromptService::shared() {
    static auto* service = new ReviewPromptService(platform::UserDefaults::standard());
    return *service;
}

ReviewPromptService::ReviewPromptService(platform::UserDefaults& defaults)
    : defaults(defaults),
      appVersion([] { return platform::Bundle::main().shortVersion().value_or("—"); }) {}

platform::Date ReviewPromptService::now() const { return platform::Clock::current().now(); }

void ReviewPromptService::capture(std::optional<std::function<void()>> action) { reviewAction = std::move(action); }

void captureReviewPrompt(QWidget* content, std::function<ReviewPromptService&()> service) {
    if (!content) return;
    // Resolved only when a capture runs, so installing the filter does not make the shared
    // service.
    if (!service) service = [] () -> ReviewPromptService& { return ReviewPromptService::shared(); };
    content->installEventFilter(new ReviewCaptureFilter(content, std::move(service)));
}

}  // namespace lumbra
