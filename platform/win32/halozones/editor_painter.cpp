#include "platform/win32/halozones/editor_painter.h"

#include <algorithm>
#include <string>

#include "halozones/zone_settings.h"
#include "platform/win32/common/gui.h"

namespace halozones::win32 {

namespace {

using halo::win32::Scale;

constexpr COLORREF kOutline = RGB(255, 255, 255);
constexpr COLORREF kShadow = RGB(0, 0, 0);
constexpr COLORREF kSelected = RGB(255, 210, 0);
constexpr COLORREF kDimmed = RGB(128, 128, 128);
constexpr COLORREF kPanelBack = RGB(32, 32, 40);
constexpr COLORREF kPanelText = RGB(235, 235, 235);
constexpr int kFillWeight = 128;  // a sent zone: half its colour, half the picture
constexpr int kDimWeight = 200;   // a zone not sent: mostly grey
constexpr int kHandleSize = 7;    // 96-DPI pixels

void FrameWith(HDC dc, const RECT& rect, COLORREF colour, int width) {
    HBRUSH brush = CreateSolidBrush(colour);
    for (int i = 0; i < width; ++i) {
        const RECT ring{rect.left - i, rect.top - i, rect.right + i, rect.bottom + i};
        FrameRect(dc, &ring, brush);
    }
    DeleteObject(brush);
}

RECT ToRect(const PixelRect& pixels) {
    return {pixels.X, pixels.Y, pixels.X + pixels.W, pixels.Y + pixels.H};
}

}  // namespace

PanelLayout MakePanelLayout(int width, int height, int dpi) {
    PanelLayout layout;
    const int panelWidth = std::min(Scale(820, dpi), width);
    const int panelHeight = std::min(Scale(175, dpi), height);
    layout.panel.left = (width - panelWidth) / 2;
    layout.panel.top = (height - panelHeight) / 2;
    layout.panel.right = layout.panel.left + panelWidth;
    layout.panel.bottom = layout.panel.top + panelHeight;
    layout.lineHeight = Scale(20, dpi);
    const int fieldTop = layout.panel.top + Scale(34, dpi);
    for (int i = 0; i < 4; ++i) {
        const int left = layout.panel.left + Scale(36 + 110 * i, dpi);
        layout.fields[i] = {left, fieldTop, left + Scale(60, dpi), fieldTop + Scale(24, dpi)};
    }
    layout.menuButton = {layout.panel.right - Scale(90, dpi), fieldTop,
                         layout.panel.right - Scale(10, dpi), fieldTop + Scale(24, dpi)};
    return layout;
}

void EditorPainter::Prepare(int dpi) {
    dpi_ = dpi;
    labelFont_ = halo::win32::CreatePixelFont({L"Tahoma", 13, true, false, DEFAULT_CHARSET}, dpi);
    panelFont_ = halo::win32::CreatePixelFont({L"Tahoma", 14, false, false, DEFAULT_CHARSET}, dpi);
}

bool EditorPainter::EnsureBuffer(HDC target, int width, int height) {
    if (bits_ != nullptr && width == width_ && height == height_) {
        return true;
    }
    selection_.Restore();
    dc_ = halo::win32::ScopedMemoryDC();
    bitmap_.Reset();
    bits_ = nullptr;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_.Reset(CreateDIBSection(target, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (bitmap_ == nullptr || bits == nullptr) {
        return false;
    }
    dc_ = halo::win32::ScopedMemoryDC(target);
    selection_ = halo::win32::ScopedSelectObject(dc_, bitmap_);
    bits_ = static_cast<std::uint8_t*>(bits);
    width_ = width;
    height_ = height;
    return true;
}

void EditorPainter::Paint(HDC target, int width, int height, const EditorView& view) {
    if (width <= 0 || height <= 0 || !EnsureBuffer(target, width, height)) {
        return;
    }
    DrawPicture(*view.picture);
    FillZones(view);
    OutlineZones(view);
    if (view.band) {
        FrameWith(dc_, *view.band, kSelected, 1);
    }
    DrawPanel(view);
    BitBlt(target, 0, 0, width, height, dc_, 0, 0, SRCCOPY);
}

void EditorPainter::DrawPicture(const halo::PixelBlock& picture) {
    const RECT all{0, 0, width_, height_};
    FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    if (picture.rows == nullptr) {
        return;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = picture.width;
    info.bmiHeader.biHeight = -static_cast<LONG>(picture.height);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc_, 0, 0, picture.width, picture.height, 0, 0, 0, picture.height,
                      picture.rows, &info, DIB_RGB_COLORS);
}

void EditorPainter::Blend(const RECT& rect, COLORREF rgb, int weight) {
    GdiFlush();
    const int left = std::max<int>(rect.left, 0);
    const int right = std::min<int>(rect.right, width_);
    const int top = std::max<int>(rect.top, 0);
    const int bottom = std::min<int>(rect.bottom, height_);
    const int colour[3] = {GetBValue(rgb) * weight, GetGValue(rgb) * weight,
                           GetRValue(rgb) * weight};
    const int keep = 256 - weight;
    for (int y = top; y < bottom; ++y) {
        std::uint8_t* pixel = bits_ + (static_cast<std::size_t>(y) * width_ + left) * 4;
        for (int x = left; x < right; ++x, pixel += 4) {
            for (int c = 0; c < 3; ++c) {
                pixel[c] = static_cast<std::uint8_t>((pixel[c] * keep + colour[c]) >> 8);
            }
        }
    }
}

void EditorPainter::FillZones(const EditorView& view) {
    const ScreenSize screen{static_cast<std::uint32_t>(width_),
                            static_cast<std::uint32_t>(height_)};
    for (std::size_t zone = 0; zone < kZoneCount; ++zone) {
        const RECT rect = ToRect(ZonePixels((*view.zones)[zone], screen));
        const auto& rgb = (*view.colours)[zone];
        if (ZoneIsSent(view.channels, zone)) {
            Blend(rect, RGB(rgb[0], rgb[1], rgb[2]), kFillWeight);
        } else {
            Blend(rect, kDimmed, kDimWeight);
        }
    }
}

void EditorPainter::OutlineZones(const EditorView& view) {
    const ScreenSize screen{static_cast<std::uint32_t>(width_),
                            static_cast<std::uint32_t>(height_)};
    for (std::size_t zone = 0; zone < kZoneCount; ++zone) {
        const RECT rect = ToRect(ZonePixels((*view.zones)[zone], screen));
        const bool sent = ZoneIsSent(view.channels, zone);
        const bool selected = (view.selection & ZoneBit(zone)) != 0;
        FrameWith(dc_, rect, kShadow, 1);
        const RECT inner{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
        FrameWith(dc_, inner, selected ? kSelected : (sent ? kOutline : kDimmed), selected ? 2 : 1);
        DrawLabel(rect, static_cast<int>(zone) + 1, sent, selected);
        if (selected) {
            DrawHandles(rect);
        }
    }
}

void EditorPainter::DrawLabel(const RECT& zone, int slot, bool sent, bool selected) {
    std::string text = std::string(halo::ZoneTable[slot - 1].Stem) + " " + std::to_string(slot);
    if (!sent) {
        text += " not sent";
    }
    const std::wstring wide = halo::win32::Widen(text);
    HGDIOBJ oldFont = SelectObject(dc_, labelFont_);
    SIZE size{};
    GetTextExtentPoint32W(dc_, wide.c_str(), static_cast<int>(wide.size()), &size);
    const int pad = Scale(3, dpi_);
    // Inside the zone's top-left corner, kept on the screen.
    const int left =
        std::clamp<int>(zone.left + pad, 0, std::max<int>(0, width_ - size.cx - 2 * pad));
    const int top =
        std::clamp<int>(zone.top + pad, 0, std::max<int>(0, height_ - size.cy - 2 * pad));
    const RECT box{left, top, left + size.cx + 2 * pad, top + size.cy + 2 * pad};
    HBRUSH back = CreateSolidBrush(selected ? kSelected : (sent ? kShadow : kDimmed));
    FillRect(dc_, &box, back);
    DeleteObject(back);
    SetBkMode(dc_, TRANSPARENT);
    SetTextColor(dc_, selected ? kShadow : kOutline);
    TextOutW(dc_, left + pad, top + pad, wide.c_str(), static_cast<int>(wide.size()));
    SelectObject(dc_, oldFont);
}

void EditorPainter::DrawHandles(const RECT& zone) {
    const int half = Scale(kHandleSize, dpi_) / 2;
    const int xs[3] = {zone.left, (zone.left + zone.right) / 2, zone.right};
    const int ys[3] = {zone.top, (zone.top + zone.bottom) / 2, zone.bottom};
    HBRUSH fill = CreateSolidBrush(kSelected);
    for (int x : xs) {
        for (int y : ys) {
            const RECT handle{x - half, y - half, x + half + 1, y + half + 1};
            FillRect(dc_, &handle, fill);
            FrameWith(dc_, handle, kShadow, 1);
        }
    }
    DeleteObject(fill);
}

void EditorPainter::DrawPanel(const EditorView& view) {
    const PanelLayout& layout = *view.panel;
    HBRUSH back = CreateSolidBrush(kPanelBack);
    FillRect(dc_, &layout.panel, back);
    DeleteObject(back);
    FrameWith(dc_, layout.panel, kOutline, 1);
    HGDIOBJ oldFont = SelectObject(dc_, panelFont_);
    SetBkMode(dc_, TRANSPARENT);
    SetTextColor(dc_, kPanelText);
    const auto line = [this](int x, int y, const std::string& text) {
        const std::wstring wide = halo::win32::Widen(text);
        TextOutW(dc_, x, y, wide.c_str(), static_cast<int>(wide.size()));
    };
    const int left = layout.panel.left + Scale(10, dpi_);
    line(left, layout.panel.top + Scale(8, dpi_), view.title);
    static constexpr const char* kFieldNames[4] = {"X", "Y", "W", "H"};
    for (int i = 0; i < 4; ++i) {
        line(layout.fields[i].left - Scale(18, dpi_), layout.fields[i].top + Scale(3, dpi_),
             kFieldNames[i]);
        line(layout.fields[i].right + Scale(4, dpi_), layout.fields[i].top + Scale(3, dpi_), "%");
    }
    int y = layout.fields[0].bottom + Scale(10, dpi_);
    for (const std::string& text : view.lines) {
        line(left, y, text);
        y += layout.lineHeight;
    }
    SelectObject(dc_, oldFont);
}

}  // namespace halozones::win32
