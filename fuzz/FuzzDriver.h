#pragma once

// The fuzz drivers: one per reader of outside input. Each driver gets a few seed inputs and a
// function that feeds it one input and checks the reader's own promise (a damaged file is kept
// aside exactly once, a valid one round-trips...). The loop in FuzzMain.cpp mutates the seeds
// deterministically (bit flips, truncation, splices, deep nesting, huge numbers, invalid UTF-8),
// runs each case under a time limit, and stops at the first broken promise or sanitizer report,
// leaving the input that caused it beside the build tree.
//
// The drivers are tools, not tests: scripts/fuzz runs them, CI runs a short smoke of each.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lumbra_fuzz {

struct Driver {
    std::string name;
    std::vector<std::string> seeds;
    // Feeds one input; returns an empty text when every promise held, else what broke.
    std::function<std::string(std::string_view input)> run;
};

// Registration from each driver's file (a static Registrar object).
std::vector<Driver>& drivers();
struct Registrar {
    explicit Registrar(Driver driver) { drivers().push_back(std::move(driver)); }
};

// A private scratch folder for the running process (made once, emptied by the drivers that use it).
const std::string& scratch();
// Empties a folder and makes it again.
void resetFolder(const std::string& path);
// Names in a folder, hidden ones included.
std::vector<std::string> namesIn(const std::string& folder);
std::string readWhole(const std::string& path);
void writeWhole(const std::string& path, std::string_view bytes);

}  // namespace lumbra_fuzz
