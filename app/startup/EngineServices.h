#pragma once

// The start-up of the engine: its services made in one stated order, each handed what it uses, so
// that no shared() decides the order by being called first and no lower folder reaches up for what
// it needs. The order and the reason for each step are in EngineServices.cpp.
//
//   startEngineServices();                  // LumbraApp::run, before the delegate starts anything
//   GroupOverrideStore::shared();           // from here on: the instance made here
//
// A shared() of a service made here that is called before this ran ends the process naming the
// type (StartedInstance). Making a service here starts no work (no scan, no watch, no load of the
// recents); what must wait for the delegate is made on its first use, with what this hands it. The
// one work it starts is in the background: removing the temporary copies an earlier run left.
// Tests that need the whole engine (a delegate, a panel) call this too; others build their own
// instances with what they need handed in.
//
// Threads: main thread, once the application object exists (the stores' timers use its event
// loop). Calling it again does nothing.

namespace lumbra {

void startEngineServices();

}  // namespace lumbra
