/*
 * Starts, pauses and ends the game object for the host. A factory has to be installed before the
 * first start, which makes the object, stores it and starts it; a later start finds the stored
 * object and resumes it. Pausing and ending work on the singleton that MainThread answers with,
 * not on the stored pointer. Ending also empties the stored pointer, so a start after it calls the
 * factory again.
 */
#include "core/app/Corelet.h"

#include <mutex>

#include "core/app/MainThread.h"
#include "core/nativewrappers/NativeCallHandler.h"
#include "debug/Debug.h"

namespace core {

std::atomic<std::shared_ptr<MainThread>> Corelet::mainThread;

namespace {
// Guards the factory while it is set or copied; startApp calls its copy without the lock, so a
// factory may take its time or even install another one.
std::mutex gFactoryLock;
Corelet::GameFactory gGameFactory;

Corelet::GameFactory gameFactory() {
    std::lock_guard<std::mutex> lock(gFactoryLock);
    return gGameFactory;
}
}  // namespace

void Corelet::setGameFactory(GameFactory factory) {
    std::lock_guard<std::mutex> lock(gFactoryLock);
    gGameFactory = std::move(factory);
}

void Corelet::startApp() {
    if (std::shared_ptr<MainThread> existing = mainThread.load()) {
        existing->resume();
        return;
    }
    GameFactory factory = gameFactory();
    if (!factory) throw Exception("no game object factory is installed");
    std::shared_ptr<MainThread> game = factory();
    if (!game) throw Exception("the game object factory made no game object");
    // Stored before start runs, so getMainThread already answers with the object during start.
    mainThread.store(game);
    // shared_from_this needs this object to be owned by a shared_ptr, so the host must hold it in
    // one before calling startApp.
    game->start(std::static_pointer_cast<Corelet>(shared_from_this()));
}

void Corelet::pauseApp() {
    if (std::shared_ptr<MainThread> instance = MainThread::getInstance()) {
        // Focus-loss work saves records: never beside a running frame.
        std::lock_guard<platform::RecursiveLock> lock(nativewrappers::NativeCallHandler::gameThreadLock());
        instance->externalPause();
    }
}

void Corelet::destroyApp(bool unconditional) {
    debug::Debug::log("destroyApp");
    std::shared_ptr<MainThread> instance = MainThread::getInstance();
    if (instance) {
        instance->stop();
        MainThread::sleep(0);
    }
    mainThread.store(nullptr);
    MainThread::sleep(0);
    // Only a running game thread reports the end (from onExitGame). Without one nothing ever
    // would, and the start thread would wait for ever.
    if (!instance || !instance->hasStartedGameThread()) notifyDestroyed();
}

#ifndef VORTANA_INFO_URL
#define VORTANA_INFO_URL "https://ombrix.example/"
#endif

std::optional<String> Corelet::getAppProperty(const String& key) {
    static const char16_t* const kTable[][2] = {
        {u"MIDlet-1", u"Torvex Vortana,/Icon.png,core.Corelet"},
        {u"MIDlet-Data-Size", u"1000"},
        {u"MIDlet-Description", u"Torvex Vortana"},
        {u"MIDlet-Name", u"Torvex Vortana"},
        {u"MIDlet-Vendor", u"Ombrix, Inc."},
        {u"MIDlet-Info-URL", nullptr},  // the build's setting
        {u"MIDlet-Icon", u"/Icon.png"},
        {u"MIDlet-Version", u"0.1.2316"},
        {u"MIDlet-Jar-URL", u"Vortana-zAdida-0-1-2316.jar"},
        {u"MIDlet-Jar-Size", u"-1"},
        {u"Manifest-Version", u"1.0"},
        {u"MicroEdition-Configuration", u"CLDC-1.1"},
        {u"MicroEdition-Profile", u"MIDP-2.0"},
    };
    // A null second column does not mean a missing value: it stands for the build's URL, while an
    // unknown key falls out of the loop and gets nullopt.
    for (const auto& row : kTable) {
        if (key != row[0]) continue;
        return row[1] ? String(row[1]) : toString16(VORTANA_INFO_URL);
    }
    return std::nullopt;
}

// Only the stored game object is let go; the installed factory stays.
void Corelet::Corelet_globalStaticDestroy() { mainThread.store(nullptr); }

}  // namespace core
