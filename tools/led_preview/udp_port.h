#pragma once
// A UDP socket on 127.0.0.1 that stands in for a network LED controller (DDP, WLED): a program
// sends to its port (--port ddp:127.0.0.1:PORT), and the preview reads the datagrams.

#include <cstdint>
#include <string>

namespace halo::preview {

class UdpPort {
  public:
    UdpPort() = default;
    ~UdpPort();
    UdpPort(const UdpPort&) = delete;
    UdpPort& operator=(const UdpPort&) = delete;

    // Binds a non-blocking socket to a free port of 127.0.0.1; false with `error` set when that
    // fails.
    bool Open(std::string& error);
    int Fd() const { return fd_; }
    std::uint16_t Port() const { return port_; }

  private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace halo::preview
