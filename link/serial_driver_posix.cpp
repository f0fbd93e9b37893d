#include "link/serial_driver_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>

#include "link/serial_discovery_posix.h"
#include "link/serial_settings_posix.h"

namespace halo {

namespace {

#ifndef PATH_MAX
constexpr std::size_t kPathSize = 4096;
#else
constexpr std::size_t kPathSize = PATH_MAX;
#endif

constexpr std::size_t kDetailSize = 512;
// FT_ListDevices by index writes a description or serial number of up to 63 characters and
// a zero into the caller's 64-byte buffer, as the vendor driver does.
constexpr std::size_t kListTextSize = 64;
// FT_OpenEx's flag for opening by USB serial number; by location (4) is not offered.
constexpr std::uint32_t kOpenBySerialNumber = 1;
constexpr std::uint32_t kOpenByLocation = 4;

// A handle is (generation << kSlotBits) | slot index: never null, and stale once its slot has
// been closed, even if the slot is open again.
constexpr unsigned kSlotBits = 4;
static_assert(kSerialDriverMaxOpenPorts <= (1u << kSlotBits));
constexpr std::uint32_t kGenerationMask = 0x0FFFFFFFu;

struct Slot {
    int fd = -1;
    std::uint32_t generation = 0;
    std::uint32_t readTimeoutMs = 0;  // kept only: the driver reads nothing
    std::uint32_t writeTimeoutMs = 0;
    std::array<char, kPathSize> path{};
};

struct Driver {
    std::array<Slot, kSerialDriverMaxOpenPorts> slots{};
    std::uint32_t lastGeneration = 0;
    std::array<char, kPathSize> sysfsRoot{};
    std::array<char, kPathSize> devRoot{};
    std::array<char, kPathSize> port{};  // "" when the ports are discovered
    bool configFits = false;
    std::array<char, kDetailSize> detail{};
    serial::UsbSerialPortList listed{};  // the last discovery's result
};

// The driver's state: created at the first call, never freed (nothing in it needs freeing).
Driver& State() {
    static Driver driver;
    return driver;
}

void ClearDetail() {
    State().detail[0] = '\0';
}

[[gnu::format(printf, 1, 2)]] void SetDetail(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(State().detail.data(), State().detail.size(), format, arguments);
    va_end(arguments);
}

const char* LastErrorDetail() {
    return State().detail.data();
}

bool PortMode() {
    return State().port[0] != '\0';
}

FtHandle HandleFor(std::size_t index, std::uint32_t generation) {
    const std::uintptr_t value = (static_cast<std::uintptr_t>(generation) << kSlotBits) | index;
    return reinterpret_cast<FtHandle>(value);
}

// The open slot that `handle` names, or null.
Slot* SlotFor(FtHandle handle) {
    const auto value = reinterpret_cast<std::uintptr_t>(handle);
    const std::size_t index = value & ((1u << kSlotBits) - 1);
    const std::uintptr_t generation = value >> kSlotBits;
    if (index >= State().slots.size()) {
        return nullptr;
    }
    Slot& slot = State().slots[index];
    if (slot.fd < 0 || slot.generation != generation) {
        return nullptr;
    }
    return &slot;
}

// The status and detail for an errno from opening `path` (open, flock, tcgetattr, TIOCEXCL, the
// first tcsetattr). The table is in the header.
FtStatus OpenFailure(const char* path, int error) {
    switch (error) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
        case ENOTDIR:
            SetDetail("%s was not found (%s): is the controller plugged in?", path,
                      std::strerror(error));
            return kFtDeviceNotFound;
        case EACCES:
        case EPERM:
        case EROFS:
            SetDetail(
                "No permission to open %s: install the udev rule from the package, or add your "
                "user to the dialout group (sudo usermod -aG dialout $USER) and log in again.",
                path);
            return kFtDeviceNotOpened;
        case EBUSY:
        case EWOULDBLOCK:
            SetDetail("%s is busy: another program has it open. Close that program and try again.",
                      path);
            return kFtDeviceNotOpened;
        case ENOTTY:
            SetDetail("%s is not a serial port.", path);
            return kFtDeviceNotOpened;
        case EMFILE:
        case ENFILE:
        case ENOMEM:
        case ENOLCK:
        case ENOSPC:
            SetDetail("%s could not be opened: %s.", path, std::strerror(error));
            return kFtInsufficientResources;
        case EIO:
            SetDetail("%s does not answer (%s): unplug the controller and plug it in again.", path,
                      std::strerror(error));
            return kFtIoError;
        default:
            SetDetail("%s could not be opened: %s.", path, std::strerror(error));
            return kFtDeviceNotOpened;
    }
}

// The status and detail for an errno from a call on the open port of `slot`.
FtStatus PortFailure(const Slot& slot, int error) {
    switch (error) {
        case EBADF:
            return kFtInvalidHandle;
        case EINVAL:
            SetDetail("%s refused the setting: %s.", slot.path.data(), std::strerror(error));
            return kFtInvalidParameter;
        case ENOMEM:
        case ENOSPC:
            SetDetail("%s: %s.", slot.path.data(), std::strerror(error));
            return kFtInsufficientResources;
        default:  // EIO, ENODEV, ENXIO, EPIPE: the port is gone
            SetDetail("%s stopped working (%s): the controller was unplugged or has failed.",
                      slot.path.data(), std::strerror(error));
            return kFtIoError;
    }
}

void CloseQuietly(int fd) {
    // Not retried on EINTR: on Linux the descriptor is released either way.
    close(fd);
}

// The index of the first closed slot, or the number of slots when every one is open.
std::size_t FreeSlotIndex(const Driver& driver) {
    std::size_t index = 0;
    while (index < driver.slots.size() && driver.slots[index].fd >= 0) {
        ++index;
    }
    return index;
}

// Non-blocking: neither the open nor a write ever waits longer than the driver decides.
int OpenNonBlocking(const char* path) {
    int fd = -1;
    do {
        fd = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Takes the just-opened port for this driver alone and puts it in raw mode. Returns 0, or the
// errno of the step that failed (exclusive mode is given up again then; the caller closes fd).
int TakeExclusiveRaw(int fd) {
    // TIOCEXCL keeps other users out but not root; the advisory lock holds against every
    // program that takes it too, root or not, and against a second open in this process.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        return errno;
    }
    termios settings{};
    if (tcgetattr(fd, &settings) != 0) {
        return errno;
    }
    if (ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY && errno != EINVAL) {
        return errno;
    }
    // Raw: every byte goes out as it is (no 0x0A -> 0D 0A, no 0x11/0x13 taken as flow
    // control), the receiver is on, the modem lines do not gate anything.
    serial::ApplyRawMode(settings);
    if (tcsetattr(fd, TCSANOW, &settings) != 0) {
        const int error = errno;
        ioctl(fd, TIOCNXCL);
        return error;
    }
    return 0;
}

// The generation for the next opening: never 0, and wrapping within kGenerationMask.
std::uint32_t NextGeneration(Driver& driver) {
    driver.lastGeneration = (driver.lastGeneration + 1) & kGenerationMask;
    if (driver.lastGeneration == 0) {
        driver.lastGeneration = 1;
    }
    return driver.lastGeneration;
}

FtStatus OpenPath(const char* path, FtHandle* handle) {
    Driver& driver = State();
    const std::size_t index = FreeSlotIndex(driver);
    if (index == driver.slots.size()) {
        SetDetail("The built-in serial driver already has %zu ports open.", driver.slots.size());
        return kFtInsufficientResources;
    }
    Slot& slot = driver.slots[index];
    if (!serial::JoinPath(slot.path, {path})) {
        SetDetail("The path of the serial port is too long.");
        return kFtDeviceNotFound;
    }
    const int fd = OpenNonBlocking(path);
    if (fd < 0) {
        return OpenFailure(path, errno);
    }
    if (const int error = TakeExclusiveRaw(fd); error != 0) {
        CloseQuietly(fd);
        return OpenFailure(path, error);
    }
    slot.fd = fd;
    slot.generation = NextGeneration(driver);
    slot.readTimeoutMs = 0;
    slot.writeTimeoutMs = 0;
    *handle = HandleFor(index, slot.generation);
    return kFtOk;
}

// Lists the FTDI ports again; the result stays in State().listed.
std::size_t Discover() {
    Driver& driver = State();
    serial::ListUsbSerialPorts(driver.sysfsRoot.data(), serial::kFtdiVendorId, driver.listed);
    return driver.listed.count;
}

FtStatus ConfigProblem() {
    SetDetail("The path given for the serial ports is too long.");
    return kFtDeviceNotFound;
}

FtStatus OpenListed(std::size_t index, FtHandle* handle) {
    Driver& driver = State();
    char path[kPathSize];
    if (!serial::JoinPath(path,
                          {driver.devRoot.data(), "/", driver.listed.ports[index].name.data()})) {
        return ConfigProblem();
    }
    return OpenPath(path, handle);
}

// Reads the port's termios settings, lets `apply` change them (it may refuse with a status
// and a detail), and writes them back at once.
template <typename Apply>
FtStatus ChangeSettings(const Slot& slot, Apply apply) {
    termios settings{};
    if (tcgetattr(slot.fd, &settings) != 0) {
        return PortFailure(slot, errno);
    }
    if (const FtStatus refused = apply(settings); refused != kFtOk) {
        return refused;
    }
    if (tcsetattr(slot.fd, TCSANOW, &settings) != 0) {
        return PortFailure(slot, errno);
    }
    return kFtOk;
}

// Copies as much of `text` as fits, and a zero.
void CopyTruncated(std::span<char> out, const char* text) {
    const std::size_t length = strnlen(text, out.size() - 1);
    std::memcpy(out.data(), text, length);
    out[length] = '\0';
}

std::int64_t NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// ---- The twelve driver functions ----

FtStatus HALO_D2XX_CALL ListDevices(void* arg1, void* arg2, std::uint32_t flags) {
    ClearDetail();
    Driver& driver = State();
    if (flags == kFtListNumberOnly) {
        if (arg1 == nullptr) {
            return kFtInvalidParameter;
        }
        std::uint32_t count = 0;
        if (PortMode()) {
            count = 1;
        } else if (driver.configFits) {
            count = static_cast<std::uint32_t>(Discover());
        }
        *static_cast<std::uint32_t*>(arg1) = count;
        return kFtOk;
    }
    const bool byDescription = flags == (kFtListByIndex | kFtOpenByDescription);
    const bool bySerial = flags == (kFtListByIndex | kOpenBySerialNumber);
    if (!byDescription && !bySerial) {
        return kFtInvalidParameter;
    }
    if (arg2 == nullptr) {
        return kFtInvalidParameter;
    }
    // The index travels in the pointer argument, as the vendor's interface has it.
    const auto index = reinterpret_cast<std::uintptr_t>(arg1);
    std::array<char, kListTextSize> text{};
    if (PortMode()) {
        if (index != 0) {
            return kFtDeviceNotFound;
        }
        // A port named by the user has no USB strings of its own here: its path stands in
        // for the description.
        if (byDescription) {
            CopyTruncated(text, driver.port.data());
        }
    } else {
        if (!driver.configFits) {
            return ConfigProblem();
        }
        if (index >= Discover()) {
            return kFtDeviceNotFound;
        }
        const serial::UsbSerialPort& port = driver.listed.ports[index];
        CopyTruncated(text, byDescription ? port.product.data() : port.serial.data());
    }
    std::memcpy(arg2, text.data(), text.size());
    return kFtOk;
}

FtStatus HALO_D2XX_CALL Open(int deviceIndex, FtHandle* handle) {
    ClearDetail();
    Driver& driver = State();
    if (handle == nullptr) {
        return kFtInvalidParameter;
    }
    if (!driver.configFits) {
        return ConfigProblem();
    }
    if (PortMode()) {
        if (deviceIndex != 0) {
            SetDetail("Only device 0 exists: the port %s given with --port.", driver.port.data());
            return kFtDeviceNotFound;
        }
        return OpenPath(driver.port.data(), handle);
    }
    const std::size_t count = Discover();
    if (deviceIndex < 0 || static_cast<std::size_t>(deviceIndex) >= count) {
        if (count == 0) {
            SetDetail(
                "No FTDI USB serial port was found (USB vendor 0403 under %s/class/tty). Plug "
                "in the controller, or name its port with --port.",
                driver.sysfsRoot.data());
        } else {
            SetDetail("There is no FTDI USB serial port number %d: %zu found.", deviceIndex, count);
        }
        return kFtDeviceNotFound;
    }
    return OpenListed(static_cast<std::size_t>(deviceIndex), handle);
}

FtStatus HALO_D2XX_CALL OpenEx(void* arg, std::uint32_t flags, FtHandle* handle) {
    ClearDetail();
    Driver& driver = State();
    if (arg == nullptr || handle == nullptr) {
        return kFtInvalidParameter;
    }
    if (flags != kFtOpenByDescription && flags != kOpenBySerialNumber) {
        if (flags == kOpenByLocation) {
            SetDetail("Opening by USB location is not available with the system's serial ports.");
        }
        return kFtInvalidParameter;
    }
    if (!driver.configFits) {
        return ConfigProblem();
    }
    if (PortMode()) {
        return OpenPath(driver.port.data(), handle);  // the user named the device
    }
    // Read up to the zero only; a text longer than any USB string matches nothing.
    const char* wanted = static_cast<const char*>(arg);
    const std::size_t length = strnlen(wanted, serial::kUsbTextSize);
    const std::size_t count = Discover();
    if (length < serial::kUsbTextSize) {
        for (std::size_t i = 0; i < count; ++i) {
            const serial::UsbSerialPort& port = driver.listed.ports[i];
            const char* carried =
                flags == kFtOpenByDescription ? port.product.data() : port.serial.data();
            if (std::strcmp(carried, wanted) == 0) {
                return OpenListed(i, handle);
            }
        }
    }
    SetDetail("No FTDI USB serial port carries the %s \"%.*s\" (%zu found).",
              flags == kFtOpenByDescription ? "description" : "serial number",
              static_cast<int>(length), wanted, count);
    return kFtDeviceNotFound;
}

FtStatus HALO_D2XX_CALL SetBaudRate(FtHandle handle, std::uint32_t baudRate) {
    ClearDetail();
    const Slot* slot = SlotFor(handle);
    if (slot == nullptr) {
        return kFtInvalidHandle;
    }
    return ChangeSettings(*slot, [&](termios& settings) {
        return serial::ApplyBaudRate(settings, baudRate, State().detail);
    });
}

FtStatus HALO_D2XX_CALL SetDataCharacteristics(FtHandle handle, std::uint8_t wordLength,
                                               std::uint8_t stopBits, std::uint8_t parity) {
    ClearDetail();
    const Slot* slot = SlotFor(handle);
    if (slot == nullptr) {
        return kFtInvalidHandle;
    }
    return ChangeSettings(*slot, [&](termios& settings) {
        return serial::ApplyDataCharacteristics(settings, wordLength, stopBits, parity,
                                                State().detail);
    });
}

FtStatus HALO_D2XX_CALL SetFlowControl(FtHandle handle, std::uint16_t flowControl,
                                       std::uint8_t xonChar, std::uint8_t xoffChar) {
    ClearDetail();
    const Slot* slot = SlotFor(handle);
    if (slot == nullptr) {
        return kFtInvalidHandle;
    }
    return ChangeSettings(*slot, [&](termios& settings) {
        return serial::ApplyFlowControl(settings, flowControl, xonChar, xoffChar, State().detail);
    });
}

FtStatus HALO_D2XX_CALL SetTimeouts(FtHandle handle, std::uint32_t readTimeout,
                                    std::uint32_t writeTimeout) {
    ClearDetail();
    Slot* slot = SlotFor(handle);
    if (slot == nullptr) {
        return kFtInvalidHandle;
    }
    slot->readTimeoutMs = readTimeout;
    slot->writeTimeoutMs = writeTimeout;
    return kFtOk;
}

FtStatus ClearModemLine(FtHandle handle, int line) {
    ClearDetail();
    const Slot* slot = SlotFor(handle);
    if (slot == nullptr) {
        return kFtInvalidHandle;
    }
    if (ioctl(slot->fd, TIOCMBIC, &line) != 0) {
        // A port without modem lines (a pseudo-terminal, some adapters) has nothing to clear.
        if (errno == ENOTTY || errno == EINVAL) {
            return kFtOk;
        }
        return PortFailure(*slot, errno);
    }
    return kFtOk;
}

FtStatus HALO_D2XX_CALL ClrRts(FtHandle handle) {
    return ClearModemLine(handle, TIOCM_RTS);
}

FtStatus HALO_D2XX_CALL ClrDtr(FtHandle handle) {
    return ClearModemLine(handle, TIOCM_DTR);
}

FtStatus HALO_D2XX_CALL GetQueueStatus(FtHandle handle, std::uint32_t* rxBytes) {
    ClearDetail();
    const Slot* slot = SlotFor(handle);
    if (slot == nullptr) {
        return kFtInvalidHandle;
    }
    if (rxBytes == nullptr) {
        return kFtInvalidParameter;
    }
    // Fails with EIO once the port is hung up: unplugged, or the far end of a pty closed.
    int available = 0;
    if (ioctl(slot->fd, FIONREAD, &available) != 0) {
        return PortFailure(*slot, errno);
    }
    *rxBytes = available > 0 ? static_cast<std::uint32_t>(available) : 0;
    return kFtOk;
}

FtStatus HALO_D2XX_CALL Write(FtHandle handle, void* buffer, std::uint32_t count,
                              std::uint32_t* written) {
    ClearDetail();
    const Slot* slot = SlotFor(handle);
    if (slot == nullptr) {
        return kFtInvalidHandle;
    }
    if (written == nullptr || (buffer == nullptr && count > 0)) {
        return kFtInvalidParameter;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    const bool bounded = slot->writeTimeoutMs > 0;
    const std::int64_t deadline = NowMs() + slot->writeTimeoutMs;
    std::uint32_t done = 0;
    bool hungUp = false;
    while (done < count) {
        const ssize_t n = write(slot->fd, bytes + done, count - done);
        if (n > 0) {
            done += static_cast<std::uint32_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            *written = done;
            return PortFailure(*slot, errno);
        }
        if (hungUp) {
            // poll said the port is gone and it still takes nothing: report the loss.
            *written = done;
            return PortFailure(*slot, EIO);
        }
        // The port's output queue is full: wait for room until the write timeout runs out.
        int waitMs = -1;
        if (bounded) {
            const std::int64_t left = deadline - NowMs();
            if (left <= 0) {
                break;  // timed out: the bytes so far, with status 0
            }
            waitMs = static_cast<int>(std::min<std::int64_t>(left, INT_MAX));
        }
        pollfd wanted{slot->fd, POLLOUT, 0};
        const int ready = poll(&wanted, 1, waitMs);
        if (ready < 0 && errno != EINTR) {
            *written = done;
            return PortFailure(*slot, errno);
        }
        if (ready > 0 && (wanted.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            hungUp = true;
        }
    }
    *written = done;
    return kFtOk;
}

FtStatus HALO_D2XX_CALL Close(FtHandle handle) {
    ClearDetail();
    Slot* slot = SlotFor(handle);
    if (slot == nullptr) {
        return kFtInvalidHandle;
    }
    // Exclusive mode stays on the terminal while its other side is open (a pty): lift it.
    ioctl(slot->fd, TIOCNXCL);
    flock(slot->fd, LOCK_UN);
    CloseQuietly(slot->fd);
    slot->fd = -1;
    return kFtOk;
}

}  // namespace

D2xxApi SerialPortDriver(const SerialDriverConfig& config) {
    Driver& driver = State();
    driver.configFits = serial::JoinPath(driver.sysfsRoot, {config.sysfsRoot}) &&
                        serial::JoinPath(driver.devRoot, {config.devRoot}) &&
                        serial::JoinPath(driver.port, {config.port});
    if (!driver.configFits) {
        driver.port[0] = '\0';
    }
    driver.listed.count = 0;

    D2xxApi api;
    api.ListDevices = ListDevices;
    api.Open = Open;
    api.OpenEx = OpenEx;
    api.SetBaudRate = SetBaudRate;
    api.SetDataCharacteristics = SetDataCharacteristics;
    api.SetFlowControl = SetFlowControl;
    api.SetTimeouts = SetTimeouts;
    api.ClrRts = ClrRts;
    api.ClrDtr = ClrDtr;
    api.GetQueueStatus = GetQueueStatus;
    api.Write = Write;
    api.Close = Close;
    api.LastErrorDetail = LastErrorDetail;
    return api;
}

}  // namespace halo
