#pragma once
// The network side of the DDP and WLED outputs: a non-blocking UDP socket to the receiver.

#include <string>

#include "link/datagram_socket.h"
#include "link/led_transport.h"

namespace halo {

class NetworkTransport : public LedTransport {
  public:
    NetworkTransport(std::string host, std::uint16_t port);

    FtStatus Open() override;
    FtStatus Send(const std::uint8_t* bytes, std::size_t size) override;
    // A receiver on the network has no health to check: a lost one answers nothing and the
    // frames go on until it answers again.
    FtStatus Health() override { return kFtOk; }
    void Close() override { socket_.Close(); }
    const char* ErrorText() override { return socket_.ErrorText(); }

  private:
    std::string host_;
    std::uint16_t port_;
    DatagramSocket socket_;
};

}  // namespace halo
