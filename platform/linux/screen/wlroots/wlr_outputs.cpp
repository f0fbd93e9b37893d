// The outputs of WlrScreencopyCapture: what wl_output and xdg-output tell of each (name, place
// in the desktop, transform, mode changes), choosing the one read and letting go of the others.

#include <memory>
#include <string>

#include "platform/linux/screen/wlroots/wlr_screencopy_impl.h"

namespace halo::linux_layer {

namespace {

using Impl = WlrScreencopyCapture::Impl;

// Output events: its transform and its name.
void OnOutputGeometry(void* data, wl_output*, std::int32_t, std::int32_t, std::int32_t,
                      std::int32_t, std::int32_t, const char*, const char*,
                      std::int32_t transform) {
    auto& output = *static_cast<Impl::Output*>(data);
    // Marks the output relaid when its transform differs from the one known. The flag is only ORed
    // here, so it stays set until the tick's pump clears it.
    output.relaid = output.relaid || output.transform != transform;
    output.transform = transform;
}

void OnOutputMode(void* data, wl_output*, std::uint32_t flags, std::int32_t, std::int32_t,
                  std::int32_t) {
    // Only the current mode counts. The new size itself is not kept here; the next copy's buffer
    // brings it.
    if ((flags & WL_OUTPUT_MODE_CURRENT) != 0) {
        static_cast<Impl::Output*>(data)->relaid = true;
    }
}
void OnOutputDone(void*, wl_output*) {}
void OnOutputScale(void*, wl_output*, std::int32_t) {}

void OnOutputName(void* data, wl_output*, const char* name) {
    // The wl_output name is taken whenever it comes, while xdg-output's name below only fills a
    // name still empty, so wl_output's name wins in either order.
    static_cast<Impl::Output*>(data)->name = name;
}

void OnOutputDescription(void*, wl_output*, const char*) {}

// xdg-output events: where the output lies in the desktop, and its name.
void OnXdgPosition(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
    auto& output = *static_cast<Impl::Output*>(data);
    // positioned tells ChooseOutput that x and y are known; without xdg-output events it stays
    // false.
    output.positioned = true;
    output.x = x;
    output.y = y;
}

void OnXdgSize(void*, zxdg_output_v1*, std::int32_t, std::int32_t) {}
void OnXdgDone(void*, zxdg_output_v1*) {}

void OnXdgName(void* data, zxdg_output_v1*, const char* name) {
    auto& output = *static_cast<Impl::Output*>(data);
    if (output.name.empty()) {
        output.name = name;
    }
}

void OnXdgDescription(void*, zxdg_output_v1*, const char*) {}

}  // namespace

const wl_output_listener kOutputListener = {OnOutputGeometry, OnOutputMode, OnOutputDone,
                                            OnOutputScale,    OnOutputName, OnOutputDescription};

const zxdg_output_v1_listener kXdgOutputListener = {OnXdgPosition, OnXdgSize, OnXdgDone, OnXdgName,
                                                    OnXdgDescription};

void ReleaseOutput(Impl::Output& output) {
    // Lets go of the xdg-output first, then the wl_output: released on the server where the bound
    // version allows it, otherwise only destroyed here. Both pointers are cleared, so a second
    // call does nothing.
    if (output.xdg != nullptr) {
        zxdg_output_v1_destroy(output.xdg);
    }
    if (output.proxy != nullptr) {
        if (output.version >= WL_OUTPUT_RELEASE_SINCE_VERSION) {
            wl_output_release(output.proxy);
        } else {
            wl_output_destroy(output.proxy);
        }
    }
    output.xdg = nullptr;
    output.proxy = nullptr;
}

void WlrScreencopyCapture::Impl::ChooseOutput(const std::string& wanted) {
    // From here on OnGlobal adds no more outputs.
    choosing = false;
    unknownWanted.clear();
    outputNames.clear();
    for (const auto& candidate : outputs) {
        outputNames.push_back(candidate->name);
        // With no name wanted, the output at the desktop's origin is read: of A at (1920,0) and B
        // at (0,0), B is chosen. Otherwise the name must match. In both cases the first fit wins.
        const bool fits = wanted.empty()
                              ? candidate->positioned && candidate->x == 0 && candidate->y == 0
                              : candidate->name == wanted;
        if (fits && output == nullptr) {
            output = candidate.get();
        }
    }
    // When no output lies at the origin (none positioned, as without xdg-output), the first listed
    // one is read. A wanted name that matches nothing gets no fallback and leaves unknownWanted
    // set, with every output kept.
    if (output == nullptr && wanted.empty() && !outputs.empty()) {
        output = outputs.front().get();
    }
    if (output == nullptr) {
        if (outputs.empty()) {
            problem = "The Wayland compositor has no output (screen) to read.";
        } else {
            unknownWanted = wanted;
        }
        return;
    }
    // The others are not read: let them go.
    for (auto& candidate : outputs) {
        if (candidate.get() != output) {
            ReleaseOutput(*candidate);
        }
    }
    std::erase_if(outputs, [this](const auto& candidate) { return candidate.get() != output; });
}

}  // namespace halo::linux_layer
