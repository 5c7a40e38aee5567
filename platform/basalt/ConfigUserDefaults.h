#pragma once

// The settings back end over the application's user defaults (platform::UserDefaults).

#include "platform_basalt_export.h"

#include "platform/basalt/ConfigBackend.h"

#include <memory>

namespace platform {
class UserDefaults;
}

namespace basalt {

// The environments a service runs in. The application always runs in production: its settings
// live in the standard user defaults.
enum class ServiceEnvironment { production };

class PLATFORM_BASALT_EXPORT ConfigUserDefaults final : public ConfigBackend {
public:
    // The standard user defaults of the application.
    explicit ConfigUserDefaults(ServiceEnvironment env);
    // A given store (another domain, or a temporary file in tests).
    explicit ConfigUserDefaults(std::shared_ptr<platform::UserDefaults> defaults);
    ~ConfigUserDefaults() override;

    ServiceEnvironment environment() const { return env_; }
    platform::UserDefaults& defaults() const { return *defaults_; }

    std::optional<platform::DefaultsValue> value(const std::string& key) const override;
    void setValue(const std::string& key, platform::DefaultsValue value) override;
    platform::AnyPublisher<std::optional<platform::DefaultsValue>> changes(const std::string& key) override;

private:
    ServiceEnvironment env_ = ServiceEnvironment::production;
    std::shared_ptr<platform::UserDefaults> defaults_;
};

}  // namespace basalt
