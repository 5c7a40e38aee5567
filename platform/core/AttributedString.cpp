/*
 * Keeps a UTF-16 text beside a list of attribute runs in text order, and edits that list so that
 * it stays in one canonical form. Adding attributes cuts runs at the edges of the range, changes
 * the whole runs between the cuts, then merges equal neighbours; appending adds shifted runs and
 * merges too. The defaulted equality compares the run lists, so without the merging two texts that
 * look the same could compare unequal.
 */
#include "platform/core/AttributedString.h"

#include "platform/core/UTF16.h"

#include <algorithm>
#include <utility>

namespace platform {

AttributedString::AttributedString(std::string_view text, TextAttributes attributes)
    : AttributedString(fromUTF16(toUTF16(text), std::move(attributes))) {}

AttributedString AttributedString::fromUTF16(std::u16string text, TextAttributes attributes) {
    AttributedString out;
    out.text_ = std::move(text);
    // An empty text gets no run, so attributes passed with it are dropped.
    if (!out.text_.empty()) out.runs_.push_back({{0, out.length()}, std::move(attributes)});
    return out;
}

std::string AttributedString::string() const { return toUTF8(text_); }

TextAttributes AttributedString::attributes(std::ptrdiff_t location, NSRange* effectiveRange) const {
    for (const auto& run : runs_) {
        if (location >= run.range.location && location < run.range.upperBound()) {
            if (effectiveRange) *effectiveRange = run.range;
            return run.attributes;
        }
    }
    if (effectiveRange) *effectiveRange = {location, 0};
    return {};
}

std::optional<AttributeValue> AttributedString::attribute(std::string_view name, std::ptrdiff_t location) const {
    const TextAttributes here = attributes(location);
    auto it = here.find(name);
    if (it == here.end()) return std::nullopt;
    return it->second;
}

// Splitting a run {0, 10} at 4 leaves {0, 4} and {4, 6} with the same attributes. A position on a
// run's edge or outside the text changes nothing.
void AttributedString::splitAt(std::ptrdiff_t position) {
    for (std::size_t i = 0; i < runs_.size(); ++i) {
        Run& run = runs_[i];
        if (position > run.range.location && position < run.range.upperBound()) {
            // The tail is measured before the head is shortened, because upperBound() depends on
            // the length.
            Run tail{{position, run.range.upperBound() - position}, run.attributes};
            run.range.length = position - run.range.location;
            // The insertion can move the vector's storage and leave `run` dangling, so the loop
            // ends here.
            runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(tail));
            return;
        }
    }
}

void AttributedString::coalesce() {
    std::vector<Run> merged;
    merged.reserve(runs_.size());
    for (auto& run : runs_) {
        if (run.range.length == 0) continue;
        if (!merged.empty() && merged.back().attributes == run.attributes)
            merged.back().range.length += run.range.length;
        else
            merged.push_back(std::move(run));
    }
    runs_ = std::move(merged);
}

void AttributedString::addAttributes(const TextAttributes& attributes, NSRange range) {
    if (attributes.empty() || range.location == NSNotFound) return;
    const std::ptrdiff_t from = std::clamp<std::ptrdiff_t>(range.location, 0, length());
    // In a text of length 10, {-2, 5} becomes 0 to 3 and {8, 5} becomes 8 to 10.
    const std::ptrdiff_t to = std::clamp<std::ptrdiff_t>(range.location + std::max<std::ptrdiff_t>(range.length, 0), from, length());
    if (from == to) return;
    splitAt(from);
    splitAt(to);
    for (auto& run : runs_) {
        if (run.range.location >= from && run.range.upperBound() <= to)
            for (const auto& [key, value] : attributes) run.attributes.insert_or_assign(key, value);
    }
    coalesce();
}

void AttributedString::append(const AttributedString& other) {
    const std::ptrdiff_t offset = length();
    text_ += other.text_;
    for (const auto& run : other.runs_) runs_.push_back({{run.range.location + offset, run.range.length}, run.attributes});
    coalesce();
}

}  // namespace platform
