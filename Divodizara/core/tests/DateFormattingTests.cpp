/*
 * Checks the text made from dates and the dates read back from text, for patterns, locale styles,
 * day and month names, ISO 8601 and integer literals. Cached formatters are shared per pattern,
 * while zone and locale are taken anew at each call unless a formatter was given its own. The
 * tests therefore run the same patterns under several scoped settings, and build local() values
 * inside the same scope. Reading is strict: text that does not match as a whole gives an empty
 * optional, never a nearby date.
 */
#include "Divodizara/core/DateFormatting.h"

#include "Divodizara/core/tests/DateTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace divodizara {
namespace {

using platform::Date;
using test::instant;
using test::local;
using test::ScopedZoneAndLocale;
using Style = DateFormatter::Style;

// One instant, 5 March 2024 at 23:30 UTC: still the 5th in New York, already the 6th in Berlin and
// Tokyo.
constexpr const char* kLateOnTheFifth = "2024-03-05T23:30:00Z";

TEST(DateFormatting, AsStringWithoutPatternFollowsTheTimeZoneOfEachCall) {
    struct Case {
        const char* zone;
        const char* expected;
    };
    // The instant is 18:30 in New York, 00:30 in Berlin and 08:30 in Tokyo. The month has no
    // leading zero but the day has one, as in "2024-3-05".
    const Case cases[] = {
        {"America/New_York", "2024-3-05"},
        {"Europe/Berlin", "2024-3-06"},
        {"Asia/Tokyo", "2024-3-06"},
        {"UTC", "2024-3-05"},
    };
    // The default formatter is shared and made once; it must still use the zone of the moment.
    for (const auto& c : cases) {
        ScopedZoneAndLocale zone(c.zone);
        EXPECT_EQ(asString(instant(kLateOnTheFifth)), c.expected) << c.zone;
        // Leaving the pattern out must equal asking for "y-M-dd".
        EXPECT_EQ(asString(instant(kLateOnTheFifth), "y-M-dd"), c.expected) << c.zone;
    }
}

TEST(DateFormatting, AsStringAtAnyTimeOfDayGivesTheLocalDay) {
    ScopedZoneAndLocale zone("Europe/Berlin");
    // 00:59:59 in Berlin is 23:59:59 UTC on the 4th, so a day taken in UTC would fail for hour 0.
    for (int hour : {0, 9, 23}) EXPECT_EQ(asString(local(2024, 3, 5, hour, 59, 59)), "2024-3-05") << hour;
    EXPECT_EQ(asString(local(2024, 12, 25, 8)), "2024-12-25");
}

TEST(DateFormatting, CachedFormattersAreSharedPerPatternExactly) {
    auto first = DateFormatter::with("HH:mm");
    // This compares pointers: equal patterns must return the very same object, not just an equal
    // one.
    EXPECT_EQ(first, DateFormatter::with("HH:mm"));
    // Case matters in a pattern: HH counts hours from 0 to 23 and hh from 1 to 12. A cache that
    // ignored case would mix them up.
    EXPECT_NE(first, DateFormatter::with("hh:mm"));
    EXPECT_EQ(first->dateFormat(), "HH:mm");
    EXPECT_EQ(DateFormatter::with("y-M-dd")->dateFormat(), "y-M-dd");

    ScopedZoneAndLocale zone("Asia/Tokyo");
    // 03:04 UTC is 12:04 in Tokyo. The noon hour stays 12 in both patterns, and the second one
    // marks it PM.
    EXPECT_EQ(asString(instant("2024-03-05T03:04:05Z"), "HH:mm"), "12:04");
    EXPECT_EQ(asString(instant("2024-03-05T03:04:05Z"), "hh:mm a"), "12:04 PM");
}

TEST(DateFormatting, ConcurrentFirstRequestsAndFormattingShareOneFormatter) {
    ScopedZoneAndLocale zone("Europe/Berlin");
    const Date date = instant("2024-03-05T12:00:00Z");
    // The vector has its full size before any thread starts and each thread writes only its own
    // slot, so the slots need no lock.
    std::vector<std::shared_ptr<const DateFormatter>> seen(8);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            // This pattern is only looked up and compared by pointer. The one used for formatting
            // below quotes its literal word, because unquoted letters are read as pattern fields.
            seen[static_cast<std::size_t>(i)] = DateFormatter::with("yyyy.MM.dd HH:mm:ss (concurrent)");
            for (int n = 0; n < 200; ++n) {
                // 12:00 UTC is 13:00 in Berlin and n % 5 adds up to four hours, so the hour runs
                // from 13 to 17 and its second digit stays a single one.
                const Date at = date + 3600.0 * (n % 5);
                const std::string expected = "2024.03.05 1" + std::to_string(3 + n % 5) + ":00:00 (concurrent)";
                // Counting mismatches leaves one check after the join instead of up to 1600
                // failure messages from eight threads.
                if (asString(at, "yyyy.MM.dd HH:mm:ss '(concurrent)'") != expected) ++wrong;
            }
        });
    }
    // The joins must come before seen and wrong are read, and before the scoped zone ends.
    // Destroying a thread that is still joinable would end the program.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    for (const auto& formatter : seen) EXPECT_EQ(formatter, seen.front());
}

TEST(DateFormatting, PatternsUseTheCurrentLocale) {
    struct Case {
        const char* locale;
        const char* expected;
    };
    // The pattern fixes order and punctuation and the locale supplies only the names. That is why
    // German reads "5 März" here, without the full stop that its own long style puts after the
    // day.
    const Case cases[] = {
        {"en_US.UTF-8", "Tuesday, 5 March 2024"},
        {"de_DE.UTF-8@euro", "Dienstag, 5 März 2024"},
        {"fr_FR", "mardi, 5 mars 2024"},
        {"C", "Tuesday, 5 March 2024"},
        {"POSIX", "Tuesday, 5 March 2024"},
    };
    for (const auto& c : cases) {
        ScopedZoneAndLocale zone("Europe/Berlin", c.locale);
        EXPECT_EQ(string(local(2024, 3, 5, 10), "EEEE, d MMMM yyyy"), c.expected) << c.locale;
    }
}

TEST(DateFormatting, StylesFollowTheLocale) {
    struct Case {
        const char* locale;
        // The three style functions share one signature, so a single table can drive them all.
        std::string (*format)(Date, Style);
        Style style;
        const char* expected;
    };
    const Case cases[] = {
        {"en_US.UTF-8", dateString, Style::shortStyle, "3/5/24"},
        {"en_US.UTF-8", dateString, Style::mediumStyle, "Mar 5, 2024"},
        {"en_US.UTF-8", dateString, Style::fullStyle, "Tuesday, March 5, 2024"},
        {"de_DE.UTF-8", dateString, Style::mediumStyle, "05.03.2024"},
        {"de_DE.UTF-8", dateString, Style::longStyle, "5. März 2024"},
        {"en_US.UTF-8", timeString, Style::shortStyle, "1:45\u202fPM"},
        {"de_DE.UTF-8", timeString, Style::mediumStyle, "13:45:30"},
        {"en_GB.UTF-8", dateTimeString, Style::shortStyle, "05/03/2024, 13:45"},
        {"en_US.UTF-8", dateString, Style::noStyle, ""},
        {"en_US.UTF-8", dateTimeString, Style::noStyle, ""},
    };
    for (const auto& c : cases) {
        ScopedZoneAndLocale zone("Europe/Berlin", c.locale);
        EXPECT_EQ(c.format(local(2024, 3, 5, 13, 45, 30), c.style), c.expected) << c.locale << " " << int(c.style);
    }
}

TEST(DateFormatting, DayAndMonthNamesStandAloneInTheLocale) {
    struct Case {
        const char* locale;
        const char* days[3];    // full, threeLetters, oneLetter
        const char* months[3];  // full, threeLetters, oneLetter
    };
    // The threeLetters style is the locale's abbreviation and not a cut of the full name: German
    // has "Di" with two letters, and Russian "март" with four.
    const Case cases[] = {
        {"en_US.UTF-8", {"Tuesday", "Tue", "T"}, {"March", "Mar", "M"}},
        {"de_DE.UTF-8", {"Dienstag", "Di", "D"}, {"März", "Mär", "M"}},
        // Russian names a month on its own in the nominative ("март"), in a date in the genitive.
        {"ru_RU.UTF-8", {"вторник", "вт", "В"}, {"март", "март", "М"}},
    };
    for (const auto& c : cases) {
        ScopedZoneAndLocale zone("America/New_York", c.locale);
        // The date is noon in the scoped zone, so it has to be built inside the loop, once that
        // zone is set.
        const Date date = local(2024, 3, 5, 12);
        EXPECT_EQ(dayName(date, DayNameStyle::full), c.days[0]) << c.locale;
        EXPECT_EQ(dayName(date, DayNameStyle::threeLetters), c.days[1]) << c.locale;
        EXPECT_EQ(dayName(date, DayNameStyle::oneLetter), c.days[2]) << c.locale;
        EXPECT_EQ(monthName(date, MonthNameStyle::full), c.months[0]) << c.locale;
        EXPECT_EQ(monthName(date, MonthNameStyle::threeLetters), c.months[1]) << c.locale;
        EXPECT_EQ(monthName(date, MonthNameStyle::oneLetter), c.months[2]) << c.locale;
    }
}

TEST(DateFormatting, ISO8601TextIsUTCWithWesternDigitsAndCutMilliseconds) {
    struct Case {
        double seconds;
        const char* expected;
    };
    // Seconds count from the start of 2001 in UTC. Milliseconds are cut towards the earlier time:
    // 0.9999 gives .999, and -0.5 gives .500 of the last second of 2000.
    const Case cases[] = {
        {0.0, "2001-01-01T00:00:00.000Z"},
        {0.9999, "2001-01-01T00:00:00.999Z"},
        {-0.5, "2000-12-31T23:59:59.500Z"},
        {731'461'530.25, "2024-03-06T23:45:30.250Z"},
    };
    for (const char* zone : {"UTC", "Asia/Tokyo", "America/New_York"}) {
        // Arabic locales write Arabic-Indic digits by default; the ISO text must not.
        for (const char* locale : {"en_US.UTF-8", "ar_EG.UTF-8", "th_TH.UTF-8"}) {
            // Neither setting may show in the text. A local zone would shift the hours, and a Thai
            // calendar could write the year as 2567.
            ScopedZoneAndLocale settings(zone, locale);
            for (const auto& c : cases)
                EXPECT_EQ(iso8601String(Date(c.seconds)), c.expected) << zone << " " << locale << " " << c.seconds;
        }
    }
}

TEST(DateFormatting, ISO8601TextIsReadWithTheZoneItNames) {
    for (const char* zone : {"UTC", "Asia/Tokyo", "America/New_York"}) {
        ScopedZoneAndLocale settings(zone);
        // An offset written as +0000 is read here; the text written by iso8601String ends in Z and
        // is read further down.
        EXPECT_EQ(dateFromISO8601String("2001-01-01T00:00:00.000+0000"), Date(0.0)) << zone;
        EXPECT_EQ(dateFromISO8601String("2001-01-01T01:00:00.000+0100"), Date(0.0)) << zone;
        // 19:00 at five hours behind UTC is midnight UTC of the next day, so only the quarter
        // second remains.
        EXPECT_EQ(dateFromISO8601String("2000-12-31T19:00:00.250-0500"), Date(0.25)) << zone;
        // The text this library writes reads back.
        EXPECT_EQ(dateFromISO8601String(iso8601String(Date(731'461'530.25))), Date(731'461'530.25)) << zone;
        // In turn these lack milliseconds, have a space for the T, name month 13, carry extra
        // text, are empty or are no date. Each one must be refused.
        for (const char* bad : {"2001-01-01T00:00:00+0000", "2001-01-01 00:00:00.000+0000", "2001-13-01T00:00:00.000+0000",
                                "2001-01-01T00:00:00.000+0000 trailing", "", "yesterday"})
            EXPECT_EQ(dateFromISO8601String(bad), std::nullopt) << zone << " '" << bad << "'";
    }
}

TEST(DateFormatting, IntegerLiteralIsLocalMidnightOfItsDigits) {
    // The zones lie on both sides of UTC. Midnight in Kiritimati, 14 hours ahead, is 10:00 UTC on
    // the day before.
    for (const char* zone : {"Europe/Berlin", "America/New_York", "Pacific/Kiritimati"}) {
        ScopedZoneAndLocale settings(zone);
        EXPECT_EQ(dateFromIntegerLiteral(20240305), local(2024, 3, 5)) << zone;
        EXPECT_EQ(dateFromIntegerLiteral(20240229), local(2024, 2, 29)) << zone;
        // Nothing carries here, unlike in Calendar::date: month 13, 29 February 2023 and day 0 are
        // refused, as are zero and negative numbers.
        for (std::int64_t bad : {20241305LL, 20230229LL, 20240100LL, -20240305LL, 0LL})
            EXPECT_EQ(dateFromIntegerLiteral(bad), std::nullopt) << zone << " " << bad;
    }
}

TEST(DateFormatting, FromStringUsesTheGivenZoneOrTheCurrentOne) {
    ScopedZoneAndLocale settings("America/New_York");
    const Locale german("de_DE");
    // No zone is given, so the text means midnight in New York.
    EXPECT_EQ(fromString("05.03.2024", "dd.MM.yyyy", german), local(2024, 3, 5));
    // Midnight of the 5th in Tokyo, nine hours ahead, is 15:00 UTC on the 4th.
    EXPECT_EQ(fromString("05.03.2024", "dd.MM.yyyy", german, TimeZone::named("Asia/Tokyo")),
              instant("2024-03-04T15:00:00Z"));
    EXPECT_EQ(fromString("5. März 2024 14:30", "d. MMMM yyyy HH:mm", german), local(2024, 3, 5, 14, 30));
    // A time alone is a time on 1 January 2000, as the platform formatter reads it.
    EXPECT_EQ(fromString("14:30", "HH:mm", german, TimeZone::gmt()), instant("2000-01-01T14:30:00Z"));
    // 31 February is not rolled over into March, and both leftover text and an incomplete date are
    // refused.
    for (const char* bad : {"31.02.2024", "05.03.2024 extra", "5 March 2024", "05.03."})
        EXPECT_EQ(fromString(bad, "dd.MM.yyyy", german), std::nullopt) << bad;
}

TEST(DateFormatting, AFormatterWithoutSettingsFollowsChangesBetweenCalls) {
    // Only the pattern is set on this object, so zone and locale stay open until each call.
    DateFormatter formatter;
    formatter.setDateFormat("EEEE HH:mm");
    const Date date = instant("2024-03-05T12:00:00Z");
    {
        ScopedZoneAndLocale settings("Europe/Berlin", "de_DE.UTF-8");
        EXPECT_EQ(formatter.string(date), "Dienstag 13:00");
    }
    {
        // Los Angeles is still on winter time on 5 March, eight hours behind UTC, so 12:00 becomes
        // 04:00.
        ScopedZoneAndLocale settings("America/Los_Angeles", "en_US.UTF-8");
        EXPECT_EQ(formatter.string(date), "Tuesday 04:00");
    }
    // Once set, the formatter's own zone and locale decide. Both scopes above have ended, so this
    // result does not depend on the environment.
    formatter.setTimeZone(TimeZone::gmt());
    formatter.setLocale(Locale("fr_FR"));
    EXPECT_EQ(formatter.string(date), "mardi 12:00");
}

}  // namespace
}  // namespace divodizara
