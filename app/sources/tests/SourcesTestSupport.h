#pragma once

// Shared pieces of the sources tests: a signals service of the test's own that records what is
// sent, and small file helpers inside the test's temporary home.

#include "app/base/LBSignal.h"

#include "platform/basalt/SignalsService.h"
#include "platform/core/PlatformPaths.h"

#include <any>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace lumbra::test {

class SignalRecorder {
public:
    SignalRecorder() {
        service.setHook([this](const std::any& value) {
            std::lock_guard lock(mutex_);
            values_.push_back(value);
        });
    }
    template <class T>
    std::vector<T> all() const {
        std::lock_guard lock(mutex_);
        std::vector<T> out;
        for (const auto& v : values_)
            if (auto* t = std::any_cast<T>(&v)) out.push_back(*t);
        return out;
    }
    size_t count() const {
        std::lock_guard lock(mutex_);
        return values_.size();
    }
    // Every signal sent, in the order sent.
    std::vector<std::any> values() const {
        std::lock_guard lock(mutex_);
        return values_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        values_.clear();
    }
    basalt::SignalsService service;

private:
    mutable std::mutex mutex_;
    std::vector<std::any> values_;
};

inline std::string homePath(const std::string& rel) { return platform::PlatformPaths::home() + "/" + rel; }

inline std::string makeFile(const std::string& path, const std::string& text = "x") {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path;
}

inline std::string makeDir(const std::string& path) {
    std::filesystem::create_directories(path);
    return path;
}

}  // namespace lumbra::test
