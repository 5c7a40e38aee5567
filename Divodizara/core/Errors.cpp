/*
 * Builds errors from a message and renders errors as a short title, a one-line detail or a
 * multi-line text. The optional parts (domain, reason, user info) come from helpers that return
 * nothing when there is nothing to show, so the renderers add a separator only for a part that
 * exists.
 */
#include "Divodizara/core/Errors.h"

namespace divodizara {

namespace {

// A text as a dictionary description quotes it: in double quotes, with quotes, backslashes and
// control characters escaped.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        // Other bytes are copied unchanged, so multi-byte UTF-8 characters stay whole.
        default: out += c; break;
        }
    }
    out += "\"";
    return out;
}

// The leading space belongs to the part, so it can follow the code directly.
std::optional<std::string> domainPart(const platform::Error& error) {
    if (error.domain().empty()) return std::nullopt;
    return " @ " + error.domain();
}

}  // namespace

platform::Error WTF(std::string message, int code) {
    platform::Error::UserInfo info;
    // The message is copied here because the next statement moves it into the error.
    info.emplace(std::string(localizedDescriptionKey), message);
    return platform::Error(std::string(wtfErrorDomain), code, std::move(message), std::move(info));
}

int code(const platform::Error& error) { return error.code(); }

std::string descriptionTitle(const platform::Error& error) {
    // Code 5, domain "net" and description "lost" give "5 @ net : lost"; with an empty domain, "5
    // : lost".
    return std::to_string(error.code()) + domainPart(error).value_or("") + " : " + error.localizedDescription();
}

std::string detailedDescription(const platform::Error& error) {
    std::string text = "[code: " + std::to_string(error.code()) + "] " + error.localizedDescription();
    // The list order is the printed order.
    for (const auto& part : {__reason(error), domainPart(error), __userInfo(error)}) {
        if (part) text += " | " + *part;
    }
    return text;
}

std::string detailedDescription_MultiLine(const platform::Error& error) {
    std::string text = "ERROR : " + error.localizedDescription() + "\nCODE   : " + std::to_string(error.code());
    // The domain has no line break of its own and continues the CODE line.
    if (auto domain = domainPart(error)) text += *domain;
    if (auto reason = __reason(error)) text += "\n" + *reason;
    if (auto info = __userInfo(error)) text += "\n" + *info;
    return text;
}

std::optional<std::string> __reason(const platform::Error& error) {
    auto reason = error.failureReason();
    if (!reason) return std::nullopt;
    return "REASON: " + *reason;
}

std::optional<std::string> __userInfo(const platform::Error& error) {
    std::string entries;
    auto add = [&](std::string_view key, const std::string& value) {
        if (!entries.empty()) entries += ", ";
        entries += quoted(key) + ": " + value;
    };
    bool underlyingAdded = false;
    const std::string underlyingKey = "NSUnderlyingError";
    for (const auto& [key, value] : error.userInfo()) {
        // These two are skipped because the renderers print them separately; an error holding
        // nothing else gets no UserInfo part.
        if (key == localizedDescriptionKey || key == platform::ErrorKey::failureReason) continue;
        // The underlying error sits among the entries in key order, as NSError keeps it.
        if (error.underlying() && !underlyingAdded && underlyingKey < key) {
            // Keys "A" and "Z" put this entry between them. The description goes in unquoted,
            // unlike the text values, and the flag keeps it from being added twice.
            add(underlyingKey, error.underlying()->description());
            underlyingAdded = true;
        }
        add(key, quoted(value));
    }
    // Covers the case where no printed key sorts after the underlying one, including when there
    // are no entries at all.
    if (error.underlying() && !underlyingAdded) add(underlyingKey, error.underlying()->description());
    if (entries.empty()) return std::nullopt;
    return "UserInfo: [" + entries + "]";
}

}  // namespace divodizara
