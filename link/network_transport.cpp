/*
 * Keeps one UDP socket to the host and port; an open while it is open changes nothing.
 */
#include "link/network_transport.h"

namespace halo {

NetworkTransport::NetworkTransport(std::string host, std::uint16_t port)
    : host_(std::move(host)), port_(port) {}

FtStatus NetworkTransport::Open() {
    if (socket_.IsOpen()) {
        return kFtOk;
    }
    return socket_.Open(host_, port_) ? kFtOk : kFtDeviceNotFound;
}

FtStatus NetworkTransport::Send(const std::uint8_t* bytes, std::size_t size) {
    // Only a failed send is an error, so a dropped datagram counts as sent.
    return socket_.Send(bytes, size) == DatagramSocket::SendResult::Failed ? kFtIoError : kFtOk;
}

}  // namespace halo
