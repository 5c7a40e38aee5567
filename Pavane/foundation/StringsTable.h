#pragma once

// A strings table ("Localizable.strings"): key = value pairs of quoted texts.
//
//   /* A comment */  // a line comment
//   "menu_whats_new" = "What’s New";
//   "about_wnd_title" = "About %@";
//
// Encoding: UTF-8 (an initial byte-order mark is skipped; invalid bytes become U+FFFD), or UTF-16
// when the file starts with a byte-order mark (FF FE little-endian, FE FF big-endian).
// Escapes inside quotes: \" \\ \n \t \r, and \UXXXX or \uXXXX (four hex digits; a surrogate pair
// written as two escapes makes one character). Any other escaped character stands for itself.
// Texts may span lines. A later entry for the same key replaces an earlier one.
//
// Bad input never stops the reader: a malformed entry (missing "=", ";" or quote, a bad \U
// escape, a stray word) is logged with its line number and skipped: reading goes on at the line
// after the one where the entry began.

#include "pavane_export.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pavane {

class PAVANE_EXPORT StringsTable {
public:
    StringsTable() = default;

    // Reads a table from the bytes of a file; `name` names it in log lines.
    // Linear in the size of the text, however many entries are damaged.
    static StringsTable parse(std::string_view bytes, std::string_view name = "strings");
    // The same, also telling how many bytes the reader looked at (for tests of its linear cost).
    static StringsTable parseCountingWork(std::string_view bytes, std::string_view name, std::size_t& work);
    // The table of a file, read again only when the file changed (size, time or identity); nothing
    // when the file is missing or cannot be read. Safe from any thread.
    static std::shared_ptr<const StringsTable> load(const std::string& path);

    std::optional<std::string> value(std::string_view key) const;
    std::size_t size() const { return entries_.size(); }
    const std::map<std::string, std::string, std::less<>>& entries() const { return entries_; }
    // One line per problem met while reading ("<name>:<line>: <what>"), as logged.
    const std::vector<std::string>& problems() const { return problems_; }

private:
    std::map<std::string, std::string, std::less<>> entries_;
    std::vector<std::string> problems_;
};

}  // namespace pavane
