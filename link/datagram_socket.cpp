// What the datagram socket does alike on every system: its error text, its state and its end.

#include <algorithm>

#include "link/datagram_socket.h"

namespace halo {

void DatagramSocket::SetError(std::string_view text) {
    const std::size_t length = std::min(text.size(), error_.size() - 1);
    std::copy_n(text.data(), length, error_.data());
    error_[length] = '\0';
}

DatagramSocket::~DatagramSocket() {
    Close();
}

bool DatagramSocket::IsOpen() const {
    return socket_ != -1;
}

}  // namespace halo
