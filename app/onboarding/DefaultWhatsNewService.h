#pragma once

// Where the release notes come from. DefaultWhatsNewService hands out the list this build carries,
// built on the first request and kept for the life of the process. Main thread.

#include "app/onboarding/WhatsNewData.h"

#include <optional>

namespace lumbra {

class WhatsNewServiceProtocol {
public:
    virtual ~WhatsNewServiceProtocol() = default;
    // The release notes, or none.
    virtual std::optional<WhatsNewData> whatsNewData() = 0;
};

class DefaultWhatsNewService final : public WhatsNewServiceProtocol {
public:
    // The embedded list; the first call builds it and logs "Loaded %ld embedded releases".
    std::optional<WhatsNewData> whatsNewData() override;

private:
    std::optional<WhatsNewData> cachedData_;
};

}  // namespace lumbra
