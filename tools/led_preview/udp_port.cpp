/*
 * Opens a non-blocking UDP socket on loopback and records the port the kernel picked for it.
 */
#include "tools/led_preview/udp_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace halo::preview {

UdpPort::~UdpPort() {
    // Closes only a descriptor that Open obtained.
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool UdpPort::Open(std::string& error) {
    // sin_port stays 0, so bind takes any free port. getsockname then writes the chosen port back
    // into `address`.
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        error = std::string("a UDP socket on 127.0.0.1: ") + std::strerror(errno);
        return false;
    }
    port_ = ntohs(address.sin_port);
    return true;
}

}  // namespace halo::preview
