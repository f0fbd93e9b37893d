#pragma once
// Makes the X server refuse the DAMAGE objects this process creates, for the tests of a capture
// whose damage object could not be made: while refusing, every DamageCreate request names no
// drawable (None), which the server answers with an error. The test executable's own
// definitions of xcb_damage_create and xcb_damage_create_checked take the place of
// libxcb-damage's, and pass everything else on to them.

namespace halo::testing {

void RefuseDamageObjects(bool refuse);

}  // namespace halo::testing
