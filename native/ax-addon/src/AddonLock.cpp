/*
 * Serialises operations through one process-wide mutex that a Guard holds for its lifetime.
 * Optional observer hooks are announced around each lock and unlock.
 */
#include "AddonLock.h"

namespace quenbry::ax {

namespace {

std::mutex& operationMutex() {
    static auto* mutex = new std::mutex; // outlives every caller, even at exit
    return *mutex;
}

std::mutex& hooksMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

AddonLock::Hooks& hooks() {
    static auto* installed = new AddonLock::Hooks;
    return *installed;
}

// The hooks are copied under their own mutex and then run outside it. A hook that blocks, like a
// test gate, therefore never stalls setHooks.
AddonLock::Hooks currentHooks() {
    std::lock_guard<std::mutex> guard(hooksMutex());
    return hooks();
}

} // namespace

void AddonLock::setHooks(Hooks replacement) {
    std::lock_guard<std::mutex> guard(hooksMutex());
    hooks() = std::move(replacement);
}

// The hooks are copied once, so `waiting` and `acquired` come from the same set even if setHooks
// runs while this caller blocks.
AddonLock::Guard::Guard(std::string_view who) : who_(who) {
    const Hooks observers = currentHooks();
    if (observers.waiting) {
        observers.waiting(who_);
    }
    operationMutex().lock();
    if (observers.acquired) {
        observers.acquired(who_);
    }
}

// `releasing` runs while the lock is still held, so an observer sees it before any waiter can
// acquire.
AddonLock::Guard::~Guard() {
    const Hooks observers = currentHooks();
    if (observers.releasing) {
        observers.releasing(who_);
    }
    operationMutex().unlock();
}

} // namespace quenbry::ax
