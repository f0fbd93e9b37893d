/*
 * Sets up a pseudo-terminal step by step. Any failure records errno's text and calls Close,
 * leaving both descriptors at -1 and the path empty. Close can run any number of times; Open and
 * the destructor both call it.
 */
#include "tools/led_preview/virtual_port.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace halo::preview {

namespace {

std::string Failure(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

VirtualPort::~VirtualPort() {
    Close();
}

bool VirtualPort::Open(std::string& error) {
    // Reopening drops the previous terminal first, so its descriptors are not kept open.
    Close();
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) {
        error = Failure("posix_openpt");
        return false;
    }
    // The slave side cannot be opened until grantpt and unlockpt succeed. FD_CLOEXEC keeps the
    // master out of programs started later.
    if (fcntl(master_, F_SETFD, FD_CLOEXEC) != 0 || grantpt(master_) != 0 ||
        unlockpt(master_) != 0) {
        error = Failure("pseudo-terminal set-up");
        Close();
        return false;
    }
    std::array<char, 128> name{};
    // ptsname_r writes the slave's path into the caller's buffer, which is 128 bytes here.
    if (ptsname_r(master_, name.data(), name.size()) != 0) {
        error = Failure("ptsname_r");
        Close();
        return false;
    }
    path_ = name.data();
    slave_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) {
        error = Failure(path_.c_str());
        Close();
        return false;
    }
    // Raw from the start: every byte passes unchanged, whatever the program sets up.
    termios settings{};
    // When the settings cannot be read, the terminal is left as it is and Open still succeeds.
    if (tcgetattr(slave_, &settings) == 0) {
        cfmakeraw(&settings);
        tcsetattr(slave_, TCSANOW, &settings);
    }
    // A non-blocking master makes a read return at once when the program has written nothing.
    const int flags = fcntl(master_, F_GETFL);
    if (flags < 0 || fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0) {
        error = Failure("fcntl");
        Close();
        return false;
    }
    return true;
}

void VirtualPort::Close() {
    if (slave_ >= 0) {
        close(slave_);
        slave_ = -1;
    }
    if (master_ >= 0) {
        close(master_);
        master_ = -1;
    }
    path_.clear();
}

}  // namespace halo::preview
