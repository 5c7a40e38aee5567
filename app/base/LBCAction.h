#pragma once

// A command to the recents grid.

#include "platform/core/URL.h"

namespace lumbra {

struct LBCAction {
    enum class Kind {
        ScrollToItem,                      // reveal and select the file, keeping the keyboard focus
        RevealItem,                        // the same, and focus the grid
        ScrollToTop,                       // scroll to the top unless the refresh gate is locked
        ScrollToTopAndMakeFirstResponder,  // the same, and focus the grid
        MakeFirstResponder,                // focus the grid
        ReloadData,                        // re-apply the grid's data
    };

    Kind kind = Kind::ReloadData;
    platform::URL url;  // ScrollToItem and RevealItem only

    static LBCAction ScrollToItem(platform::URL url) { return {Kind::ScrollToItem, std::move(url)}; }
    static LBCAction RevealItem(platform::URL url) { return {Kind::RevealItem, std::move(url)}; }
    static LBCAction ScrollToTop() { return {Kind::ScrollToTop, {}}; }
    static LBCAction ScrollToTopAndMakeFirstResponder() { return {Kind::ScrollToTopAndMakeFirstResponder, {}}; }
    static LBCAction MakeFirstResponder() { return {Kind::MakeFirstResponder, {}}; }
    static LBCAction ReloadData() { return {Kind::ReloadData, {}}; }

    friend bool operator==(const LBCAction&, const LBCAction&) = default;
};

}  // namespace lumbra
