/*
 * Answers whether the PipeWire daemon is ready by connecting on a fresh main loop of its own,
 * binding the registry to collect factory globals, then queuing a core sync and iterating the loop
 * until that sync's done event, a core error or the deadline. The callbacks write only into the
 * caller's Look, so each call keeps its own state. The result is true only when the listing
 * finished, no core error came and the "client-node" factory was seen.
 */
#include "platform/linux/screen/portal/pipewire_daemon.h"

#include <pipewire/pipewire.h>

#include <cstring>
#include <mutex>

namespace halo::linux_layer {

namespace {

// Makes pw_init run once per process, even when several threads ask.
std::once_flag pipewireInitialised;

// What one look at the daemon learns.
struct Look {
    pw_core* core = nullptr;
    // The sequence pw_core_sync returned; only a done event carrying it ends the listing.
    int syncSeq = 0;
    bool listed = false;      // the daemon answered the sync after listing its objects
    bool failed = false;      // the connection failed
    bool hasFactory = false;  // it offers the "client-node" factory
};

void OnGlobal(void* data, std::uint32_t /*id*/, std::uint32_t /*permissions*/, const char* type,
              std::uint32_t /*version*/, const spa_dict* props) {
    auto& look = *static_cast<Look*>(data);
    // Globals that are not factories, or have no properties, cannot be the client-node factory.
    if (props == nullptr || std::strcmp(type, PW_TYPE_INTERFACE_Factory) != 0) {
        return;
    }
    const char* name = spa_dict_lookup(props, PW_KEY_FACTORY_NAME);
    if (name != nullptr && std::strcmp(name, "client-node") == 0) {
        look.hasFactory = true;
    }
}

void OnDone(void* data, std::uint32_t id, int seq) {
    auto& look = *static_cast<Look*>(data);
    // Done events for other ids or earlier sequences do not mean the listing is complete.
    if (id == PW_ID_CORE && seq == look.syncSeq) {
        look.listed = true;
    }
}

void OnError(void* data, std::uint32_t id, int /*seq*/, int /*result*/, const char* /*message*/) {
    // Only an error on the core itself counts as a broken connection.
    if (id == PW_ID_CORE) {
        static_cast<Look*>(data)->failed = true;
    }
}

pw_registry_events RegistryEvents() {
    pw_registry_events events{};
    events.version = PW_VERSION_REGISTRY_EVENTS;
    events.global = OnGlobal;
    return events;
}

pw_core_events CoreEvents() {
    pw_core_events events{};
    events.version = PW_VERSION_CORE_EVENTS;
    events.done = OnDone;
    events.error = OnError;
    return events;
}

// Lists the daemon's objects on `core` and waits for the answer, at most `timeout`.
void LookAround(pw_loop* loop, Look& look, std::chrono::milliseconds timeout) {
    // Static, so the event tables stay valid for as long as the hooks point at them.
    static const pw_registry_events registryEvents = RegistryEvents();
    static const pw_core_events coreEvents = CoreEvents();
    spa_hook coreListener{};
    spa_hook registryListener{};
    pw_core_add_listener(look.core, &coreListener, &coreEvents, &look);
    pw_registry* registry = pw_core_get_registry(look.core, PW_VERSION_REGISTRY, 0);
    if (registry != nullptr) {
        pw_registry_add_listener(registry, &registryListener, &registryEvents, &look);
        // Queued after the registry bind, so its done arrives after every global the daemon
        // already announced.
        look.syncSeq = pw_core_sync(look.core, PW_ID_CORE, 0);
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!look.listed && !look.failed && std::chrono::steady_clock::now() < deadline) {
            // The 10 ms wait per pass means the deadline is rechecked at least that often.
            pw_loop_iterate(loop, 10);
        }
        spa_hook_remove(&registryListener);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
    }
    spa_hook_remove(&coreListener);
}

}  // namespace

bool PipeWireDaemonReady(std::chrono::milliseconds timeout) {
    std::call_once(pipewireInitialised, [] { pw_init(nullptr, nullptr); });
    pw_main_loop* mainLoop = pw_main_loop_new(nullptr);
    if (mainLoop == nullptr) {
        return false;
    }
    pw_loop* loop = pw_main_loop_get_loop(mainLoop);
    pw_context* context = pw_context_new(loop, nullptr, 0);
    Look look;
    if (context != nullptr) {
        look.core = pw_context_connect(context, nullptr, 0);
        if (look.core != nullptr) {
            LookAround(loop, look, timeout);
            pw_core_disconnect(look.core);
        }
        pw_context_destroy(context);
    }
    pw_main_loop_destroy(mainLoop);
    // A timeout leaves listed false, so the answer is false even when the factory was already
    // seen.
    return look.listed && !look.failed && look.hasFactory;
}

}  // namespace halo::linux_layer
