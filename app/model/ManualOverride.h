#pragma once

// The legacy per-folder grouping override. The group-override store decodes these once, when it
// migrates the old "manualOverrides_v1" value; nothing writes them any more.
// JSON: {"path": text, "until": seconds since 2001, "action": "forceGroup" | "forceUngroup"};
// other keys are ignored; a missing or mistyped key, or another action text, fails decoding.

#include "platform/core/Date.h"
#include "platform/core/JSONCoding.h"

#include <optional>
#include <string>
#include <string_view>

namespace lumbra {

struct ManualOverride {
    enum class OverrideAction { forceGroup, forceUngroup };

    std::string path;
    platform::Date until;
    OverrideAction action = OverrideAction::forceGroup;

    friend bool operator==(const ManualOverride&, const ManualOverride&) = default;

    static std::string_view rawValue(const OverrideAction& a) { return a == OverrideAction::forceGroup ? "forceGroup" : "forceUngroup"; }
    static std::optional<OverrideAction> fromRawValue(const std::string& raw) {
        if (raw == "forceGroup") return OverrideAction::forceGroup;
        if (raw == "forceUngroup") return OverrideAction::forceUngroup;
        return std::nullopt;
    }
    static std::string rawText(const OverrideAction& a) { return std::string(rawValue(a)); }

    static auto jsonFields() {
        return platform::jsonFields(platform::jsonField("path", &ManualOverride::path),
                                    platform::jsonField("until", &ManualOverride::until),
                                    platform::jsonField("action", &ManualOverride::action));
    }
};

}  // namespace lumbra

template <>
struct platform::JSONCoding<lumbra::ManualOverride::OverrideAction>
    : platform::JSONRawValueCoding<lumbra::ManualOverride::OverrideAction, &lumbra::ManualOverride::rawText,
                                   &lumbra::ManualOverride::fromRawValue> {};
