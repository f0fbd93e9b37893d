/*
 * Implements the scripted driver table. Each static function in FakeD2xxTable finds the newest
 * live FakeD2xx through a file-level pointer and builds a FakeD2xxCall from its arguments. Begin
 * then counts the call and picks its status, outputs are written only on success, and Finish logs
 * the call. Fakes form a stack: construction pushes onto activeFake and destruction pops back to
 * the previous one. Api() hands out plain static function pointers, so a call lands in whichever
 * fake is newest when it runs, not necessarily the one whose Api() was taken.
 */
#include "tools/fakes/fake_d2xx.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace halo {

namespace {

// The newest live fake, or null when none is alive; older ones are chained through each fake's
// previous_.
FakeD2xx* activeFake = nullptr;

// The enumerator's value indexes every per-function array and the name table; the enum counts 0 to
// 11, matching kD2xxFunctionCount.
std::size_t IndexOf(D2xxFunction function) {
    return static_cast<std::size_t>(function);
}

// handle stays null for ListDevices, Open and OpenEx, which take no device handle.
FakeD2xxCall NewCall(D2xxFunction function, FtHandle handle = nullptr) {
    FakeD2xxCall call;
    call.function = function;
    call.handle = handle;
    return call;
}

}  // namespace

// The table's functions: each records its arguments, asks the active fake for its status and
// writes its outputs only on success, as a driver that fails leaves them alone.
struct FakeD2xxTable {
    static FtStatus HALO_D2XX_CALL ListDevices(void* arg1, void* arg2, std::uint32_t flags) {
        FakeD2xx& fake = FakeD2xx::Active();
        FakeD2xxCall call = NewCall(D2xxFunction::ListDevices);
        call.arg1 = arg1;
        call.arg2 = arg2;
        call.flags = flags;
        const FtStatus status = fake.Begin(call);
        // On success the first argument is treated as a 32-bit count; with deviceCount 3 the
        // caller reads 3, and on failure its value is left as the caller set it.
        if (status == kFtOk && arg1 != nullptr) {
            *static_cast<std::uint32_t*>(arg1) = fake.deviceCount;
        }
        fake.Finish(std::move(call));
        return status;
    }

    static FtStatus HALO_D2XX_CALL Open(int deviceIndex, FtHandle* handle) {
        FakeD2xx& fake = FakeD2xx::Active();
        FakeD2xxCall call = NewCall(D2xxFunction::Open);
        call.deviceIndex = deviceIndex;
        const FtStatus status = fake.Begin(call);
        if (status == kFtOk && handle != nullptr) {
            *handle = fake.openHandle;
        }
        fake.Finish(std::move(call));
        return status;
    }

    static FtStatus HALO_D2XX_CALL OpenEx(void* arg, std::uint32_t flags, FtHandle* handle) {
        FakeD2xx& fake = FakeD2xx::Active();
        FakeD2xxCall call = NewCall(D2xxFunction::OpenEx);
        call.arg1 = arg;
        call.flags = flags;
        if (arg != nullptr) {
            // Read up to the zero byte only, as a driver does, and never more than 256.
            const char* text = static_cast<const char*>(arg);
            // "abc" followed by a zero byte records "abc"; text with no zero byte in its first 256
            // characters records exactly 256.
            for (std::size_t i = 0; i < 256 && text[i] != '\0'; ++i) {
                call.description.push_back(text[i]);
            }
        }
        const FtStatus status = fake.Begin(call);
        if (status == kFtOk && handle != nullptr) {
            *handle = fake.openHandle;
        }
        fake.Finish(std::move(call));
        return status;
    }

    static FtStatus HALO_D2XX_CALL SetBaudRate(FtHandle handle, std::uint32_t baudRate) {
        FakeD2xx& fake = FakeD2xx::Active();
        FakeD2xxCall call = NewCall(D2xxFunction::SetBaudRate, handle);
        call.baudRate = baudRate;
        return Simple(fake, std::move(call));
    }

    static FtStatus HALO_D2XX_CALL SetDataCharacteristics(FtHandle handle, std::uint8_t wordLength,
                                                          std::uint8_t stopBits,
                                                          std::uint8_t parity) {
        FakeD2xx& fake = FakeD2xx::Active();
        FakeD2xxCall call = NewCall(D2xxFunction::SetDataCharacteristics, handle);
        call.wordLength = wordLength;
        call.stopBits = stopBits;
        call.parity = parity;
        return Simple(fake, std::move(call));
    }

    static FtStatus HALO_D2XX_CALL SetFlowControl(FtHandle handle, std::uint16_t flowControl,
                                                  std::uint8_t xonChar, std::uint8_t xoffChar) {
        FakeD2xx& fake = FakeD2xx::Active();
        FakeD2xxCall call = NewCall(D2xxFunction::SetFlowControl, handle);
        call.flowControl = flowControl;
        call.xonChar = xonChar;
        call.xoffChar = xoffChar;
        return Simple(fake, std::move(call));
    }

    static FtStatus HALO_D2XX_CALL SetTimeouts(FtHandle handle, std::uint32_t readTimeout,
                                               std::uint32_t writeTimeout) {
        FakeD2xx& fake = FakeD2xx::Active();
        FakeD2xxCall call = NewCall(D2xxFunction::SetTimeouts, handle);
        call.readTimeout = readTimeout;
        call.writeTimeout = writeTimeout;
        return Simple(fake, std::move(call));
    }

    static FtStatus HALO_D2XX_CALL ClrRts(FtHandle handle) {
        return Simple(FakeD2xx::Active(), NewCall(D2xxFunction::ClrRts, handle));
    }

    static FtStatus HALO_D2XX_CALL ClrDtr(FtHandle handle) {
        return Simple(FakeD2xx::Active(), NewCall(D2xxFunction::ClrDtr, handle));
    }

    static FtStatus HALO_D2XX_CALL GetQueueStatus(FtHandle handle, std::uint32_t* rxBytes) {
        FakeD2xx& fake = FakeD2xx::Active();
        FakeD2xxCall call = NewCall(D2xxFunction::GetQueueStatus, handle);
        const FtStatus status = fake.Begin(call);
        if (status == kFtOk && rxBytes != nullptr) {
            *rxBytes = 0;
        }
        fake.Finish(std::move(call));
        return status;
    }

    static FtStatus HALO_D2XX_CALL Write(FtHandle handle, void* buffer, std::uint32_t count,
                                         std::uint32_t* written) {
        FakeD2xx& fake = FakeD2xx::Active();
        FakeD2xxCall call = NewCall(D2xxFunction::Write, handle);
        call.arg1 = buffer;
        call.count = count;
        // The bytes are copied before Begin, so a failed Write still carries them in Calls; with
        // recordCalls false nothing is copied or allocated.
        if (fake.recordCalls && buffer != nullptr) {
            const auto* bytes = static_cast<const std::uint8_t*>(buffer);
            call.bytes.assign(bytes, bytes + count);
        }
        const FtStatus status = fake.Begin(call);
        if (status == kFtOk && written != nullptr) {
            *written = fake.writtenCount.value_or(count);
        }
        fake.Finish(std::move(call));
        return status;
    }

    static FtStatus HALO_D2XX_CALL Close(FtHandle handle) {
        return Simple(FakeD2xx::Active(), NewCall(D2xxFunction::Close, handle));
    }

  private:
    // Tail shared by functions without outputs: Begin must run first because Finish reads the
    // call.status it set, and the call is moved into the log last.
    static FtStatus Simple(FakeD2xx& fake, FakeD2xxCall&& call) {
        const FtStatus status = fake.Begin(call);
        fake.Finish(std::move(call));
        return status;
    }
};

std::string_view D2xxFunctionName(D2xxFunction function) {
    // The order must match the enum, since IndexOf maps each enumerator to its position here; at()
    // throws for a value outside the 12.
    static constexpr std::array<std::string_view, kD2xxFunctionCount> kNames = {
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
    return kNames.at(IndexOf(function));
}

// Printer that googletest finds by lookup, so failing expectations show e.g. FT_Write instead of a
// number.
void PrintTo(D2xxFunction function, std::ostream* out) {
    *out << D2xxFunctionName(function);
}

// Pushes this fake: it remembers the fake that was active and becomes the target of every table
// call.
FakeD2xx::FakeD2xx() : previous_(activeFake) {
    activeFake = this;
}

// Pops back to the previous fake; the chain stays right only when fakes end in reverse order of
// creation, as nested scopes do.
FakeD2xx::~FakeD2xx() {
    activeFake = previous_;
}

// Every fake returns the same pointers; routing happens at call time through activeFake.
D2xxApi FakeD2xx::Api() const {
    D2xxApi api;
    api.ListDevices = FakeD2xxTable::ListDevices;
    api.Open = FakeD2xxTable::Open;
    api.OpenEx = FakeD2xxTable::OpenEx;
    api.SetBaudRate = FakeD2xxTable::SetBaudRate;
    api.SetDataCharacteristics = FakeD2xxTable::SetDataCharacteristics;
    api.SetFlowControl = FakeD2xxTable::SetFlowControl;
    api.SetTimeouts = FakeD2xxTable::SetTimeouts;
    api.ClrRts = FakeD2xxTable::ClrRts;
    api.ClrDtr = FakeD2xxTable::ClrDtr;
    api.GetQueueStatus = FakeD2xxTable::GetQueueStatus;
    api.Write = FakeD2xxTable::Write;
    api.Close = FakeD2xxTable::Close;
    return api;
}

// Takes effect only once the function's scripted queue is empty, since Begin reads this value only
// then.
void FakeD2xx::SetStatus(D2xxFunction function, FtStatus status) {
    statuses_.at(IndexOf(function)) = status;
}

// Appends to the queue, so ScriptStatuses(Write, {a, b}) followed by ScriptStatuses(Write, {c})
// yields a, b, c and then the SetStatus value.
void FakeD2xx::ScriptStatuses(D2xxFunction function, std::initializer_list<FtStatus> statuses) {
    auto& queue = scripted_.at(IndexOf(function));
    queue.insert(queue.end(), statuses.begin(), statuses.end());
}

// Built from the call log, so it is empty when recordCalls was false, unlike CallCount.
std::vector<D2xxFunction> FakeD2xx::FunctionsCalled() const {
    std::vector<D2xxFunction> functions;
    functions.reserve(calls_.size());
    for (const FakeD2xxCall& call : calls_) {
        functions.push_back(call.function);
    }
    return functions;
}

std::size_t FakeD2xx::CallCount(D2xxFunction function) const {
    return callCounts_.at(IndexOf(function));
}

// Statuses and scripted queues are kept; only the record of what happened is reset.
void FakeD2xx::ClearCalls() {
    calls_.clear();
    frames_.clear();
    callCounts_.fill(0);
}

// Aborts instead of dereferencing null when a table function runs after every fake is gone, e.g.
// through a table kept past its test.
FakeD2xx& FakeD2xx::Active() {
    if (activeFake == nullptr) {
        std::fputs("FakeD2xx: a driver function was called with no fake alive\n", stderr);
        std::abort();
    }
    return *activeFake;
}

// Counting happens before recordCalls is consulted, so CallCount works with logging off. With
// queue {4} and SetStatus 2, the first call returns 4 and every later one returns 2.
FtStatus FakeD2xx::Begin(FakeD2xxCall& call) {
    const std::size_t index = IndexOf(call.function);
    ++callCounts_[index];
    auto& queue = scripted_[index];
    if (queue.empty()) {
        call.status = statuses_[index];
    } else {
        call.status = queue.front();
        queue.pop_front();
    }
    return call.status;
}

void FakeD2xx::Finish(FakeD2xxCall&& call) {
    if (!recordCalls) {
        return;
    }
    // Only successful Writes become frames; a failed Write stays in Calls with its bytes but never
    // reaches Frames.
    if (call.function == D2xxFunction::Write && call.status == kFtOk) {
        frames_.push_back(call.bytes);
    }
    calls_.push_back(std::move(call));
}

}  // namespace halo
