#pragma once

// The temporary copies the file engine makes beside an item's place before the item takes its name
// (a drop's copy, and an undo's or redo's move across drives), and the removal of those that a step
// left behind: one killed at its copy or its flush, or one that could not take its copy away again
// (a folder that allows creating but refuses renames and removals). Lumbra does not list them, so
// nothing else would ever free their space.
//
// Each temporary name is claimed before anything is made under it: ".lumbra-move-<pid>-<token>",
// the token random, recorded as one file in Lumbra's own folder (`registry`) that names the path,
// and locked (flock) by the step as long as it runs. A sweep removes what a record names once no
// step holds its lock (the process that held it ended, or its step is over) and drops the record;
// a name no record holds is never touched, whatever it looks like, and neither is a path that no
// longer holds a temporary copy of this user's (only what the step made under the claimed name).
//
//   TemporaryCopies temporaries;
//   auto claim = temporaries.claim(folder);   // before the copy; path() is the name to make
//   ...                                       // copy, place (rename) or take away
//   claim.release();                          // the record goes once nothing is at the path
//   temporaries.sweep(folder);                // a later step in that folder, or sweep() at start
//
// Threads: any; claims and sweeps on several threads or processes exclude one another through the
// records' locks.

#include <string>

namespace lumbra {

class TemporaryCopies {
public:
    // Records in `<application support>/Lumbra/Temporary copies`, or in `registry` when given.
    explicit TemporaryCopies(std::string registry = {});

    // A temporary name claimed for the running step. Moving it moves the claim; destroying it
    // releases it.
    class Claim {
    public:
        Claim() = default;
        Claim(Claim&& other) noexcept;
        Claim& operator=(Claim&& other) noexcept;
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;
        ~Claim() { release(); }

        // The full path to make the temporary copy at.
        const std::string& path() const { return path_; }
        // Whether the claim is recorded (a record that could not be written, a home that is full,
        // leaves the name unrecorded: the step still runs, and a leftover of it is never swept).
        bool recorded() const { return fd_ >= 0; }
        // Ends the claim: the record goes when nothing is at the path any more; else it stays, for
        // a sweep to take away what is left there once this step is over.
        void release();
        // Ends the claim keeping nothing: nothing at the path is ours (the name was taken by
        // something else before the copy was made), so no sweep may ever remove it.
        void forget();

    private:
        friend class TemporaryCopies;
        std::string path_;
        std::string record_;
        int fd_ = -1;
    };

    Claim claim(const std::string& folder) const;

    // What a sweep did: records settled (what they named is gone now), and leftovers that stayed
    // (a folder that refuses the removal, a drive not there now), their records kept for the next.
    struct Swept {
        int removed = 0;
        int kept = 0;
    };
    // Removes the leftovers of steps no longer running: those in `folder` only, or every one
    // recorded when it is empty (at start).
    Swept sweep(const std::string& folder = {}) const;

    static constexpr const char* prefix = ".lumbra-move-";

private:
    std::string registry_;
};

}  // namespace lumbra
