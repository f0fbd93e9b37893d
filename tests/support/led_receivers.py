"""What the LED controllers other than the FTDI one receive, read back for the end-to-end
tests: DDP and WLED strips from a UDP socket, Adalight and AWA strips from a byte stream, and
the strip an FTDI frame becomes with its LEDs spread over the zones."""

import socket
import struct
import time


def spread_leds(frame, leds):
    """The strip's bytes for an FTDI frame whose zones share `leds` LEDs evenly (the first
    zones one more), each LED in its zone's colour."""
    zones = (len(frame) - 1) // 3
    out = bytearray()
    for zone in range(zones):
        count = leds // zones + (1 if zone < leds % zones else 0)
        out += frame[1 + 3 * zone:4 + 3 * zone] * count
    return bytes(out)


class UdpListener:
    """A UDP socket on 127.0.0.1 that gathers the strips DDP or WLED packets carry."""

    def __init__(self, port=0):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", port))
        self.sock.settimeout(0.2)
        self.port = self.sock.getsockname()[1]
        self.strip = bytearray()

    def strips(self, kind, leds, timeout=10):
        """The whole strips that arrive within `timeout`, each once its last packet is in."""
        found = []
        end = time.monotonic() + timeout
        while time.monotonic() < end and len(found) < 5:
            try:
                packet = self.sock.recv(65536)
            except socket.timeout:
                continue
            if kind == "ddp":
                offset, length = struct.unpack(">IH", packet[4:10])
                data, last = packet[10:10 + length], bool(packet[0] & 1)
            else:
                offset, data = 3 * struct.unpack(">H", packet[2:4])[0], packet[4:]
                last = offset + len(data) >= 3 * leds
            if offset == 0:
                self.strip = bytearray()
            if offset == len(self.strip):
                self.strip += data
            if last and len(self.strip) == 3 * leds:
                found.append(bytes(self.strip))
        return found

    def close(self):
        self.sock.close()


def serial_strips(data, kind):
    """The strips of the Adalight ("Ada") or AWA ("Awa") frames in a byte stream."""
    magic = b"Ada" if kind == "adalight" else b"Awa"
    found = []
    at = data.find(magic)
    while at >= 0 and at + 6 <= len(data):
        hi, lo, check = data[at + 3:at + 6]
        leds = hi * 256 + lo + 1
        end = at + 6 + 3 * leds + (3 if kind == "awa" else 0)
        if check != hi ^ lo ^ 0x55 or end > len(data):
            break
        found.append(data[at + 6:at + 6 + 3 * leds])
        at = data.find(magic, end)
    return found

