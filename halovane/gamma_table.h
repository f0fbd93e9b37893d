#pragma once
// The gamma of the bytes sent to the LEDs, one per channel: v becomes
// round(255 * (v / 255)^gamma), looked up in tables made once at start. 0 stays 0 and 255 stays
// 255; a gamma of 100 hundredths leaves its channel as it is.

#include <array>
#include <cstdint>

namespace halo {

class GammaTables {
  public:
    // Makes the tables for the three gammas in hundredths (red, green, blue); 100 is off.
    void Make(const std::array<std::uint16_t, 3>& hundredths);
    // Whether any channel has a gamma other than 100.
    bool Active() const { return active_; }
    // Applies the tables to rgb[0..2] (red, green, blue) in place.
    void Apply(std::uint8_t* rgb) const {
        for (int c = 0; c < 3; ++c) {
            rgb[c] = tables_[static_cast<std::size_t>(c)][rgb[c]];
        }
    }
    // One entry, for tests and reports.
    std::uint8_t Entry(int channel, std::uint8_t value) const {
        return tables_[static_cast<std::size_t>(channel)][value];
    }

  private:
    std::array<std::array<std::uint8_t, 256>, 3> tables_{};
    bool active_ = false;
};

}  // namespace halo
