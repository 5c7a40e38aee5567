#pragma once

// Shared by the date tests: setting the time zone and locale for one test (and restoring them),
// and dates written as texts.

#include "Divodizara/core/Calendar.h"
#include "platform/core/Date.h"

#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace divodizara::test {

// Sets environment variables for its lifetime (nullptr unsets one) and restores the old values.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::initializer_list<std::pair<const char*, const char*>> values) {
        for (auto [name, value] : values) {
            const char* old = std::getenv(name);
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            if (value) ::setenv(name, value, 1);
            else ::unsetenv(name);
        }
    }
    ~ScopedEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else ::unsetenv(it->first.c_str());
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The user's time zone and locale for one test. LC_TIME and LANG are cleared so only LC_ALL speaks.
struct ScopedZoneAndLocale : ScopedEnvironment {
    explicit ScopedZoneAndLocale(const char* zone, const char* locale = "en_US.UTF-8")
        : ScopedEnvironment({{"TZ", zone}, {"LC_ALL", locale}, {"LC_TIME", nullptr}, {"LANG", nullptr}}) {}
};

// An instant written in ISO 8601 with its offset ("2024-03-05T13:45:30.250Z").
inline platform::Date instant(const char* iso) {
    auto date = platform::Date::fromISO8601(iso);
    if (!date) throw std::invalid_argument(iso);
    return *date;
}

// A local time in the current time zone (the components as given, nothing else).
inline platform::Date local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    DateComponents components;
    components.year = year;
    components.month = month;
    components.day = day;
    components.hour = hour;
    components.minute = minute;
    components.second = second;
    auto date = Calendar::current().date(components);
    if (!date) throw std::invalid_argument("no such local date");
    return *date;
}

}  // namespace divodizara::test
