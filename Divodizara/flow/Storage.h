#pragma once

// Vodu::Storage<Id>: a small per-owner registry of lazily made objects. For an owner's identifier
// and pool it keeps at most one object per pair (object type, text id), made on first request by a
// closure that receives the identifier and the pool.
//
// The slot of an object is keyed by the pair itself (type identity and text), never by a hash of
// it, so two different pairs can never share, and replace each other in, one slot.
//
// Get-or-create is one step per slot: two threads asking at once for the same missing object
// receive the same object, made once. The making closure runs outside the registry's lock (it
// may use the storage for other objects); only callers of the same slot wait for it.
//
// Storages are owned by shared_ptr; make them with make().

#include "divodizara_export.h"
#include "Divodizara/core/Locks.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <utility>

namespace divodizara::Vodu {

class Pool;

template <class Id>
class Storage final : public std::enable_shared_from_this<Storage<Id>> {
    struct Passkey {};

public:
    using Ptr = std::shared_ptr<Storage>;

    Storage(Passkey, Id id, std::shared_ptr<Pool> pool) : id_(std::move(id)), pool_(std::move(pool)) {}
    static Ptr make(Id id, std::shared_ptr<Pool> pool) {
        return std::make_shared<Storage>(Passkey{}, std::move(id), std::move(pool));
    }

    const Id& id() const { return id_; }
    const std::shared_ptr<Pool>& pool() const { return pool_; }

    // The object of type T under the text id; when there is none, block(id(), pool()) makes it
    // (called at once, on the calling thread, never kept) and it is kept until remove<T>(id).
    template <class T, class F>
    std::shared_ptr<T> lazyInit(const std::string& id, F&& block) {
        auto slot = items_.access([&](Map& items) {
            auto& s = items[Key(std::type_index(typeid(T)), id)];
            if (!s) s = std::make_shared<Slot>();
            return s;
        });
        std::lock_guard lock(slot->making);
        if (!slot->object) {
            std::shared_ptr<T> made = std::forward<F>(block)(id_, pool_);
            slot->object = made;
            return made;
        }
        return std::static_pointer_cast<T>(slot->object);
    }

    // Forgets the object of type T under the text id; an absent one changes nothing.
    template <class T>
    void remove(const std::string& id) {
        std::shared_ptr<Slot> removed;  // freed outside the lock
        items_.access([&](Map& items) {
            auto it = items.find(Key(std::type_index(typeid(T)), id));
            if (it == items.end()) return;
            removed = std::move(it->second);
            items.erase(it);
        });
    }

private:
    using Key = std::pair<std::type_index, std::string>;
    struct Slot {
        std::mutex making;
        std::shared_ptr<void> object;  // of the slot's type, which is part of its key
    };
    using Map = std::map<Key, std::shared_ptr<Slot>>;

    const Id id_;
    const std::shared_ptr<Pool> pool_;
    LockedVar<Map> items_;
};

}  // namespace divodizara::Vodu
