// The datagram socket on Windows, through Winsock.

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "link/datagram_socket.h"

namespace halo {

namespace {

// Winsock is started once for the process, on the first socket, and left running to its end.
bool WinsockStarted() {
    // The static is initialised once, even across threads. A failed WSAStartup is kept and never
    // retried, so every later Open reports the network as unavailable.
    static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

// The system's words for a Winsock error, in a buffer of its own (a failing send allocates
// nothing).
struct SystemText {
    // FormatMessageA writes at most sizeof text characters and returns 0 when the system has no
    // message.
    explicit SystemText(int error) {
        DWORD length =
            FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           static_cast<DWORD>(error), 0, text, sizeof text, nullptr);
        // Trailing line breaks, a full stop and spaces are trimmed so the words fit inside the
        // caller's sentence.
        while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' ||
                              text[length - 1] == '.' || text[length - 1] == ' ')) {
            --length;
        }
        // With no system words, the code itself is shown, for example "system error 10061".
        if (length == 0) {
            length = static_cast<DWORD>(std::snprintf(text, sizeof text, "system error %d", error));
        }
        size = length;
    }
    std::string_view View() const { return {text, size}; }
    std::string Text() const { return std::string(View()); }

    char text[200] = {};
    std::size_t size = 0;
};

}  // namespace

bool DatagramSocket::Open(std::string_view host, std::uint16_t port) {
    Close();
    const std::string name(host);
    if (!WinsockStarted()) {
        SetError("Cannot reach " + name + ": the network is not available");
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (const int status = getaddrinfo(name.c_str(), nullptr, &hints, &found); status != 0) {
        // On Windows, getaddrinfo's non-zero status is a Winsock error code, so FormatMessage can
        // word it.
        SetError("The host " + name + " does not resolve: " + SystemText(status).Text());
        return false;
    }
    sockaddr_in address{};
    std::memcpy(&address, found->ai_addr, sizeof address);
    freeaddrinfo(found);
    address.sin_port = htons(port);
    const SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    u_long nonBlocking = 1;
    // Socket creation, switching to non-blocking and connecting share one failure branch.
    // WSAGetLastError names whichever step failed, and a created socket is closed.
    if (s == INVALID_SOCKET || ioctlsocket(s, FIONBIO, &nonBlocking) != 0 ||
        connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        SetError("Cannot reach " + name + ": " + SystemText(WSAGetLastError()).Text());
        if (s != INVALID_SOCKET) {
            closesocket(s);
        }
        return false;
    }
    // INVALID_SOCKET cast to intptr_t is -1. That is why this file tests for closed with == -1
    // rather than < 0.
    socket_ = static_cast<std::intptr_t>(s);
    error_[0] = '\0';
    return true;
}

DatagramSocket::SendResult DatagramSocket::Send(const std::uint8_t* bytes, std::size_t size) {
    if (socket_ == -1) {
        return SendResult::Failed;
    }
    const SOCKET s = static_cast<SOCKET>(socket_);
    if (send(s, reinterpret_cast<const char*>(bytes), static_cast<int>(size), 0) != SOCKET_ERROR) {
        return SendResult::Sent;
    }
    const int error = WSAGetLastError();
    if (error == WSAEWOULDBLOCK || error == WSAENOBUFS) {
        return SendResult::Dropped;
    }
    // View hands over the buffer's characters without building a string, so a failing send
    // allocates nothing.
    SetError(SystemText(error).View());
    return SendResult::Failed;
}

void DatagramSocket::Close() {
    if (socket_ != -1) {
        closesocket(static_cast<SOCKET>(socket_));
        socket_ = -1;
    }
}

}  // namespace halo
