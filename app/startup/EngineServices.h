#pragma once

// The start-up wiring of the engine: what a lower subsystem of the engine is handed from a higher
// one when the process starts, in one place and in one order, so that no lower folder reaches up
// for it. Called once by LumbraApp::run on the main thread, before the delegate starts anything;
// tests hand their own instances to the types they build instead.

namespace lumbra {

void wireEngineServices();

}  // namespace lumbra
