/*
 * Draws the zone editor into an off-screen 32-bit DIB section and copies it to the window with one
 * BitBlt, so the screen only ever shows whole frames. Paint keeps the buffer the size of the
 * client area. It then draws, in order, the picture, the blended zone fills, the outlines, the
 * direction arrows, the selection frames, the labels, the drag rectangle and finally the panel,
 * each later layer drawn over the earlier ones. Fills are mixed directly in the DIB's bytes; lines
 * and text go through GDI on the memory DC. MakePanelLayout computes the panel and field
 * rectangles that DrawPanel later reads from the view.
 */
#include "platform/win32/halozones/editor_painter.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/win32/common/gui.h"

namespace halozones::win32 {

namespace {

using halo::win32::Scale;

constexpr COLORREF kOutline = RGB(255, 255, 255);
constexpr COLORREF kShadow = RGB(0, 0, 0);
constexpr COLORREF kBand = RGB(255, 210, 0);
constexpr COLORREF kDimmed = RGB(128, 128, 128);
constexpr COLORREF kPanelBack = RGB(32, 32, 40);
constexpr COLORREF kPanelText = RGB(235, 235, 235);
// Weights are out of 256: 128 mixes the zone colour and the picture half and half, and 200 leaves
// 56/256 of the picture under the grey.
constexpr int kFillWeight = 128;  // a sent zone: half its colour, half the picture
constexpr int kDimWeight = 200;   // a zone not sent: mostly grey
// The handle's side at 96 DPI, scaled to the current DPI when drawn.
constexpr int kHandleSize = 7;    // 96-DPI pixels

// Draws width one-pixel rings growing outward, the first on rect's own edge; width 3 covers that
// edge and two pixels outside it.
void FrameWith(HDC dc, const RECT& rect, COLORREF colour, int width) {
    HBRUSH brush = CreateSolidBrush(colour);
    for (int i = 0; i < width; ++i) {
        const RECT ring{rect.left - i, rect.top - i, rect.right + i, rect.bottom + i};
        FrameRect(dc, &ring, brush);
    }
    DeleteObject(brush);
}

// Converts to GDI's exclusive right and bottom: X 10 with W 5 gives left 10 and right 15.
RECT ToRect(const PixelRect& pixels) {
    return {pixels.X, pixels.Y, pixels.X + pixels.W, pixels.Y + pixels.H};
}

}  // namespace

PanelLayout MakePanelLayout(int width, int height, int dpi) {
    PanelLayout layout;
    // The panel is 820 by 175 at 96 DPI, shrunk to fit a smaller client area and centred. In a
    // 1920 by 1080 area it spans from (550, 452); the fields start at x 586, 696, 806 and 916, at
    // y 486.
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
    // The buffer is reused while the size holds. Otherwise the bitmap is unselected first, then
    // the DC is released, then the bitmap, because a bitmap still selected into a DC cannot be
    // deleted.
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
    // On failure bits_ stays null, so this Paint draws nothing and the next one tries again.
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
    // Nothing is drawn for an empty area. The view's picture, editor and panel pointers are
    // dereferenced unchecked, so they must be set.
    if (width <= 0 || height <= 0 || !EnsureBuffer(target, width, height)) {
        return;
    }
    DrawPicture(*view.picture);
    FillZones(view);
    OutlineZones(view);
    if (view.band) {
        FrameWith(dc_, *view.band, kBand, 1);
    }
    DrawPanel(view);
    BitBlt(target, 0, 0, width, height, dc_, 0, 0, SRCCOPY);
}

void EditorPainter::DrawPicture(const halo::PixelBlock& picture) {
    const RECT all{0, 0, width_, height_};
    // The black fill shows wherever the picture is smaller than the window or missing.
    FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    if (picture.rows == nullptr) {
        return;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = picture.width;
    // A negative height reads the rows top-down; as DIB rows, each must be padded to a multiple of
    // four bytes.
    info.bmiHeader.biHeight = -static_cast<LONG>(picture.height);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc_, 0, 0, picture.width, picture.height, 0, 0, 0, picture.height,
                      picture.rows, &info, DIB_RGB_COLORS);
}

void EditorPainter::Blend(const RECT& rect, COLORREF rgb, int weight) {
    // Makes queued GDI drawing reach the bits before they are read and written directly.
    GdiFlush();
    // Clips to the buffer, so a zone partly off-screen blends only its visible part; a rectangle
    // fully outside leaves the loops empty.
    const int left = std::max<int>(rect.left, 0);
    const int right = std::min<int>(rect.right, width_);
    const int top = std::max<int>(rect.top, 0);
    const int bottom = std::min<int>(rect.bottom, height_);
    // The colour is pre-multiplied by weight in the DIB's blue, green, red byte order; the fourth
    // byte is never touched.
    const int colour[3] = {GetBValue(rgb) * weight, GetGValue(rgb) * weight,
                           GetRValue(rgb) * weight};
    const int keep = 256 - weight;
    for (int y = top; y < bottom; ++y) {
        std::uint8_t* pixel = bits_ + (static_cast<std::size_t>(y) * width_ + left) * 4;
        for (int x = left; x < right; ++x, pixel += 4) {
            for (int c = 0; c < 3; ++c) {
                // Each channel becomes (old * (256 - w) + new * w) / 256; with weight 128, a
                // picture value of 200 under a zone value of 0 gives 100.
                pixel[c] = static_cast<std::uint8_t>((pixel[c] * keep + colour[c]) >> 8);
            }
        }
    }
}

void EditorPainter::FillZones(const EditorView& view) {
    for (const ZoneLabel& label : view.editor->Labels()) {
        const RECT rect = ToRect(label.area);
        // Colours is indexed by the zone number and holds red, green and blue in that order.
        const auto& rgb = view.editor->Colours()[label.zone];
        if (label.sent) {
            Blend(rect, RGB(rgb[0], rgb[1], rgb[2]), kFillWeight);
        } else {
            Blend(rect, kDimmed, kDimWeight);
        }
    }
}

void EditorPainter::OutlineZones(const EditorView& view) {
    // Taking the labels once lets every pass use the same list: all outlines first, then arrows,
    // selection frames and labels on top.
    const std::vector<ZoneLabel> labels = view.editor->Labels();
    for (const ZoneLabel& label : labels) {
        const RECT rect = ToRect(label.area);
        FrameWith(dc_, rect, kShadow, 1);
        // A black ring on the edge with a white ring (grey if not sent) just inside keeps the
        // outline visible on light and dark pictures alike.
        const RECT inner{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
        FrameWith(dc_, inner, label.sent ? kOutline : kDimmed, 1);
    }
    DrawDirection(labels);
    for (const ZoneLabel& label : labels) {
        if (label.selected) {
            DrawSelection(ToRect(label.area));
        }
    }
    for (const ZoneLabel& label : labels) {
        DrawLabel(label);
    }
}

void EditorPainter::DrawDirection(const std::vector<ZoneLabel>& labels) {
    HPEN pen = CreatePen(PS_DOT, 1, kOutline);
    HGDIOBJ oldPen = SelectObject(dc_, pen);
    SetBkMode(dc_, TRANSPARENT);
    for (std::size_t i = 0; i + 1 < labels.size(); ++i) {
        // Joins two neighbours only when both are sent and the second is the next zone number, so
        // an unsent zone or a jump breaks the chain.
        if (!labels[i].sent || !labels[i + 1].sent || labels[i + 1].zone != labels[i].zone + 1) {
            continue;
        }
        const RECT a = ToRect(labels[i].area);
        const RECT b = ToRect(labels[i + 1].area);
        const POINT from{(a.left + a.right) / 2, (a.top + a.bottom) / 2};
        const POINT to{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
        MoveToEx(dc_, from.x, from.y, nullptr);
        LineTo(dc_, to.x, to.y);
        // The arrow head at the middle, pointing to the next place.
        const double dx = to.x - from.x;
        const double dy = to.y - from.y;
        // A length of at least 1 avoids dividing by zero when two centres coincide.
        const double length = std::max(1.0, std::sqrt(dx * dx + dy * dy));
        const double ux = dx / length;
        const double uy = dy / length;
        const POINT middle{(from.x + to.x) / 2, (from.y + to.y) / 2};
        const double size = Scale(10, dpi_);
        for (const double side : {1.0, -1.0}) {
            MoveToEx(dc_, middle.x, middle.y, nullptr);
            // Each barb runs back from the middle by 0.9 of size and out to the side by 0.45. With
            // size 10 on a line pointing right, the barb ends are 9 back and 4.5 up and down,
            // truncated.
            LineTo(dc_, static_cast<int>(middle.x - size * (ux * 0.9 - side * uy * 0.45)),
                   static_cast<int>(middle.y - size * (uy * 0.9 + side * ux * 0.45)));
        }
    }
    SelectObject(dc_, oldPen);
    DeleteObject(pen);
}

void EditorPainter::DrawLabel(const ZoneLabel& label) {
    const RECT zone = ToRect(label.area);
    const std::wstring wide = halo::win32::Widen(label.text);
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
    // A selected label is white with black text; the others have white text on black if sent, or
    // on grey if not.
    HBRUSH back = CreateSolidBrush(label.selected ? kOutline : (label.sent ? kShadow : kDimmed));
    FillRect(dc_, &box, back);
    DeleteObject(back);
    SetBkMode(dc_, TRANSPARENT);
    SetTextColor(dc_, label.selected ? kShadow : kOutline);
    TextOutW(dc_, left + pad, top + pad, wide.c_str(), static_cast<int>(wide.size()));
    SelectObject(dc_, oldFont);
}

// The selection's look, the same as the Linux editor's: a black outline with a white one inside
// it, and white square handles edged in black at the corners and the middles of the edges.
void EditorPainter::DrawSelection(const RECT& zone) {
    // The black frame covers the three pixels just outside the zone's edge. The white frame covers
    // the edge pixel and the one inside it, replacing the plain outline.
    FrameWith(dc_, RECT{zone.left - 1, zone.top - 1, zone.right + 1, zone.bottom + 1}, kShadow, 3);
    FrameWith(dc_, RECT{zone.left + 1, zone.top + 1, zone.right - 1, zone.bottom - 1}, kOutline, 2);
    // Eight handles sit on the corners and edge middles, with the centre skipped; the +1 makes
    // each one 2 * half + 1 wide, so a size of 7 gives half 3 and a 7-pixel handle centred on its
    // point.
    const int half = Scale(kHandleSize, dpi_) / 2;
    const int xs[3] = {zone.left, (zone.left + zone.right) / 2, zone.right};
    const int ys[3] = {zone.top, (zone.top + zone.bottom) / 2, zone.bottom};
    HBRUSH fill = CreateSolidBrush(kOutline);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (i == 1 && j == 1) {
                continue;
            }
            const RECT handle{xs[i] - half, ys[j] - half, xs[i] + half + 1, ys[j] + half + 1};
            FillRect(dc_, &handle, fill);
            FrameWith(dc_, handle, kShadow, 1);
        }
    }
    DeleteObject(fill);
}

// Uses DT_CALCRECT to measure the wrapped height of the non-empty lines at the panel's text width,
// plus 3 units per line. It measures with the font already selected, so DrawPanel selects the
// panel font first.
int EditorPainter::LinesHeight(const EditorView& view, int left, int right) {
    int height = 0;
    for (const std::string& text : view.lines) {
        if (text.empty()) {
            continue;
        }
        const std::wstring wide = halo::win32::Widen(text);
        RECT box{left, 0, right, 0};
        DrawTextW(dc_, wide.c_str(), static_cast<int>(wide.size()), &box,
                  DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        height += box.bottom - box.top + Scale(3, dpi_);
    }
    return height;
}

void EditorPainter::DrawPanel(const EditorView& view) {
    const PanelLayout& layout = *view.panel;
    HGDIOBJ oldFont = SelectObject(dc_, panelFont_);
    // As tall as the wrapped lines need (a long path, a long message), down from the fields.
    RECT panel = layout.panel;
    const int linesTop = layout.fields[0].bottom + Scale(10, dpi_);
    // The panel grows downward to fit the lines, but never gets shorter than its layout height or
    // extends past the buffer's bottom.
    panel.bottom = std::min<int>(
        height_,
        std::max<int>(panel.bottom, linesTop + Scale(8, dpi_) +
                                        LinesHeight(view, layout.panel.left + Scale(10, dpi_),
                                                    layout.panel.right - Scale(10, dpi_))));
    HBRUSH back = CreateSolidBrush(kPanelBack);
    FillRect(dc_, &panel, back);
    DeleteObject(back);
    FrameWith(dc_, panel, kOutline, 1);
    SetBkMode(dc_, TRANSPARENT);
    SetTextColor(dc_, kPanelText);
    const auto line = [this](int x, int y, const std::string& text) {
        const std::wstring wide = halo::win32::Widen(text);
        TextOutW(dc_, x, y, wide.c_str(), static_cast<int>(wide.size()));
    };
    const int left = layout.panel.left + Scale(10, dpi_);
    line(left, layout.panel.top + Scale(8, dpi_), view.title);
    static constexpr const char* kFieldNames[4] = {"X", "Y", "W", "H"};
    // Each field gets its letter 18 units to its left and a percent sign just to its right.
    for (int i = 0; i < 4; ++i) {
        line(layout.fields[i].left - Scale(18, dpi_), layout.fields[i].top + Scale(3, dpi_),
             kFieldNames[i]);
        line(layout.fields[i].right + Scale(4, dpi_), layout.fields[i].top + Scale(3, dpi_), "%");
    }
    int y = layout.fields[0].bottom + Scale(10, dpi_);
    const int right = layout.panel.right - Scale(10, dpi_);
    // Skips empty lines just as LinesHeight does, so the drawn height matches the measured panel.
    for (const std::string& text : view.lines) {
        if (text.empty()) {
            continue;
        }
        const std::wstring wide = halo::win32::Widen(text);
        RECT box{left, y, right, y};
        DrawTextW(dc_, wide.c_str(), static_cast<int>(wide.size()), &box,
                  DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        // DT_CALCRECT can narrow the box, so right is reset before the real draw; the next line
        // starts 3 units below this one.
        box.right = right;
        DrawTextW(dc_, wide.c_str(), static_cast<int>(wide.size()), &box,
                  DT_WORDBREAK | DT_NOPREFIX);
        y = box.bottom + Scale(3, dpi_);
    }
    SelectObject(dc_, oldFont);
}

}  // namespace halozones::win32
