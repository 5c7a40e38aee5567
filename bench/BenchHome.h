#pragma once

// A benchmark's own home: the stores, settings and caches the application writes while it is
// measured go below a temporary folder, never into the user's.

#include <cstdlib>
#include <string>

namespace bench {

// A folder made once per process under LUMBRA_BENCH_TMP (or /tmp), named after the benchmark;
// the benchmark removes it when it ends.
inline std::string tempRoot(const char* name) {
    static std::string root = [name] {
        const char* base = std::getenv("LUMBRA_BENCH_TMP");
        std::string pattern = std::string(base ? base : "/tmp") + "/lumbra-" + name + "-XXXXXX";
        return std::string(::mkdtemp(pattern.data()));
    }();
    return root;
}

// Points HOME and the XDG base folders below `home`.
inline void useHome(const std::string& home) {
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (home + "/.local/state").c_str(), 1);
}

}  // namespace bench
