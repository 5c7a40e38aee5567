#pragma once

// Remembers paths whose metadata needs fixing and writes them to the settings store after a short
// delay. Only the part the application shell calls exists so far: nothing is remembered yet, so
// there is never a pending write.

namespace lumbra {

class SpotlightFixerService {
public:
    // Made on first use, never freed.
    static SpotlightFixerService& shared();

    // Stops the persist timer and writes the remembered paths at once when a write is pending
    // (called at termination, before the file-activity store is flushed).
    void stop();

private:
    SpotlightFixerService() = default;
    bool writePending_ = false;
};

}  // namespace lumbra
