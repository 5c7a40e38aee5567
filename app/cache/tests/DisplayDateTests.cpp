// The tile's date text: today and yesterday by the calendar, and the region table by locale.

#include "app/cache/DisplayDate.h"

#include "Divodizara/core/Calendar.h"
#include "platform/core/Clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets an environment variable for the guard's lifetime.
class DisplayDateScopedEnv {
public:
    // Guards on the same variable may nest: they are destroyed in reverse order, so each puts back
    // the value it found.
    DisplayDateScopedEnv(const char* name, const char* value) : name_(name) {
        // Copied into a string because setenv may invalidate the pointer getenv returned. A
        // variable that was unset leaves old_ empty, so the destructor unsets it again instead of
        // setting it to "".
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value, 1);
    }
    ~DisplayDateScopedEnv() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the guard; the callers here pass
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

// The instant of a wall-clock time in Berlin, whatever TZ says. The zone and the date are
// dereferenced unchecked, so pass only times that exist there.
platform::Date berlin(int year, int month, int day, int hour, int minute) {
    auto zone = divodizara::TimeZone::named("Europe/Berlin");
    divodizara::Calendar calendar(*zone, divodizara::Locale("de_DE"));
    divodizara::DateComponents c;
    c.year = year;
    c.month = month;
    c.day = day;
    c.hour = hour;
    c.minute = minute;
    return *calendar.date(c);
}

// Pins the zone, the locale variables and the clock for each test. LC_ALL is left to the cases,
// which set it to override LC_TIME and LANG: the German rows expect 24-hour times although LC_TIME
// stays en_US.
class DisplayDateTextTest : public ::testing::Test {
protected:
    DisplayDateScopedEnv tz_{"TZ", "Europe/Berlin"};
    DisplayDateScopedEnv lcTime_{"LC_TIME", "en_US.UTF-8"};
    DisplayDateScopedEnv lang_{"LANG", "en_US.UTF-8"};
    platform::ScopedManualClock clock_{berlin(2025, 1, 31, 0, 0)};
};

TEST_F(DisplayDateTextTest, TheCalendarDecidesTodayAndYesterdayAroundMidnight) {
    struct Case {
        const char* locale;
        platform::Date now;
        platform::Date date;
        const char* expected;
    };
    // The rows set elapsed time against calendar days. From 00:05 to 23:59 is 23 hours 54 minutes,
    // yet still today; from 23:59 on the 29th to 00:01 on the 31st is only 24 hours 2 minutes, yet
    // two dates back, so it gets the full date.
    const Case cases[] = {
        // Just after midnight: a minute ago was yesterday, the new minute is today.
        {"en_US.UTF-8", berlin(2025, 1, 31, 0, 1), berlin(2025, 1, 30, 23, 59), "Yesterday, 11:59 PM"},
        {"en_US.UTF-8", berlin(2025, 1, 31, 0, 1), berlin(2025, 1, 31, 0, 0), "Today, 12:00 AM"},
        {"de_DE.UTF-8", berlin(2025, 1, 31, 0, 1), berlin(2025, 1, 31, 0, 0), "Today, 00:00"},
        // Late in the evening: this morning is today though more than 21 hours ago...
        {"en_US.UTF-8", berlin(2025, 1, 31, 23, 59), berlin(2025, 1, 31, 0, 5), "Today, 12:05 AM"},
        {"en_US.UTF-8", berlin(2025, 1, 31, 21, 5), berlin(2025, 1, 31, 21, 5), "Today, 9:05 PM"},
        {"de_DE.UTF-8", berlin(2025, 1, 31, 21, 5), berlin(2025, 1, 31, 21, 5), "Today, 21:05"},
        // ...and the day before yesterday is a full date even when less than 48 hours ago.
        {"de_DE.UTF-8", berlin(2025, 1, 31, 0, 1), berlin(2025, 1, 29, 23, 59), "29/01/2025, 23:59"},
        {"en_US.UTF-8", berlin(2025, 1, 31, 0, 1), berlin(2025, 1, 29, 23, 59), "01/29/2025, 11:59 PM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.expected);
        // Lives for one pass of the loop, so the next case starts from the old LC_ALL. The text
        // must follow the variable at each call for these rows to pass in one process.
        DisplayDateScopedEnv locale("LC_ALL", c.locale);
        clock_->setNow(c.now);
        EXPECT_EQ(lumbra::displayText(c.date), c.expected);
    }
}

TEST_F(DisplayDateTextTest, OlderDatesFollowTheRegionTable) {
    clock_->setNow(berlin(2025, 3, 10, 12, 0));
    // 3 February at 8:07 tells the formats apart: day and month are both valid months, so a swap
    // shows as 02/03 against 03/02, and the single-digit hour shows whether it is padded.
    const auto lastMonth = berlin(2025, 2, 3, 8, 7);
    struct Case {
        const char* locale;
        const char* expected;
    };
    const Case cases[] = {
        {"ja_JP.UTF-8", "2025/02/03, 08:07"},
        {"es_ES.UTF-8", "2025/02/03, 08:07"},  // "ES" is in the year-first group
        {"fr_FR.UTF-8", "03/02/2025, 08:07"},
        {"en_GB.UTF-8", "03/02/2025, 08:07"},
        {"en_US.UTF-8", "02/03/2025, 8:07 AM"},
        {"en_CA", "02/03/2025, 8:07 a.m."},
        {"uk_UA.UTF-8", "03/02/2025, 08:07"},
        {"zh_Hans_CN", "03/02/2025, 08:07"},  // a script leaves no region code
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        DisplayDateScopedEnv locale("LC_ALL", c.locale);
        EXPECT_EQ(lumbra::displayText(lastMonth), c.expected);
    }
}

TEST(DisplayDateRegionTest, RegionCodesAndFormatsOfLocaleIdentifiers) {
    struct Case {
        const char* identifier;
        const char* region;
        const char* time;
        const char* full;
    };
    // In each row the full format is a date pattern followed by the time format, whose leading
    // comma joins the two. A bare language stands in for the region, so "en" reads like US and
    // "ja" puts the year first, while "419" takes the day-first default although "ES" does not.
    const Case cases[] = {
        {"en_US", "US", ", h:mm a", "MM/dd/yyyy, h:mm a"},
        {"en_US.UTF-8", "US", ", h:mm a", "MM/dd/yyyy, h:mm a"},  // the POSIX codeset is dropped first
        {"de_DE.UTF-8@euro", "DE", ", HH:mm", "dd/MM/yyyy, HH:mm"},
        {"en", "en", ", h:mm a", "MM/dd/yyyy, h:mm a"},
        {"de", "de", ", HH:mm", "dd/MM/yyyy, HH:mm"},
        {"ja", "ja", ", HH:mm", "yyyy/MM/dd, HH:mm"},
        {"ko_KR.UTF-8", "KR", ", HH:mm", "yyyy/MM/dd, HH:mm"},
        {"es_419", "419", ", HH:mm", "dd/MM/yyyy, HH:mm"},
        {"fr_CA", "CA", ", h:mm a", "MM/dd/yyyy, h:mm a"},
        {"ru_RU", "RU", ", HH:mm", "dd/MM/yyyy, HH:mm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        EXPECT_EQ(lumbra::displayRegionCode(c.identifier), c.region);
        EXPECT_EQ(lumbra::displayTimeFormat(c.identifier), c.time);
        EXPECT_EQ(lumbra::displayDateTimeFormat(c.identifier), c.full);
    }
}

}  // namespace
