#pragma once

// The record of what the user did with files (opened, saved, moved), kept in its own JSON file and
// used to order the recent files. Only the part the application shell calls exists so far: the
// store holds no activity yet, so it never has anything to write.

namespace lumbra {

class FileActivityStore {
public:
    // Made on first use, never freed.
    static FileActivityStore& shared();

    // Clears the dirty mark and writes the activity file before returning (the last step of
    // termination).
    void flush();

private:
    FileActivityStore() = default;
    bool dirty_ = false;
};

}  // namespace lumbra
