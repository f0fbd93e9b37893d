// The screen's damage for X11Capture: the DAMAGE object on the root window, its events, and
// which zones' images still show their rectangles.

#include <cstdlib>

#include "platform/linux/screen/x11/x11_capture_impl.h"

namespace halo::linux_layer {

// The screen's damage. A DAMAGE object on the root window gathers the region drawn over since
// it was last subtracted and reports, as events, each part drawn that is not in that region
// yet (delta rectangles): a still screen sends nothing, a moving one about one event between
// two subtractions, and no request waits for a reply. Every zone whose rectangle an event
// touches is marked damaged, whenever the event is read; a zone is copied again only when
// marked, moved or cut at another screen edge. The damage is subtracted before a copy is
// sent, after its zone's mark was cleared, whenever a damage event was read since the last
// subtraction: whatever is drawn after the subtraction is reported again, and whatever was
// drawn before it is in the copy or in an event still to be read. A change drawn while the
// zones are being copied therefore shows at the next tick at the latest.
void X11Capture::Impl::StartDamage() {
    damage = 0;
    damageEventType = 0;
    damageTaken = true;
    const xcb_query_extension_reply_t* extension =
        xcb_get_extension_data(connection, &xcb_damage_id);
    if (extension == nullptr || extension->present == 0) {
        return;  // every capture copies its zone, as without damage
    }
    xcb_generic_error_t* error = nullptr;
    xcb_damage_query_version_reply_t* version = xcb_damage_query_version_reply(
        connection,
        xcb_damage_query_version(connection, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION),
        &error);
    std::free(error);
    if (version == nullptr) {
        return;
    }
    std::free(version);
    // Checked: a damage object the server refused would never report anything, and the zones
    // would never be copied again.
    const std::uint32_t object = xcb_generate_id(connection);
    xcb_generic_error_t* refused = xcb_request_check(
        connection, xcb_damage_create_checked(connection, object, static_cast<xcb_drawable_t>(root),
                                              XCB_DAMAGE_REPORT_LEVEL_DELTA_RECTANGLES));
    CheckConnection();
    if (refused != nullptr || connectionLost) {
        std::free(refused);
        return;  // every capture copies its zone, as without damage
    }
    damage = object;
    damageEventType = static_cast<std::uint8_t>(extension->first_event + XCB_DAMAGE_NOTIFY);
    // The server reports the whole window as drawn when the object is made. That event is
    // taken now, before any zone has a rectangle, rather than during the first tick, where it
    // would mark the zones copied ahead of it.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    TakeEvents(EventReading::QueuedOnly);
}

void X11Capture::Impl::TakeDamage(const xcb_damage_notify_event_t& notify) {
    if (notify.damage != damage) {
        return;
    }
    damageTaken = true;
    const DamageRect area{notify.area.x, notify.area.y, notify.area.width, notify.area.height};
    for (Zone& zone : zones) {
        zone.held.change.Note(area);
    }
}

void X11Capture::Impl::BeforeCopy(Zone& zone, std::int32_t screenLeft, std::int32_t screenTop,
                                  std::uint16_t shownWidth, std::uint16_t shownHeight) {
    Held& held = zone.held;
    held.change.Reading({screenLeft, screenTop, shownWidth, shownHeight});
    held.screenWidth = screenWidth;
    held.screenHeight = screenHeight;
    if (damage != 0 && damageTaken && shownWidth != 0 && !connectionLost) {
        xcb_damage_subtract(connection, damage, XCB_NONE, XCB_NONE);
        damageTaken = false;
    }
}

bool X11Capture::Impl::StillShows(const Zone& zone) const {
    const Held& held = zone.held;
    return damage != 0 && held.change.StillShown() && held.screenWidth == screenWidth &&
           held.screenHeight == screenHeight;
}

}  // namespace halo::linux_layer
