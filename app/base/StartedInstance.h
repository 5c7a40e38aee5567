#pragma once

// The one instance of an engine service that the engine's start-up (app/startup/EngineServices)
// makes and hands what it uses, so the order the services come up in is stated in one place instead
// of being decided by whoever calls first. The type's shared() returns it:
//
//   GroupOverrideStore& GroupOverrideStore::shared() {
//       return StartedInstance<GroupOverrideStore>::instance("GroupOverrideStore");
//   }
//   // in the start-up, once, in its order:
//   StartedInstance<GroupOverrideStore>::make("GroupOverrideStore", defaults, activity);
//
// A service made on its first use (making it starts work the start-up must not start yet) is given
// to the start-up as a maker instead (setMaker): the start-up still decides what it is handed, and
// the first instance() makes it, then runs the start-up's wiring of it (which may read it back).
//
// Reading instance() before the start-up made the service (or gave its maker) is a fault in the
// start-up's order: it ends the process naming the type, rather than quietly making a second
// instance wired to nothing. So does making one twice. Tests that need no whole engine build their
// own instances with what they need handed in and never go through here.
//
// Threads: instance() from any thread; make() and setMaker() on the main thread, before any other
// thread reads the instance. A maker runs once, under the slot's lock. Lifetime: the instance is
// never freed, like every shared() of the design.

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <mutex>
#include <utility>

namespace lumbra {

template <class T>
class StartedInstance {
public:
    static T& instance(const char* typeName) {
        if (T* made = slot().made.load(std::memory_order_acquire)) return *made;
        return makeOnFirstUse(typeName);
    }

    // Makes the instance now with the given constructor arguments.
    template <class... Args>
    static T& make(const char* typeName, Args&&... args) {
        Slot& s = slot();
        std::lock_guard hold(s.lock);
        if (s.made.load(std::memory_order_relaxed) || s.maker)
            qFatal("%s was made twice: the engine's start-up makes it once", typeName);
        T* made = new T(std::forward<Args>(args)...);
        s.made.store(made, std::memory_order_release);
        return *made;
    }

    // How to make the instance on its first use, and what to wire to it once it is made.
    static void setMaker(const char* typeName, std::function<T*()> maker, std::function<void(T&)> wire = {}) {
        Slot& s = slot();
        std::lock_guard hold(s.lock);
        if (s.made.load(std::memory_order_relaxed) || s.maker)
            qFatal("%s was made twice: the engine's start-up makes it once", typeName);
        s.maker = std::move(maker);
        s.wire = std::move(wire);
    }

    // Whether the instance exists (a maker not yet called does not count).
    static bool exists() { return slot().made.load(std::memory_order_acquire) != nullptr; }

private:
    struct Slot {
        std::atomic<T*> made{nullptr};
        std::recursive_mutex lock;
        std::function<T*()> maker;
        std::function<void(T&)> wire;
        bool making = false;
    };
    // Never freed: a block still running at exit may read the instance.
    static Slot& slot() {
        static Slot* s = new Slot;
        return *s;
    }

    static T& makeOnFirstUse(const char* typeName) {
        Slot& s = slot();
        std::lock_guard hold(s.lock);
        if (T* made = s.made.load(std::memory_order_relaxed)) return *made;
        if (!s.maker)
            qFatal("%s::shared() was used before the engine's start-up made it (startEngineServices())",
                   typeName);
        if (s.making) qFatal("%s::shared() was used while its own maker ran", typeName);
        s.making = true;
        T* made = s.maker();
        s.making = false;
        s.made.store(made, std::memory_order_release);
        if (s.wire) s.wire(*made);
        return *made;
    }
};

}  // namespace lumbra
