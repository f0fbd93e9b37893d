/*
 * Maps a Windows system error code to its error box text; codes 2 to 5 have fixed messages.
 */
#include "halovane/read_only_file.h"

namespace halo {

std::string SystemErrorMessage(unsigned long code) {
    switch (code) {
        case 2:
            return "File not found";
        case 3:
            return "Invalid filename";
        case 4:
            return "Too many open files";
        case 5:
            return "File access denied";
        default:
            // For example, 32 gives "I/O error 32".
            return "I/O error " + std::to_string(code);
    }
}

}  // namespace halo
