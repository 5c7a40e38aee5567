#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform::test {

// The temporary home folder of the running test. Every test starts with an empty one; HOME,
// XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME, XDG_STATE_HOME and XDG_RUNTIME_DIR point inside it
// (".config", ".local/share", ".cache", ".local/state", "run"), so nothing touches the user's files.
// In a death test's child (gtest tells it of no test) it is the home of the parent's test, which the
// child inherits as HOME. What the media back end keeps for the whole process (GStreamer's plugin
// registry, GST_REGISTRY_1_0; the PulseAudio client's runtime folder, PULSE_RUNTIME_PATH) lies
// outside every test's home, in a folder removed at exit, unless the environment names it already;
// and the automatic audio sink never tries JACK (GST_PLUGIN_FEATURE_RANK), as no sound server runs.
std::string tempHome();

// Writes a file (creating parent folders) below tempHome() or at an absolute path; returns its path.
std::string writeFile(const std::string& pathOrRelative, const std::string& contents);
std::string readFile(const std::string& path);

// Runs `hook` as each test ends, before its home is removed: a suite whose process-wide store saves
// into the home later (a delayed save on its own queue) lets that save finish there, instead of
// writing into the home as it is removed and leaving it behind. Call before the tests run.
void beforeHomeRemoved(std::function<void()> hook);

// Every name in the folder, hidden ones included, sorted.
std::vector<std::string> namesIn(const std::string& folder);

}  // namespace platform::test
