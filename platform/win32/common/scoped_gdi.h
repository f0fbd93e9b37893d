#pragma once
// Owners of GDI handles: each frees its handle when it goes out of scope, so no window class
// deletes a font, brush, bitmap or device context by hand. All are move-only and convert to
// the raw handle, so they pass straight to the Win32 calls.

#include <windows.h>

#include <utility>

namespace halo::win32 {

// A GDI object made by the program (CreateFontW, CreateSolidBrush, CreateDIBSection ...),
// deleted with DeleteObject. It must not be selected into a device context by then (see
// ScopedSelectObject).
template <typename Handle>
class ScopedGdiObject {
  public:
    ScopedGdiObject() = default;
    explicit ScopedGdiObject(Handle handle) : handle_(handle) {}
    ScopedGdiObject(const ScopedGdiObject&) = delete;
    ScopedGdiObject& operator=(const ScopedGdiObject&) = delete;
    ScopedGdiObject(ScopedGdiObject&& other) noexcept : handle_(other.Release()) {}
    ScopedGdiObject& operator=(ScopedGdiObject&& other) noexcept {
        if (this != &other) {
            Reset(other.Release());
        }
        return *this;
    }
    ~ScopedGdiObject() { Reset(); }

    // Deletes the object held and takes `handle` in its place.
    void Reset(Handle handle = nullptr) {
        if (handle_ != nullptr && handle_ != handle) {
            DeleteObject(handle_);
        }
        handle_ = handle;
    }
    // Gives the object up without deleting it.
    Handle Release() { return std::exchange(handle_, nullptr); }
    Handle Get() const { return handle_; }
    operator Handle() const { return handle_; }

  private:
    Handle handle_ = nullptr;
};

using ScopedFont = ScopedGdiObject<HFONT>;
using ScopedBrush = ScopedGdiObject<HBRUSH>;
using ScopedBitmap = ScopedGdiObject<HBITMAP>;

// A window's device context from GetDC, given back with ReleaseDC. A null window is the whole
// screen.
class ScopedDC {
  public:
    explicit ScopedDC(HWND window) : window_(window), dc_(GetDC(window)) {}
    ScopedDC(const ScopedDC&) = delete;
    ScopedDC& operator=(const ScopedDC&) = delete;
    ~ScopedDC() {
        if (dc_ != nullptr) {
            ReleaseDC(window_, dc_);
        }
    }

    HDC Get() const { return dc_; }
    operator HDC() const { return dc_; }

  private:
    HWND window_;
    HDC dc_;
};

// A memory device context from CreateCompatibleDC, deleted with DeleteDC.
class ScopedMemoryDC {
  public:
    ScopedMemoryDC() = default;
    explicit ScopedMemoryDC(HDC compatibleWith) : dc_(CreateCompatibleDC(compatibleWith)) {}
    ScopedMemoryDC(const ScopedMemoryDC&) = delete;
    ScopedMemoryDC& operator=(const ScopedMemoryDC&) = delete;
    ScopedMemoryDC(ScopedMemoryDC&& other) noexcept : dc_(std::exchange(other.dc_, nullptr)) {}
    ScopedMemoryDC& operator=(ScopedMemoryDC&& other) noexcept {
        if (this != &other) {
            Reset();
            dc_ = std::exchange(other.dc_, nullptr);
        }
        return *this;
    }
    ~ScopedMemoryDC() { Reset(); }

    void Reset() {
        if (dc_ != nullptr) {
            DeleteDC(dc_);
            dc_ = nullptr;
        }
    }
    HDC Get() const { return dc_; }
    operator HDC() const { return dc_; }

  private:
    HDC dc_ = nullptr;
};

// Selects an object into a device context and puts the previous one back when it ends, so that
// the object can then be deleted and the context released as they were found. Declare it after
// the owners of the object and of the context, so that it ends first.
class ScopedSelectObject {
  public:
    ScopedSelectObject() = default;
    ScopedSelectObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {
        if (previous_ == nullptr || previous_ == HGDI_ERROR) {
            dc_ = nullptr;  // nothing was selected: nothing to put back
        }
    }
    ScopedSelectObject(const ScopedSelectObject&) = delete;
    ScopedSelectObject& operator=(const ScopedSelectObject&) = delete;
    ScopedSelectObject(ScopedSelectObject&& other) noexcept
        : dc_(std::exchange(other.dc_, nullptr)), previous_(other.previous_) {}
    ScopedSelectObject& operator=(ScopedSelectObject&& other) noexcept {
        if (this != &other) {
            Restore();
            dc_ = std::exchange(other.dc_, nullptr);
            previous_ = other.previous_;
        }
        return *this;
    }
    ~ScopedSelectObject() { Restore(); }

    // Puts the previous object back now.
    void Restore() {
        if (dc_ != nullptr) {
            SelectObject(dc_, previous_);
            dc_ = nullptr;
        }
    }

  private:
    HDC dc_ = nullptr;
    HGDIOBJ previous_ = nullptr;
};

}  // namespace halo::win32
