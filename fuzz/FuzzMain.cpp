// The deterministic mutational loop shared by every driver (see FuzzDriver.h).
//
//   lumbra_fuzz [--list] [DRIVER|all] [CASES] [SEED]
//   lumbra_fuzz DRIVER --replay FILE      runs one saved input (a failure found earlier)
//
// Exit status 0 when every case of every chosen driver kept its promises; 1 with the failing input
// written to "fuzz-failure-<driver>.bin" in the working folder otherwise. A case that runs longer
// than the per-case limit (10 s) is a hang: the input is written the same way and the run ends.

#include "fuzz/FuzzDriver.h"

#include "platform/core/Logger.h"

#include <QCoreApplication>

#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

// Runs the registered drivers over reproducible damaged inputs. Static Registrar objects fill
// drivers() before main starts; main then quiets logging, installs the alarm and sanitizer
// handlers, points the home folders into scratch() and hands the chosen drivers to runDriver. That
// loop feeds the seeds unchanged, then results of mutate, and publishes the current input through
// g_input and g_driver. dumpInput reads those two globals, which is how a broken promise, a hang
// and a sanitizer report all end in the same kind of saved file. A replay skips the loop and calls
// the driver once.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace lumbra_fuzz {

// The function-local static exists by the first push_back, whichever source file's Registrar
// happens to be initialised first; a namespace-scope vector could still be unconstructed at that
// point.
std::vector<Driver>& drivers() {
    static auto* all = new std::vector<Driver>();
    return *all;
}

const std::string& scratch() {
    static const std::string* path = [] {
        const char* tmp = std::getenv("TMPDIR");
        auto* p = new std::string(std::string(tmp && *tmp ? tmp : "/tmp") + "/lumbra-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(*p);
        return p;
    }();
    return *path;
}

void resetFolder(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    std::filesystem::create_directories(path, ec);
}

// A folder that cannot be opened gives an empty list, and an error midway ends the list early. The
// order is whatever the file system yields.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        out.push_back(it->path().filename().string());
    return out;
}

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeWhole(const std::string& path, std::string_view bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The temporary stream is closed at the end of this statement, so a driver can open the file
    // as soon as this function returns.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

namespace {

// splitmix64: small, fast and the same everywhere, so a seed names a run.
struct Random {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // The result lies in 0 to n - 1. For n = 0 it is 0 and the state does not advance, so a caller
    // using it as an index must rule out an empty range first.
    std::size_t below(std::size_t n) { return n ? static_cast<std::size_t>(next() % n) : 0; }
};

const char* const kHugeNumbers[] = {"1e99999", "-1e99999", "18446744073709551616", "-9223372036854775809",
                                    "0.000000000000000000000000000000000000000000000000001e-400",
                                    "123456789012345678901234567890123456789012345678901234567890", "NaN", "-0"};
const char* const kBadUtf8[] = {"\xff", "\xc0\x80", "\xed\xa0\x80", "\xe9", "\xf4\x90\x80\x80", "\xc3", "\xef\xbb\xbf"};

// The result depends only on the arguments and the state of r, so adding, removing or reordering
// draws changes what an existing seed number produces. The list of seeds must not be empty. One to
// four steps are applied, each to the result of the one before.
std::string mutate(const std::string& seed, const std::vector<std::string>& seeds, Random& r) {
    std::string s = seed;
    const int steps = 1 + static_cast<int>(r.below(4));
    for (int step = 0; step < steps; ++step) {
        // The added one makes the end of the text a valid position: for a length of 5, at is 0 to
        // 5, so an insertion can also append.
        const std::size_t at = r.below(s.size() + 1);
        switch (r.below(9)) {
        case 0:  // bit flip
            if (!s.empty()) s[r.below(s.size())] ^= static_cast<char>(1u << r.below(8));
            break;
        case 1:  // a random byte
            if (!s.empty()) s[r.below(s.size())] = static_cast<char>(r.next());
            break;
        case 2:  // truncation
            s.resize(at);
            break;
        case 3: {  // splice with another seed
            const std::string& other = seeds[r.below(seeds.size())];
            const std::size_t from = r.below(other.size() + 1);
            // With another seed of 8 bytes and from = 6, the length drawn is 0 to 2, so the splice
            // takes anything from nothing to the whole tail.
            s = s.substr(0, at) + other.substr(from, r.below(other.size() - from + 1));
            break;
        }
        case 4: {  // deep nesting
            const std::size_t depth = r.below(4) == 0 ? 20000 : 1 + r.below(700);
            const char* open[] = {"[", "{\"k\":", "<a>", "/*"};
            const char* close[] = {"]", "}", "</a>", "*/"};
            const std::size_t kind = r.below(4);
            std::string opened, closed;
            for (std::size_t i = 0; i < depth; ++i) opened += open[kind];
            // Half of the time the nesting stays unclosed, so readers meet the end of the nested
            // part at full depth as well as balanced text.
            if (r.below(2))
                for (std::size_t i = 0; i < depth; ++i) closed += close[kind];
            s.insert(at, opened + closed);
            break;
        }
        case 5:  // a huge or odd number
            s.insert(at, kHugeNumbers[r.below(std::size(kHugeNumbers))]);
            break;
        case 6:  // invalid UTF-8
            s.insert(at, kBadUtf8[r.below(std::size(kBadUtf8))]);
            break;
        case 7: {  // a chunk repeated
            if (s.empty()) break;
            const std::size_t from = r.below(s.size());
            const std::string chunk = s.substr(from, 1 + r.below(std::min<std::size_t>(64, s.size() - from)));
            const std::size_t times = 1 + r.below(r.below(8) == 0 ? 2000 : 8);
            std::string repeated;
            for (std::size_t i = 0; i < times && repeated.size() < (1u << 20); ++i) repeated += chunk;
            s.insert(at, repeated);
            break;
        }
        default:  // a chunk removed
            if (!s.empty()) s.erase(r.below(s.size()), 1 + r.below(16));
            break;
        }
    }
    return s;
}

// What the signal and sanitizer handlers write when a case fails hard.
const std::string* g_input = nullptr;
const char* g_driver = "";

// Called by runDriver, the alarm handler and the sanitizer's death callback. Without a current
// input nothing is written, which also covers a replay, where g_input stays null.
void dumpInput() {
    if (!g_input) return;
    char name[256];
    std::snprintf(name, sizeof name, "fuzz-failure-%s.bin", g_driver);
    if (FILE* f = std::fopen(name, "wb")) {
        std::fwrite(g_input->data(), 1, g_input->size(), f);
        std::fclose(f);
    }
    std::fprintf(stderr, "lumbra_fuzz: the input of the failing case of %s is in %s\n", g_driver, name);
}

void onTimeLimit(int) {
    const char text[] = "lumbra_fuzz: a case ran past its time limit (a hang)\n";
    (void)!::write(2, text, sizeof text - 1);
    dumpInput();
    // _Exit skips destructors and atexit handlers, which could block on locks the interrupted case
    // still holds.
    std::_Exit(3);
}

// The repeat interval stays zero, so the alarm fires once per arming, and zero seconds disarms it.
// The timer counts wall-clock time, so waiting counts too.
void armTimeLimit(int seconds) {
    itimerval t{};
    t.it_value.tv_sec = seconds;
    ::setitimer(ITIMER_REAL, &t, nullptr);
}

int runDriver(const Driver& driver, std::size_t cases, std::uint64_t seed) {
    // Mixing in the name gives drivers different streams under one seed, and a driver's stream
    // does not depend on which others run.
    Random r{seed ^ std::hash<std::string>{}(driver.name)};
    const auto start = std::chrono::steady_clock::now();
    g_driver = driver.name.c_str();
    // With 3 seeds and 10000 cases, cases 0 to 2 are the seeds and the other 9997 are mutations.
    // Fewer cases than seeds leaves the later seeds unrun.
    for (std::size_t i = 0; i < cases; ++i) {
        // The seeds themselves first, then mutations of them.
        std::string input = i < driver.seeds.size() ? driver.seeds[i] : mutate(driver.seeds[r.below(driver.seeds.size())], driver.seeds, r);
        g_input = &input;
        armTimeLimit(10);
        const std::string broken = driver.run(input);
        armTimeLimit(0);
        if (!broken.empty()) {
            std::fprintf(stderr, "lumbra_fuzz: %s, case %zu: %s\n", driver.name.c_str(), i, broken.c_str());
            dumpInput();
            return 1;
        }
    }
    // The last case's string is gone by now; clearing the pointer keeps a later death callback
    // from reading freed memory.
    g_input = nullptr;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-16s %8zu cases  seed %llu  %.1f s  ok\n", driver.name.c_str(), cases, static_cast<unsigned long long>(seed), seconds);
    std::fflush(stdout);
    return 0;
}

}  // namespace
}  // namespace lumbra_fuzz

int main(int argc, char** argv) {
    using namespace lumbra_fuzz;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QCoreApplication app(argc, argv);
    // The readers log every damaged input; thousands of such lines say nothing here.
    platform::Logger::setSink([](const platform::LogEntry&) {});
    ::signal(SIGALRM, onTimeLimit);
    // The weak symbol is null unless a sanitizer runtime is linked in, hence the test before the
    // call.
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(dumpInput);

    const std::string which = argc > 1 ? argv[1] : "all";
    if (which == "--list") {
        for (const auto& d : drivers()) std::printf("%s\n", d.name.c_str());
        return 0;
    }
    const std::size_t cases = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 10000;
    const std::uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
    // A private HOME and XDG tree, so the stores the drivers open never touch the user's files.
    const std::string home = scratch() + "/home";
    resetFolder(home);
    for (const auto& [variable, sub] : {std::pair{"HOME", ""}, {"XDG_CONFIG_HOME", "/.config"}, {"XDG_DATA_HOME", "/.local/share"},
                                        {"XDG_STATE_HOME", "/.local/state"}, {"XDG_CACHE_HOME", "/.cache"}})
        ::setenv(variable, (home + sub).c_str(), 1);
    // The flag sits where the case count normally goes. The conversion above turned it into 0,
    // which goes unused because this branch returns.
    if (argc > 3 && std::string(argv[2]) == "--replay") {
        const std::string input = readWhole(argv[3]);
        for (const auto& driver : drivers()) {
            if (driver.name != which) continue;
            const std::string broken = driver.run(input);
            std::printf("%s: %s\n", driver.name.c_str(), broken.empty() ? "ok" : broken.c_str());
            return broken.empty() ? 0 : 1;
        }
        return 2;
    }
    int status = 0;
    bool found = false;
    for (const auto& driver : drivers()) {
        if (which != "all" && which != driver.name) continue;
        found = true;
        if (runDriver(driver, cases, seed) != 0) {
            status = 1;
            break;
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(scratch(), ec);
    if (!found) {
        std::fprintf(stderr, "lumbra_fuzz: no driver named %s (see --list)\n", which.c_str());
        return 2;
    }
    return status;
}
