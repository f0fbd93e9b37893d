// Stand-in for the FTDI D2XX driver library (ftd2xx.dll on Windows, libftd2xx.so on Linux).
// It exports the twelve driver functions the kit calls, with C linkage, and simulates
// attached devices without any hardware, so that tests can run the device link and the
// programs against a real library loaded by its usual name.
//
// Environment, read once at the first call:
//   HALO_STANDIN_DEVICES         number of attached devices, 0 to 64 (default 1; larger
//                                values count as 64).
//   HALO_STANDIN_DESCRIPTION     the description device 0 carries (default "Stand-in device 0").
//   HALO_STANDIN_DESCRIPTION_<n> the description device n carries (default "Stand-in device n").
//                                FT_OpenEx by description opens the first device whose
//                                description equals the text exactly.
//   HALO_STANDIN_STATUS_<FUNCTION>=S
//                                every call of FUNCTION returns S without doing anything.
//   HALO_STANDIN_FAIL_AFTER_<FUNCTION>=N
//                                the first N calls of FUNCTION behave normally, every later one
//                                returns HALO_STANDIN_FAIL_STATUS_<FUNCTION> (default
//                                HALO_STANDIN_STATUS_<FUNCTION>, else 4, the I/O error of an
//                                unplugged device).
//   HALO_STANDIN_LOG             path of a log file; one line is appended per call and
//                                flushed at once.
//   HALO_STANDIN_UNPLUG_AFTER_WRITES=N
//                                after the Nth successful FT_Write the devices are unplugged:
//                                the count is 0, opens give 2, and every call on a handle
//                                opened before gives 4 (I/O error) ...
//   HALO_STANDIN_REPLUG_AFTER_OPENS=M
//                                ... until M opens have failed so; the devices are then
//                                plugged in again, closed, and the next open finds them.
//                                Without it they stay unplugged.
// FUNCTION is the driver function's name in upper case (FT_WRITE, FT_GETQUEUESTATUS, ...) or
// exactly as spelt (FT_Write). A scripted status other than 0 leaves outputs and device state
// alone; a status of 0 means the call behaves normally.
//
// Behaviour when not scripted: FT_Open of an index outside 0..count-1 returns 2 (so with no
// devices every open returns 2); opening a device that is already open returns 3; a handle
// that is not the handle of an open device gives 1; a null pointer where the driver must
// write or read gives 6; FT_OpenEx supports only opening by description (flags 2, else 6);
// FT_ListDevices supports the number only (flags 0x80000000) and a device's description by
// index (0x40000000 | 2, up to 63 characters and a zero into a 64-byte buffer), else 6.
// Device n's handle is 0x10000 + 0x100 * n whenever it is open.
//
// Log lines: the function's name, then space-separated key=value fields, status last:
//   FT_ListDevices flags=0x80000000 arg2=0x0 count=1 status=0
//   FT_Open index=0 handle=0x10000 status=0
//   FT_OpenEx description=Halo%20Controller flags=0x2 handle=0x10000 status=0
//   FT_SetBaudRate handle=0x10000 baud=115200 status=0
//   FT_SetDataCharacteristics handle=0x10000 wordLength=8 stopBits=0 parity=0 status=0
//   FT_SetFlowControl handle=0x10000 flowControl=0 xon=17 xoff=19 status=0
//   FT_SetTimeouts handle=0x10000 read=1000 write=500 status=0
//   FT_ClrRts handle=0x10000 status=0
//   FT_ClrDtr handle=0x10000 status=0
//   FT_GetQueueStatus handle=0x10000 rx=0 status=0
//   FT_Write handle=0x10000 count=4 bytes=FF0A0B0C written=4 status=0
//   FT_Close handle=0x10000 status=0
// Handles and flags are hexadecimal with "0x", other numbers decimal. Outputs (count=,
// handle= of the opens, rx=, written=, description= of FT_ListDevices) appear only when
// the call wrote them. Texts are percent-encoded: bytes outside '!'..'~', and '%' itself,
// become %XX. bytes= is the uppercase hex of the bytes offered (empty for count 0). Lines
// end with a single LF.

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "link/d2xx_api.h"

#if defined(_WIN32)
#define STANDIN_EXPORT extern "C" __declspec(dllexport)
#else
#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

using halo::FtHandle;
using halo::FtStatus;

namespace {

enum Function : std::size_t {
    kListDevices,
    kOpen,
    kOpenEx,
    kSetBaudRate,
    kSetDataCharacteristics,
    kSetFlowControl,
    kSetTimeouts,
    kClrRts,
    kClrDtr,
    kGetQueueStatus,
    kWrite,
    kClose,
    kFunctionCount,
};

constexpr std::array<std::string_view, kFunctionCount> kFunctionNames = {
    "FT_ListDevices",
    "FT_Open",
    "FT_OpenEx",
    "FT_SetBaudRate",
    "FT_SetDataCharacteristics",
    "FT_SetFlowControl",
    "FT_SetTimeouts",
    "FT_ClrRts",
    "FT_ClrDtr",
    "FT_GetQueueStatus",
    "FT_Write",
    "FT_Close",
};

constexpr std::uint32_t kMaxDevices = 64;
constexpr std::uintptr_t kFirstHandle = 0x10000;
constexpr std::uintptr_t kHandleStep = 0x100;
constexpr std::size_t kListDescriptionSize = 64;

struct Script {
    bool active = false;
    std::uint64_t normalCalls = 0;  // calls that behave normally before the scripted status
    FtStatus status = 0;
    std::uint64_t calls = 0;
};

struct Device {
    std::string description;
    bool open = false;
    bool lost = false;  // open when the devices were unplugged: its handle gives 4
};

const char* Env(const std::string& name) {
    return std::getenv(name.c_str());
}

// The variable for `function`, upper case first, then as the function is spelt.
const char* FunctionEnv(std::string_view prefix, Function function) {
    const std::string name(kFunctionNames[function]);
    std::string upper = name;
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    if (const char* value = Env(std::string(prefix) + upper)) {
        return value;
    }
    return Env(std::string(prefix) + name);
}

bool ParseNumber(const char* text, std::uint64_t& value) {
    if (text == nullptr || *text == '\0') {
        return false;
    }
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(text, &end, 0);
    if (end == nullptr || *end != '\0') {
        return false;
    }
    value = parsed;
    return true;
}

class StandIn {
  public:
    StandIn() {
        std::uint64_t count = 1;
        ParseNumber(Env("HALO_STANDIN_DEVICES"), count);
        devices_.resize(count > kMaxDevices ? kMaxDevices : static_cast<std::size_t>(count));
        for (std::size_t i = 0; i < devices_.size(); ++i) {
            const char* own = Env("HALO_STANDIN_DESCRIPTION_" + std::to_string(i));
            const char* first = i == 0 ? Env("HALO_STANDIN_DESCRIPTION") : nullptr;
            devices_[i].description = own != nullptr     ? own
                                      : first != nullptr ? first
                                                         : "Stand-in device " + std::to_string(i);
        }
        for (std::size_t f = 0; f < kFunctionCount; ++f) {
            const auto function = static_cast<Function>(f);
            Script& script = scripts_[f];
            std::uint64_t status = 0;
            const bool hasStatus =
                ParseNumber(FunctionEnv("HALO_STANDIN_STATUS_", function), status);
            std::uint64_t failStatus = 0;
            const bool hasFailStatus =
                ParseNumber(FunctionEnv("HALO_STANDIN_FAIL_STATUS_", function), failStatus);
            std::uint64_t after = 0;
            const bool hasAfter =
                ParseNumber(FunctionEnv("HALO_STANDIN_FAIL_AFTER_", function), after);
            if (hasAfter) {
                script.active = true;
                script.normalCalls = after;
                script.status = static_cast<FtStatus>(hasFailStatus ? failStatus
                                                      : hasStatus   ? status
                                                                    : halo::kFtIoError);
            } else if (hasStatus) {
                script.active = true;
                script.status = static_cast<FtStatus>(status);
            }
            if (script.active && script.status == halo::kFtOk) {
                script.active = false;
            }
        }
        unplugScripted_ = ParseNumber(Env("HALO_STANDIN_UNPLUG_AFTER_WRITES"), unplugAfter_);
        replugScripted_ = ParseNumber(Env("HALO_STANDIN_REPLUG_AFTER_OPENS"), replugAfter_);
        if (const char* path = Env("HALO_STANDIN_LOG"); path != nullptr && *path != '\0') {
            log_ = std::fopen(path, "ab");
            if (log_ == nullptr) {
                std::fprintf(stderr, "stand-in driver: cannot open the log file %s\n", path);
            }
        }
    }

    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    std::mutex& Mutex() { return mutex_; }

    // The scripted status for this call of `function`, or 0 when it behaves normally.
    FtStatus Scripted(Function function) {
        Script& script = scripts_[function];
        ++script.calls;
        return script.active && script.calls > script.normalCalls ? script.status : halo::kFtOk;
    }

    std::uint32_t DeviceCount() const {
        return unplugged_ ? 0 : static_cast<std::uint32_t>(devices_.size());
    }

    // Counts a successful write; the scripted one unplugs every device.
    void Written() {
        if (unplugScripted_ && ++writes_ == unplugAfter_) {
            unplugged_ = true;
            for (Device& device : devices_) {
                device.lost = device.open;
                device.open = false;
            }
        }
    }

    // While unplugged, counts an open that found nothing; the scripted one plugs the devices
    // in again for the opens that follow.
    void OpenFailedUnplugged() {
        if (unplugged_ && replugScripted_ && ++failedOpens_ >= replugAfter_) {
            unplugged_ = false;
        }
    }

    // Whether `handle` was open when the devices were unplugged.
    bool Lost(FtHandle handle) {
        const auto value = reinterpret_cast<std::uintptr_t>(handle);
        const std::uintptr_t index = (value - kFirstHandle) / kHandleStep;
        return value >= kFirstHandle && (value - kFirstHandle) % kHandleStep == 0 &&
               index < devices_.size() && devices_[index].lost;
    }
    Device& DeviceAt(std::size_t index) { return devices_[index]; }

    static FtHandle HandleOf(std::size_t index) {
        return reinterpret_cast<FtHandle>(kFirstHandle + kHandleStep * index);
    }

    // The open device that `handle` names, or nullptr.
    Device* OpenDevice(FtHandle handle) {
        const auto value = reinterpret_cast<std::uintptr_t>(handle);
        if (value < kFirstHandle || (value - kFirstHandle) % kHandleStep != 0) {
            return nullptr;
        }
        const std::uintptr_t index = (value - kFirstHandle) / kHandleStep;
        if (index >= devices_.size() || !devices_[index].open) {
            return nullptr;
        }
        return &devices_[index];
    }

    void Log(const std::string& line) {
        if (log_ == nullptr) {
            return;
        }
        std::fwrite(line.data(), 1, line.size(), log_);
        std::fputc('\n', log_);
        std::fflush(log_);
    }

  private:
    std::mutex mutex_;
    std::vector<Device> devices_;
    std::array<Script, kFunctionCount> scripts_{};
    std::FILE* log_ = nullptr;
    bool unplugScripted_ = false;
    bool replugScripted_ = false;
    std::uint64_t unplugAfter_ = 0;
    std::uint64_t replugAfter_ = 0;
    std::uint64_t writes_ = 0;
    std::uint64_t failedOpens_ = 0;
    bool unplugged_ = false;
};

StandIn& State() {
    static StandIn state;
    return state;
}

// Builds one log line.
class Line {
  public:
    explicit Line(Function function) : text_(kFunctionNames[function]) {}

    Line& Hex(std::string_view key, std::uint64_t value) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(value));
        return Raw(key, buffer);
    }
    Line& Pointer(std::string_view key, const void* value) {
        return Hex(key, reinterpret_cast<std::uintptr_t>(value));
    }
    Line& Number(std::string_view key, std::uint64_t value) {
        return Raw(key, std::to_string(value));
    }
    Line& Signed(std::string_view key, std::int64_t value) {
        return Raw(key, std::to_string(value));
    }
    Line& Text(std::string_view key, std::string_view value) {
        std::string encoded;
        for (const char c : value) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < '!' || byte > '~' || byte == '%') {
                char buffer[4];
                std::snprintf(buffer, sizeof buffer, "%%%02X", byte);
                encoded += buffer;
            } else {
                encoded += c;
            }
        }
        return Raw(key, encoded);
    }
    Line& Bytes(std::string_view key, const std::uint8_t* bytes, std::size_t count) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        std::string hex;
        hex.reserve(count * 2);
        for (std::size_t i = 0; i < count; ++i) {
            hex += kDigits[bytes[i] >> 4];
            hex += kDigits[bytes[i] & 0x0F];
        }
        return Raw(key, hex);
    }
    FtStatus Finish(FtStatus status) {
        Number("status", status);
        State().Log(text_);
        return status;
    }

  private:
    Line& Raw(std::string_view key, std::string_view value) {
        text_ += ' ';
        text_ += key;
        text_ += '=';
        text_ += value;
        return *this;
    }

    std::string text_;
};

// The common path of the calls that only need an open device.
FtStatus HandleOnly(Function function, FtHandle handle, Line& line) {
    StandIn& state = State();
    if (const FtStatus scripted = state.Scripted(function); scripted != halo::kFtOk) {
        return line.Finish(scripted);
    }
    if (state.OpenDevice(handle) == nullptr) {
        return line.Finish(state.Lost(handle) ? halo::kFtIoError : halo::kFtInvalidHandle);
    }
    return line.Finish(halo::kFtOk);
}

}  // namespace

STANDIN_EXPORT FtStatus HALO_D2XX_CALL FT_ListDevices(void* arg1, void* arg2, std::uint32_t flags) {
    StandIn& state = State();
    const std::lock_guard lock(state.Mutex());
    Line line(kListDevices);
    line.Hex("flags", flags).Pointer("arg2", arg2);
    if (const FtStatus scripted = state.Scripted(kListDevices); scripted != halo::kFtOk) {
        return line.Finish(scripted);
    }
    if (flags == halo::kFtListNumberOnly) {
        if (arg1 == nullptr) {
            return line.Finish(halo::kFtInvalidParameter);
        }
        *static_cast<std::uint32_t*>(arg1) = state.DeviceCount();
        line.Number("count", state.DeviceCount());
        return line.Finish(halo::kFtOk);
    }
    if (flags == (halo::kFtListByIndex | halo::kFtOpenByDescription)) {
        const auto index = reinterpret_cast<std::uintptr_t>(arg1);
        line.Number("index", index);
        if (index >= state.DeviceCount()) {
            return line.Finish(halo::kFtDeviceNotFound);
        }
        if (arg2 == nullptr) {
            return line.Finish(halo::kFtInvalidParameter);
        }
        const std::string& description = state.DeviceAt(index).description;
        const std::size_t length = description.size() < kListDescriptionSize
                                       ? description.size()
                                       : kListDescriptionSize - 1;
        char* out = static_cast<char*>(arg2);
        description.copy(out, length);
        out[length] = '\0';
        line.Text("description", std::string_view(out, length));
        return line.Finish(halo::kFtOk);
    }
    return line.Finish(halo::kFtInvalidParameter);
}

STANDIN_EXPORT FtStatus HALO_D2XX_CALL FT_Open(int deviceIndex, FtHandle* handle) {
    StandIn& state = State();
    const std::lock_guard lock(state.Mutex());
    Line line(kOpen);
    line.Signed("index", deviceIndex);
    if (const FtStatus scripted = state.Scripted(kOpen); scripted != halo::kFtOk) {
        return line.Finish(scripted);
    }
    if (deviceIndex < 0 || static_cast<std::uint32_t>(deviceIndex) >= state.DeviceCount()) {
        state.OpenFailedUnplugged();
        return line.Finish(halo::kFtDeviceNotFound);
    }
    if (handle == nullptr) {
        return line.Finish(halo::kFtInvalidParameter);
    }
    const auto index = static_cast<std::size_t>(deviceIndex);
    Device& device = state.DeviceAt(index);
    if (device.open) {
        return line.Finish(halo::kFtDeviceNotOpened);
    }
    device.open = true;
    device.lost = false;
    *handle = StandIn::HandleOf(index);
    line.Pointer("handle", *handle);
    return line.Finish(halo::kFtOk);
}

STANDIN_EXPORT FtStatus HALO_D2XX_CALL FT_OpenEx(void* arg, std::uint32_t flags, FtHandle* handle) {
    StandIn& state = State();
    const std::lock_guard lock(state.Mutex());
    Line line(kOpenEx);
    // The text as the driver reads it: up to its zero byte.
    const std::string_view description =
        arg != nullptr ? std::string_view(static_cast<const char*>(arg)) : std::string_view();
    if (arg != nullptr) {
        line.Text("description", description);
    } else {
        line.Pointer("arg", arg);
    }
    line.Hex("flags", flags);
    if (const FtStatus scripted = state.Scripted(kOpenEx); scripted != halo::kFtOk) {
        return line.Finish(scripted);
    }
    if (arg == nullptr || handle == nullptr || flags != halo::kFtOpenByDescription) {
        return line.Finish(halo::kFtInvalidParameter);
    }
    for (std::size_t index = 0; index < state.DeviceCount(); ++index) {
        Device& device = state.DeviceAt(index);
        if (device.description != description) {
            continue;
        }
        if (device.open) {
            return line.Finish(halo::kFtDeviceNotOpened);
        }
        device.open = true;
        device.lost = false;
        *handle = StandIn::HandleOf(index);
        line.Pointer("handle", *handle);
        return line.Finish(halo::kFtOk);
    }
    state.OpenFailedUnplugged();
    return line.Finish(halo::kFtDeviceNotFound);
}

STANDIN_EXPORT FtStatus HALO_D2XX_CALL FT_SetBaudRate(FtHandle handle, std::uint32_t baudRate) {
    const std::lock_guard lock(State().Mutex());
    Line line(kSetBaudRate);
    line.Pointer("handle", handle).Number("baud", baudRate);
    return HandleOnly(kSetBaudRate, handle, line);
}

STANDIN_EXPORT FtStatus HALO_D2XX_CALL FT_SetDataCharacteristics(FtHandle handle,
                                                                 std::uint8_t wordLength,
                                                                 std::uint8_t stopBits,
                                                                 std::uint8_t parity) {
    const std::lock_guard lock(State().Mutex());
    Line line(kSetDataCharacteristics);
    line.Pointer("handle", handle)
        .Number("wordLength", wordLength)
        .Number("stopBits", stopBits)
        .Number("parity", parity);
    return HandleOnly(kSetDataCharacteristics, handle, line);
}

STANDIN_EXPORT FtStatus HALO_D2XX_CALL FT_SetFlowControl(FtHandle handle, std::uint16_t flowControl,
                                                         std::uint8_t xonChar,
                                                         std::uint8_t xoffChar) {
    const std::lock_guard lock(State().Mutex());
    Line line(kSetFlowControl);
    line.Pointer("handle", handle)
        .Number("flowControl", flowControl)
        .Number("xon", xonChar)
        .Number("xoff", xoffChar);
    return HandleOnly(kSetFlowControl, handle, line);
}

STANDIN_EXPORT FtStatus HALO_D2XX_CALL FT_SetTimeouts(FtHandle handle, std::uint32_t readTimeout,
                                                      std::uint32_t writeTimeout) {
    const std::lock_guard lock(State().Mutex());
    Line line(kSetTimeouts);
    line.Pointer("handle", handle).Number("read", readTimeout).Number("write", writeTimeout);
    return HandleOnly(kSetTimeouts, handle, line);
}

STANDIN_EXPORT FtStatus HALO_D2XX_CALL FT_ClrRts(FtHandle handle) {
    const std::lock_guard lock(State().Mutex());
    Line line(kClrRts);
    line.Pointer("handle", handle);
    return HandleOnly(kClrRts, handle, line);
}

STANDIN_EXPORT FtStatus HALO_D2XX_CALL FT_ClrDtr(FtHandle handle) {
    const std::lock_guard lock(State().Mutex());
    Line line(kClrDtr);
    line.Pointer("handle", handle);
    return HandleOnly(kClrDtr, handle, line);
}

STANDIN_EXPORT FtStatus HALO_D2XX_CALL FT_GetQueueStatus(FtHandle handle, std::uint32_t* rxBytes) {
    StandIn& state = State();
    const std::lock_guard lock(state.Mutex());
    Line line(kGetQueueStatus);
    line.Pointer("handle", handle);
    if (const FtStatus scripted = state.Scripted(kGetQueueStatus); scripted != halo::kFtOk) {
        return line.Finish(scripted);
    }
    if (state.OpenDevice(handle) == nullptr) {
        return line.Finish(state.Lost(handle) ? halo::kFtIoError : halo::kFtInvalidHandle);
    }
    if (rxBytes == nullptr) {
        return line.Finish(halo::kFtInvalidParameter);
    }
    *rxBytes = 0;  // the stand-in device never sends anything
    line.Number("rx", 0);
    return line.Finish(halo::kFtOk);
}

STANDIN_EXPORT FtStatus HALO_D2XX_CALL FT_Write(FtHandle handle, void* buffer, std::uint32_t count,
                                                std::uint32_t* written) {
    StandIn& state = State();
    const std::lock_guard lock(state.Mutex());
    Line line(kWrite);
    line.Pointer("handle", handle).Number("count", count);
    if (buffer != nullptr) {
        line.Bytes("bytes", static_cast<const std::uint8_t*>(buffer), count);
    } else {
        line.Pointer("buffer", buffer);
    }
    if (const FtStatus scripted = state.Scripted(kWrite); scripted != halo::kFtOk) {
        return line.Finish(scripted);
    }
    if (state.OpenDevice(handle) == nullptr) {
        return line.Finish(state.Lost(handle) ? halo::kFtIoError : halo::kFtInvalidHandle);
    }
    if ((buffer == nullptr && count != 0) || written == nullptr) {
        return line.Finish(halo::kFtInvalidParameter);
    }
    *written = count;
    line.Number("written", count);
    state.Written();
    return line.Finish(halo::kFtOk);
}

STANDIN_EXPORT FtStatus HALO_D2XX_CALL FT_Close(FtHandle handle) {
    StandIn& state = State();
    const std::lock_guard lock(state.Mutex());
    Line line(kClose);
    line.Pointer("handle", handle);
    if (const FtStatus scripted = state.Scripted(kClose); scripted != halo::kFtOk) {
        return line.Finish(scripted);
    }
    Device* device = state.OpenDevice(handle);
    if (device == nullptr) {
        return line.Finish(halo::kFtInvalidHandle);
    }
    device->open = false;
    return line.Finish(halo::kFtOk);
}

// The exports have exactly the types the kit's driver table expects.
static_assert(std::is_same_v<decltype(&FT_ListDevices), halo::d2xx::ListDevicesFn>);
static_assert(std::is_same_v<decltype(&FT_Open), halo::d2xx::OpenFn>);
static_assert(std::is_same_v<decltype(&FT_OpenEx), halo::d2xx::OpenExFn>);
static_assert(std::is_same_v<decltype(&FT_SetBaudRate), halo::d2xx::SetBaudRateFn>);
static_assert(
    std::is_same_v<decltype(&FT_SetDataCharacteristics), halo::d2xx::SetDataCharacteristicsFn>);
static_assert(std::is_same_v<decltype(&FT_SetFlowControl), halo::d2xx::SetFlowControlFn>);
static_assert(std::is_same_v<decltype(&FT_SetTimeouts), halo::d2xx::SetTimeoutsFn>);
static_assert(std::is_same_v<decltype(&FT_ClrRts), halo::d2xx::ClrRtsFn>);
static_assert(std::is_same_v<decltype(&FT_ClrDtr), halo::d2xx::ClrDtrFn>);
static_assert(std::is_same_v<decltype(&FT_GetQueueStatus), halo::d2xx::GetQueueStatusFn>);
static_assert(std::is_same_v<decltype(&FT_Write), halo::d2xx::WriteFn>);
static_assert(std::is_same_v<decltype(&FT_Close), halo::d2xx::CloseFn>);
