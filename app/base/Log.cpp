/*
 * Creates each logger on its first call, from the cached subsystem and a fixed category, and never
 * frees it, so references handed out stay valid even during static destruction.
 */
#include "app/base/Log.h"

#include "platform/core/Bundle.h"

namespace lumbra {

std::string Log::subsystemFor(const platform::Bundle& bundle) {
    auto identifier = bundle.bundleIdentifier();
    // A missing identifier and an empty one both take the fallback, so the subsystem is never an
    // empty string.
    return identifier && !identifier->empty() ? *identifier : std::string("com.qendro.Lumbra");
}

const std::string& Log::subsystem() {
    static const std::string* value = new std::string(subsystemFor(platform::Bundle::main()));
    return *value;
}

const SystemLog& Log::lifecycle() {
    static const SystemLog* log = new SystemLog(subsystem(), "lifecycle");
    return *log;
}

const SystemLog& Log::recents() {
    static const SystemLog* log = new SystemLog(subsystem(), "recents");
    return *log;
}

const SystemLog& Log::ui() {
    static const SystemLog* log = new SystemLog(subsystem(), "ui");
    return *log;
}

const SystemLog& Log::perf() {
    static const SystemLog* log = new SystemLog(subsystem(), "perf");
    return *log;
}

const SystemLog& Log::whatsnew() {
    static const SystemLog* log = new SystemLog(subsystem(), "whatsnew");
    return *log;
}

}  // namespace lumbra
