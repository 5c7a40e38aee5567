#pragma once

// The application's own system loggers: one subsystem (the main bundle's identifier, else
// "com.qendro.Lumbra") and one logger per category.
//
//   Log::lifecycle().notice("applicationWillFinishLaunching, preludePassed: %{bool}d", passed);
//   Log::recents().notice("Pruned %{public}s in %ld ms", name, count);
//
// Dynamic text is public in these loggers: a text argument shows in the clear unless it is wrapped
// in platform::LogArg::priv(). Numbers and flags are public as always.

#include "platform/core/Logger.h"

#include <string>
#include <utility>

namespace platform {
class Bundle;
}

namespace lumbra {

class SystemLog {
public:
    SystemLog(std::string subsystem, std::string category) : logger_(std::move(subsystem), std::move(category)) {}

    const platform::Logger& logger() const { return logger_; }
    const std::string& subsystem() const { return logger_.subsystem(); }
    const std::string& category() const { return logger_.category(); }

    template <class... Args>
    void log(platform::LogLevel level, platform::LogFormat format, Args&&... args) const {
        logger_.log(level, format, {publicText(platform::LogArg(std::forward<Args>(args)))...});
    }
    template <class... Args>
    void debug(platform::LogFormat format, Args&&... args) const {
        log(platform::LogLevel::debug, format, std::forward<Args>(args)...);
    }
    template <class... Args>
    void info(platform::LogFormat format, Args&&... args) const {
        log(platform::LogLevel::info, format, std::forward<Args>(args)...);
    }
    template <class... Args>
    void notice(platform::LogFormat format, Args&&... args) const {
        log(platform::LogLevel::notice, format, std::forward<Args>(args)...);
    }
    template <class... Args>
    void error(platform::LogFormat format, Args&&... args) const {
        log(platform::LogLevel::error, format, std::forward<Args>(args)...);
    }
    template <class... Args>
    void fault(platform::LogFormat format, Args&&... args) const {
        log(platform::LogLevel::fault, format, std::forward<Args>(args)...);
    }

private:
    static platform::LogArg publicText(platform::LogArg arg) {
        if (arg.kind() == platform::LogArg::Kind::text && arg.privacy() == platform::LogArg::Privacy::automatic)
            return platform::LogArg::pub(std::move(arg));
        return arg;
    }

    platform::Logger logger_;
};

class Log {
public:
    Log() = delete;

    // Decided once, at the first use of any logger, and kept for the whole process.
    static const std::string& subsystem();
    // The subsystem a bundle gives: its identifier, else "com.qendro.Lumbra".
    static std::string subsystemFor(const platform::Bundle& bundle);

    static const SystemLog& lifecycle();
    static const SystemLog& recents();
    static const SystemLog& ui();
    static const SystemLog& perf();
    static const SystemLog& whatsnew();
};

}  // namespace lumbra
