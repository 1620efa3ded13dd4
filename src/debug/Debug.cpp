/*
 * Sends log lines through emit to one replaceable sink, or to standard error when none is set.
 * Three mutexes guard the sink, the keys logOnce has seen and the traced topics, so log calls may
 * come from several threads. Set-up routes the platform's reports into emit; tear-down undoes that
 * and forgets the seen keys.
 */
#include "debug/Debug.h"

#include <atomic>
#include <mutex>
#include <set>

#include "platform/Log.h"

namespace debug {

namespace {
std::mutex gSinkLock;
Debug::Sink gSink;
std::atomic<bool> gEnabled{true};
std::mutex gOnceLock;
std::set<std::string, std::less<>> gOnceKeys;
std::mutex gTraceLock;
std::set<std::string, std::less<>> gTraced;

void emit(const std::string& line) {
    if (!gEnabled.load(std::memory_order_relaxed)) return;
    // The lock is held while the sink runs, so lines reach it one at a time. A sink must not call
    // log or setSink itself, as the mutex is not recursive.
    std::lock_guard<std::mutex> lock(gSinkLock);
    if (gSink) {
        gSink(line);
    } else {
        platform::log::writeStandardError(line);
    }
}
}  // namespace

std::shared_ptr<std::vector<core::String>> Debug::sConsoleMessages;

void Debug::log(std::string_view message) { emit(std::string(message)); }
void Debug::log(const core::String& message) { emit(core::toUtf8(message)); }
void Debug::log(std::string_view message, int value) {
    emit(std::string(message) + " " + std::to_string(value));
}
void Debug::log(const std::exception& e) { emit(std::string("exception: ") + e.what()); }

void Debug::logOnce(std::string_view key, std::string_view message) {
    {
        std::lock_guard<std::mutex> lock(gOnceLock);
        // A key counts as seen even while logging is disabled. This lock ends before emit takes
        // the sink's.
        if (!gOnceKeys.emplace(key).second) return;
    }
    emit(std::string(message));
}

Debug::Sink Debug::setSink(Sink sink) {
    std::lock_guard<std::mutex> lock(gSinkLock);
    Sink old = std::move(gSink);
    gSink = std::move(sink);
    return old;
}
void Debug::setEnabled(bool enabled) { gEnabled.store(enabled); }
bool Debug::isEnabled() { return gEnabled.load(); }

void Debug::setTraced(std::string_view topic, bool on) {
    std::lock_guard<std::mutex> lock(gTraceLock);
    if (on) {
        gTraced.emplace(topic);
    } else if (auto it = gTraced.find(topic); it != gTraced.end()) {
        gTraced.erase(it);
    }
}
bool Debug::isTraced(std::string_view topic) {
    std::lock_guard<std::mutex> lock(gTraceLock);
    return gTraced.find(topic) != gTraced.end();
}

void Debug::Debug_globalStaticCreate() {
    sConsoleMessages = std::make_shared<std::vector<core::String>>();
    platform::log::setSink([](std::string_view line) { emit(std::string(line)); });
}
void Debug::Debug_globalStaticDestroy() {
    platform::log::setSink({});
    sConsoleMessages.reset();
    std::lock_guard<std::mutex> lock(gOnceLock);
    gOnceKeys.clear();
}

}  // namespace debug
