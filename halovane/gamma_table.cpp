/*
 * Builds three 256-entry lookup tables from gammas given in hundredths, and notes whether any
 * gamma differs from 100.
 */
#include "halovane/gamma_table.h"

#include <cmath>

namespace halo {

void GammaTables::Make(const std::array<std::uint16_t, 3>& hundredths) {
    active_ = false;
    for (std::size_t c = 0; c < 3; ++c) {
        const double gamma = hundredths[c] / 100.0;
        active_ = active_ || hundredths[c] != 100;
        for (int v = 0; v < 256; ++v) {
            // 100 copies v unchanged. Gamma 2.2 maps 128 to round(255 × 0.502^2.2) = 56.
            const double scaled =
                hundredths[c] == 100 ? v : std::round(255.0 * std::pow(v / 255.0, gamma));
            tables_[c][static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(scaled);
        }
    }
}

}  // namespace halo
