// Drivers for the readers of text files other programs write: the recently-used bookmarks (xbel)
// and the translation tables.

#include "fuzz/FuzzDriver.h"

#include "Pavane/foundation/StringsTable.h"
#include "platform/files/RecentlyUsedIndex.h"

#include <cmath>

namespace lumbra_fuzz {
namespace {

// Feeds one input to the xbel reader or to the strings-table reader and checks properties that
// must hold however damaged the text is. Both objects add themselves to drivers() as static
// Registrars and keep no state of their own between cases. An empty return means the case passed;
// the first broken property ends it with a text naming what broke.
const Registrar xbel({"xbel",
                      {R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0" xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks">
  <bookmark href="file:///home/u/report.pdf" added="2024-01-15T10:20:30.123456Z" modified="2024-01-15T10:20:30Z" visited="2024-01-16T08:00:00Z">
    <info><metadata owner="http://freedesktop.org"><bookmark:applications>
      <bookmark:application name="Evince" exec="&apos;evince %u&apos;" modified="2024-01-17T09:00:00Z" count="2"/>
    </bookmark:applications></metadata></info>
  </bookmark>
  <bookmark href="file:///home/u/caf%E9.txt" modified="2024-02-29T23:59:60Z"/>
</xbel>)",
                       R"(<xbel><bookmark href="file:///tmp/a%20b" modified="-2147483648-01-01T00:00:00Z" visited="2024-02-31T00:00:00Z"/></xbel>)"},
                      [](std::string_view input) -> std::string {
                          // An input may yield no bookmarks at all, which passes; only what the
                          // parser does return is held to these checks.
                          for (const auto& [path, date] : platform::RecentlyUsedIndex::parseXbel(input)) {
                              if (!std::isfinite(date.timeIntervalSinceReferenceDate())) return "a bookmark date is not finite";
                              if (path.empty() || path.front() != '/') return "a bookmark path is not absolute";
                          }
                          // Every slice of the input as a date: read strictly or refused, never UB.
                          for (std::size_t at = 0; at + 10 <= input.size() && at < 4096; at += 7) {
                              // The length runs from 10 to 33, and substr cuts it at the end of
                              // the input: at = 7 asks for 17 bytes, at = 14 for 24. The step of 7
                              // shares no factor with 24, so 24 consecutive positions ask for each
                              // length once.
                              auto date = platform::RecentlyUsedIndex::parseXbelDate(input.substr(at, 10 + at % 24));
                              if (date && !std::isfinite(date->timeIntervalSinceReferenceDate())) return "a date is not finite";
                          }
                          return {};
                      }});

// A table is read in work linear in its size, however damaged.
const Registrar stringsTable({"strings-table",
                              {"/* Menu */\n\"menu_whats_new\" = \"What\\U2019s New\";\n\"about\" = \"About %@\"; // trailing\n",
                               "\xFF\xFE\"\0k\0\"\0=\0\"\0v\0\"\0;\0",
                               "\"a\" = \"line one\nline two\";\n\"b\" = \"\\UD83D\\UDE00 \\q\";\n\"c\" \"missing\";\n/* open"},
                              [](std::string_view input) -> std::string {
                                  std::size_t work = 0;
                                  auto table = pavane::StringsTable::parseCountingWork(input, "fuzz", work);
                                  // The added 64 leaves room for fixed costs on tiny inputs: an
                                  // empty one may use 4096 units of work, one of 100 bytes 10496.
                                  if (work > 64 * (input.size() + 64)) return "reading a table took more than linear work";
                                  for (const auto& [key, value] : table.entries())
                                      if (table.value(key) != value) return "an entry does not read back";
                                  return {};
                              }});

}  // namespace
}  // namespace lumbra_fuzz
