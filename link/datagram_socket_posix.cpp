// The datagram socket on POSIX systems.

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "link/datagram_socket.h"

namespace halo {

bool DatagramSocket::Open(std::string_view host, std::uint16_t port) {
    // Closing first means a new Open replaces any earlier socket, and a failed Open leaves none
    // open.
    Close();
    addrinfo hints{};
    // Only IPv4 results are asked for. The first one found is copied out before freeaddrinfo frees
    // the list.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const std::string name(host);
    if (const int status = getaddrinfo(name.c_str(), nullptr, &hints, &found); status != 0) {
        SetError("The host " + name + " does not resolve: " + gai_strerror(status));
        return false;
    }
    sockaddr_in address{};
    std::memcpy(&address, found->ai_addr, sizeof address);
    freeaddrinfo(found);
    // No service was passed to getaddrinfo, so the copied address carries port 0 until this line.
    address.sin_port = htons(port);
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        SetError("Cannot reach " + name + ": " + std::strerror(errno));
        if (fd >= 0) {
            close(fd);
        }
        return false;
    }
    socket_ = fd;
    error_[0] = '\0';
    return true;
}

DatagramSocket::SendResult DatagramSocket::Send(const std::uint8_t* bytes, std::size_t size) {
    if (socket_ < 0) {
        return SendResult::Failed;
    }
    // MSG_NOSIGNAL keeps a refused send from raising SIGPIPE.
    if (send(static_cast<int>(socket_), bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL) >= 0) {
        return SendResult::Sent;
    }
    const int error = errno;
    // A full buffer is Dropped and leaves the error text as it was. A refusal reported after an
    // ICMP answer is Failed.
    if (error == EAGAIN || error == EWOULDBLOCK || error == ENOBUFS) {
        return SendResult::Dropped;
    }
    // strerror's text is copied into the fixed buffer, so no allocation happens here.
    SetError(std::strerror(error));
    return SendResult::Failed;
}

void DatagramSocket::Close() {
    if (socket_ >= 0) {
        close(static_cast<int>(socket_));
        socket_ = -1;
    }
}

}  // namespace halo
