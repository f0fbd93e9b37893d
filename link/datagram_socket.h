#pragma once
// A UDP socket that sends to one address and never blocks: the network side of the LED outputs.
// POSIX sockets on Linux (datagram_socket_posix.cpp), Winsock on Windows
// (datagram_socket_win32.cpp); what both share in datagram_socket.cpp.
//
// The socket is connected to its receiver, so the system reports what the network answers
// (an ICMP "port unreachable" becomes "connection refused" on a later send) instead of dropping
// it silently. Sending allocates nothing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace halo {

class DatagramSocket {
  public:
    enum class SendResult {
        Sent,
        Dropped,  // the send buffer is full: this datagram is dropped, nothing waits
        Failed,   // the network or the receiver refused it; ErrorText says why
    };

    DatagramSocket() = default;
    ~DatagramSocket();
    DatagramSocket(const DatagramSocket&) = delete;
    DatagramSocket& operator=(const DatagramSocket&) = delete;

    // Resolves `host` (a name or an IPv4 address) and opens a non-blocking socket connected to
    // it at `port`. False with ErrorText set when the host does not resolve or no socket can be
    // made.
    bool Open(std::string_view host, std::uint16_t port);
    SendResult Send(const std::uint8_t* bytes, std::size_t size);
    void Close();
    bool IsOpen() const;

    // The system's reason for the last failure, in words for the user.
    const char* ErrorText() const { return error_.data(); }

  private:
    // Keeps `text`, cut to the buffer; a failing send allocates nothing either.
    void SetError(std::string_view text);

    std::intptr_t socket_ = -1;
    std::array<char, 256> error_{};
};

}  // namespace halo
