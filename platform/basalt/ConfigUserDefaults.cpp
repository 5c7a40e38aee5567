/*
 * Implements the settings back end by forwarding reads, writes and change subscriptions to the one
 * platform::UserDefaults object it holds by shared pointer. Nothing is cached here, so a value
 * that other code writes straight to that store is what the next read asks for.
 */
#include "platform/basalt/ConfigUserDefaults.h"

#include "platform/foundation/UserDefaults.h"

namespace basalt {

ConfigBackend::~ConfigBackend() = default;

ConfigUserDefaults::ConfigUserDefaults(ServiceEnvironment env)
    // The standard store is never destroyed; the pointer only refers to it.
    : env_(env), defaults_(std::shared_ptr<platform::UserDefaults>(&platform::UserDefaults::standard(),
                                                                   [](platform::UserDefaults*) {})) {}

// env_ keeps its in-class initialiser, so environment() answers production for a given store too.
ConfigUserDefaults::ConfigUserDefaults(std::shared_ptr<platform::UserDefaults> defaults)
    : defaults_(std::move(defaults)) {}

ConfigUserDefaults::~ConfigUserDefaults() = default;

std::optional<platform::DefaultsValue> ConfigUserDefaults::value(const std::string& key) const {
    return defaults_->objectForKey(key);
}

void ConfigUserDefaults::setValue(const std::string& key, platform::DefaultsValue value) {
    defaults_->set(std::move(value), key);
}

platform::AnyPublisher<std::optional<platform::DefaultsValue>> ConfigUserDefaults::changes(const std::string& key) {
    return defaults_->publisher(key);
}

}  // namespace basalt
