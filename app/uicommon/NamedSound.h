#pragma once

// The named alert sounds the commands play ("Basso" for a refusal, "Funk" before a question).
// The desktop has no named sounds: its bell stands for the refusal, the others stay silent.
// Main thread.

#include <string>

namespace lumbra {

void playNamedSound(const std::string& name);

}  // namespace lumbra
