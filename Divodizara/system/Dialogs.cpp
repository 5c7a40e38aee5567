/*
 * Turns a caller's title, option set and starting place into a configured file panel, and a
 * finished panel into an optional result. The three operations that show a panel get it from the
 * matching make function, so a panel built for inspection has the same settings as one shown to
 * the user. No state is kept between calls: the panel belongs to the call and is destroyed when it
 * returns.
 */
#include "Divodizara/system/Dialogs.h"

#include "platform/ui/OpenPanel.h"

namespace divodizara {

// Options work by presence in conf: one that is left out is switched off, not left at the panel's
// default. With {canChooseDirs}, directories can be chosen, while files and hidden files are off;
// an empty set turns off both kinds of choice.
std::unique_ptr<platform::OpenPanel> MacOsDialogs::makeOpenPanel(const std::string& title,
                                                                  const std::set<MacOsDlgSettings>& conf,
                                                                  const std::optional<platform::URL>& startUrl,
                                                                  const std::optional<std::string>& submitBtnText,
                                                                  bool allowsMultipleSelection) {
    auto panel = std::make_unique<platform::OpenPanel>();
    // Must come before the next line, which copies the converted title. fromStdString reads the
    // bytes as UTF-8.
    panel->title = QString::fromStdString(title);
    panel->message = panel->title;
    panel->showsResizeIndicator = true;
    panel->canCreateDirectories = true;
    panel->directoryURL = startUrl;
    panel->canChooseDirectories = conf.count(MacOsDlgSettings::canChooseDirs) > 0;
    panel->canChooseFiles = conf.count(MacOsDlgSettings::canChooseFiles) > 0;
    panel->allowsMultipleSelection = allowsMultipleSelection;
    panel->showsHiddenFiles = conf.count(MacOsDlgSettings::showsHiddenFiles) > 0;
    // Without a text the panel keeps its own prompt. An empty string counts as given and replaces
    // it.
    if (submitBtnText) panel->prompt = QString::fromStdString(*submitBtnText);
    return panel;
}

std::unique_ptr<platform::SavePanel> MacOsDialogs::makeSavePanel(const std::string& title, const platform::URL& startDir,
                                                                  const std::string& fileName,
                                                                  const std::set<MacOsSaveDlgSettings>& conf) {
    auto panel = std::make_unique<platform::SavePanel>();
    panel->title = QString::fromStdString(title);
    panel->message = panel->title;
    panel->showsResizeIndicator = true;
    panel->canCreateDirectories = true;
    panel->showsHiddenFiles = conf.count(MacOsSaveDlgSettings::showsHiddenFiles) > 0;
    panel->directoryURL = startDir;
    panel->nameFieldStringValue = QString::fromStdString(fileName);
    return panel;
}

std::optional<platform::URL> MacOsDialogs::open(const std::string& title, const std::set<MacOsDlgSettings>& conf,
                                                const std::optional<platform::URL>& startUrl,
                                                const std::optional<std::string>& submitBtnText) {
    auto panel = makeOpenPanel(title, conf, startUrl, submitBtnText, false);
    // Any response but OK counts as a cancel, so the selection is read only after a confirmed run.
    if (panel->runModal() != platform::SavePanel::OKResponse) return std::nullopt;
    return panel->url();
}

std::optional<std::vector<platform::URL>> MacOsDialogs::openMany(const std::string& title,
                                                                 const std::set<MacOsDlgSettings>& conf,
                                                                 const std::optional<platform::URL>& startUrl,
                                                                 const std::optional<std::string>& submitBtnText) {
    auto panel = makeOpenPanel(title, conf, startUrl, submitBtnText, true);
    // A cancel gives nullopt, not an empty vector.
    if (panel->runModal() != platform::SavePanel::OKResponse) return std::nullopt;
    return panel->urls();
}

// Only asks for the location; creating or writing the file is left to the caller.
std::optional<platform::URL> MacOsDialogs::save(const std::string& title, const platform::URL& startDir,
                                                const std::string& fileName, const std::set<MacOsSaveDlgSettings>& conf) {
    auto panel = makeSavePanel(title, startDir, fileName, conf);
    if (panel->runModal() != platform::SavePanel::OKResponse) return std::nullopt;
    return panel->url();
}

}  // namespace divodizara
