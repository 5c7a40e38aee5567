#pragma once

// A host that records what the view models show and answers from a script, for the view models'
// tests: alerts and sheets answer with the next scripted response (else the last button), the
// folder panel with the next scripted choice, readability from a set of unreadable paths (root
// reads everything, so permissions cannot make a folder unreadable in CI).

#include "app/viewmodel/ViewModelHost.h"

#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lumbra::test {

class ScriptedHost : public ViewModelHost {
public:
    ScriptedHost() { ViewModelHost::install(this); }
    ~ScriptedHost() override { ViewModelHost::install(nullptr); }

    std::string localized(std::string_view key, const std::vector<std::string>& params) override {
        std::string text(key);
        for (const auto& p : params) text += " " + p;
        return text;
    }
    void showAlert(const std::string& title, const std::string& message, AlertStyle) override {
        alerts.push_back(title + " | " + message);
    }
    int runModal(const AlertRequest& request) override {
        modals.push_back(request);
        return answer(request);
    }
    void beginSheet(const AlertRequest& request, std::function<void(int)> completion) override {
        sheets.push_back(request);
        pendingSheet = [this, request, completion] { completion(answer(request)); };
        if (!holdSheets) closeSheet();
    }
    // Runs the completion of the sheet left open (holdSheets).
    void closeSheet() {
        auto close = std::move(pendingSheet);
        pendingSheet = nullptr;
        if (close) close();
    }
    std::optional<platform::URL> runFolderPanel(const platform::URL& folder, const std::string&, const std::string&) override {
        panels.push_back(folder);
        if (panelChoices.empty()) return std::nullopt;
        auto choice = panelChoices.front();
        panelChoices.pop_front();
        if (choice) unreadable.erase(folder.path());  // what a grant gives
        return choice;
    }
    void focusCollectionView() override { ++focusCalls; }
    void moveToBin(const std::vector<platform::URL>& urls, std::function<void()> completion) override {
        binned.push_back(urls);
        binCompletion = std::move(completion);
    }
    void copyFilesToPasteboard(const std::vector<platform::URL>& urls) override { copied.push_back(urls); }
    void revealInFileManager(const platform::URL& url) override { revealed.push_back(url); }
    void openWithAssociatedApp(const platform::URL& url) override { opened.push_back(url); }
    void openInfoWindow(const platform::URL& url) override { infos.push_back(url); }
    bool isReadable(const platform::URL& url) override {
        return !unreadable.contains(url.path()) && ViewModelHost::isReadable(url);
    }
    bool isWritable(const platform::URL& url) override { return !unwritable.contains(url.path()); }
    std::vector<platform::URL> allBookmarks() override { return bookmarks; }
    bool appendBookmark(const platform::URL& url) override {
        if (refuseBookmarks) return false;
        bookmarks.push_back(url);
        return true;
    }
    void removeBookmark(const platform::URL& url) override { removedBookmarks.push_back(url); }

    std::deque<int> responses;  // for alerts and sheets, in order
    std::deque<std::optional<platform::URL>> panelChoices;
    std::set<std::string> unreadable, unwritable;
    std::vector<platform::URL> bookmarks, removedBookmarks;
    bool refuseBookmarks = false;
    bool holdSheets = false;

    std::vector<std::string> alerts;
    std::vector<AlertRequest> modals, sheets;
    std::vector<platform::URL> panels, revealed, opened, infos;
    std::vector<std::vector<platform::URL>> binned, copied;
    std::function<void()> binCompletion;
    std::function<void()> pendingSheet;
    int focusCalls = 0;

private:
    int answer(const AlertRequest& request) {
        if (!responses.empty()) {
            int r = responses.front();
            responses.pop_front();
            return r;
        }
        return firstButton + (request.buttons.empty() ? 0 : int(request.buttons.size()) - 1);
    }
};

}  // namespace lumbra::test
