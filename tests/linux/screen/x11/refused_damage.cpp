/*
 * Wraps the two libxcb-damage request functions so that, while RefuseDamageObjects(true) is in
 * force, each DamageCreate names None as its drawable; otherwise every argument passes through
 * unchanged to the next definition found with dlsym.
 */
#include "tests/linux/screen/x11/refused_damage.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdint>

#include <xcb/damage.h>
#include <xcb/xcb.h>

namespace {

// Read at each request, so a switch takes effect on the next DamageCreate.
std::atomic<bool> refusing{false};

using CreateDamage = xcb_void_cookie_t (*)(xcb_connection_t*, xcb_damage_damage_t, xcb_drawable_t,
                                           std::uint8_t);

// libxcb-damage's own function of that name.
CreateDamage Library(const char* name) {
    // RTLD_NEXT skips this executable's own definition, so the call does not land back here.
    return reinterpret_cast<CreateDamage>(dlsym(RTLD_NEXT, name));
}

xcb_drawable_t Drawable(xcb_drawable_t wanted) {
    return refusing.load() ? XCB_NONE : wanted;
}

}  // namespace

extern "C" xcb_void_cookie_t xcb_damage_create(xcb_connection_t* connection,
                                               xcb_damage_damage_t damage, xcb_drawable_t drawable,
                                               std::uint8_t level) {
    // Looked up once, on the first call.
    static const CreateDamage create = Library("xcb_damage_create");
    return create(connection, damage, Drawable(drawable), level);
}

extern "C" xcb_void_cookie_t xcb_damage_create_checked(xcb_connection_t* connection,
                                                       xcb_damage_damage_t damage,
                                                       xcb_drawable_t drawable,
                                                       std::uint8_t level) {
    static const CreateDamage create = Library("xcb_damage_create_checked");
    return create(connection, damage, Drawable(drawable), level);
}

namespace halo::testing {

void RefuseDamageObjects(bool refuse) {
    refusing.store(refuse);
}

}  // namespace halo::testing
