#pragma once
// A scripted stand-in for the D2XX driver table: each function returns the status scripted
// for it, records its call with the arguments, and captures the frames written. The table
// from Api() reaches the fake that is alive at the time of the call (the newest one).

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "link/d2xx_api.h"

namespace halo {

enum class D2xxFunction {
    ListDevices,
    Open,
    OpenEx,
    SetBaudRate,
    SetDataCharacteristics,
    SetFlowControl,
    SetTimeouts,
    ClrRts,
    ClrDtr,
    GetQueueStatus,
    Write,
    Close,
};
inline constexpr std::size_t kD2xxFunctionCount = 12;

// The driver's name of the function, e.g. "FT_Write".
std::string_view D2xxFunctionName(D2xxFunction function);
void PrintTo(D2xxFunction function, std::ostream* out);

// One call as the driver saw it. Only the fields of the called function are set.
struct FakeD2xxCall {
    D2xxFunction function{};
    FtStatus status = kFtOk;     // what the fake returned
    FtHandle handle = nullptr;   // every function that takes a device handle
    const void* arg1 = nullptr;  // ListDevices: first argument; OpenEx: the description pointer
    const void* arg2 = nullptr;  // ListDevices: second argument
    std::uint32_t flags = 0;     // ListDevices, OpenEx
    int deviceIndex = 0;         // Open
    std::uint32_t baudRate = 0;  // SetBaudRate
    std::uint8_t wordLength = 0, stopBits = 0, parity = 0;  // SetDataCharacteristics
    std::uint16_t flowControl = 0;                          // SetFlowControl
    std::uint8_t xonChar = 0, xoffChar = 0;                 // SetFlowControl
    std::uint32_t readTimeout = 0, writeTimeout = 0;        // SetTimeouts
    std::uint32_t count = 0;                                // Write: bytes to write
    std::string description;          // OpenEx: the text up to its zero byte (at most 256)
    std::vector<std::uint8_t> bytes;  // Write: the `count` bytes offered
};

class FakeD2xx {
  public:
    FakeD2xx();
    ~FakeD2xx();
    FakeD2xx(const FakeD2xx&) = delete;
    FakeD2xx& operator=(const FakeD2xx&) = delete;

    // The table whose functions land in this fake.
    D2xxApi Api() const;

    // The status `function` returns from now on (0 unless set).
    void SetStatus(D2xxFunction function, FtStatus status);
    // Statuses for the next calls of `function`, used one per call before the SetStatus one.
    void ScriptStatuses(D2xxFunction function, std::initializer_list<FtStatus> statuses);

    // Written through ListDevices' first argument when it succeeds.
    std::uint32_t deviceCount = 1;
    // Written into the caller's handle when Open or OpenEx succeeds.
    FtHandle openHandle = &handleTarget_;
    // Written as Write's written count when it succeeds; empty means the full count.
    std::optional<std::uint32_t> writtenCount;
    // With false, calls are only counted (no log, no frames): nothing allocates per call.
    bool recordCalls = true;

    const std::vector<FakeD2xxCall>& Calls() const { return calls_; }
    std::vector<D2xxFunction> FunctionsCalled() const;
    std::size_t CallCount(D2xxFunction function) const;
    // The bytes of every successful Write, oldest first.
    const std::vector<std::vector<std::uint8_t>>& Frames() const { return frames_; }
    void ClearCalls();

  private:
    friend struct FakeD2xxTable;

    static FakeD2xx& Active();
    // Counts the call and picks its status (into call.status).
    FtStatus Begin(FakeD2xxCall& call);
    // Logs the finished call, and its frame when it is a successful Write.
    void Finish(FakeD2xxCall&& call);

    int handleTarget_ = 0;
    FakeD2xx* previous_ = nullptr;
    std::array<FtStatus, kD2xxFunctionCount> statuses_{};
    std::array<std::deque<FtStatus>, kD2xxFunctionCount> scripted_{};
    std::array<std::size_t, kD2xxFunctionCount> callCounts_{};
    std::vector<FakeD2xxCall> calls_;
    std::vector<std::vector<std::uint8_t>> frames_;
};

}  // namespace halo
