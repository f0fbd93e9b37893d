#pragma once
// Draws the zone editor's whole window into a bitmap of its own and then copies it to the
// screen in one step (double buffering, so nothing flickers): the picture of the screen, each
// zone filled half-way with its live colour, outlined and labelled with its name and its place
// in the frame, zones the frame does not carry dimmed as "not sent", the selection with its
// handles, the rubber band, and the panel in the middle with the field names and the lines of
// text.

#include <windows.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "halovane/colour_pipeline.h"
#include "halozones/zone_colours.h"
#include "halozones/zone_geometry.h"
#include "platform/win32/common/scoped_gdi.h"

namespace halozones::win32 {

// Where the panel and its four fields lie, in window pixels.
struct PanelLayout {
    RECT panel{};
    std::array<RECT, 4> fields{};  // X, Y, W, H
    RECT menuButton{};
    int lineHeight = 0;
};

// The panel in the middle of a window of `width` x `height` pixels at `dpi`.
PanelLayout MakePanelLayout(int width, int height, int dpi);

struct EditorView {
    const halo::PixelBlock* picture = nullptr;
    const ZoneSet* zones = nullptr;
    const ZoneColours* colours = nullptr;
    std::uint16_t channels = 0;
    ZoneMask selection = 0;
    std::optional<RECT> band;  // the rubber band, while one is dragged
    const PanelLayout* panel = nullptr;
    std::string title;  // the panel's first line
    // Below the fields: the zone, the picture, the LEDs, the file, the last command's outcome.
    std::array<std::string, 5> lines;
};

class EditorPainter {
  public:
    // Makes the fonts for `dpi`.
    void Prepare(int dpi);
    // Draws `view` into the back bitmap (made or remade for the window's size) and copies it
    // to `target`.
    void Paint(HDC target, int width, int height, const EditorView& view);

  private:
    bool EnsureBuffer(HDC target, int width, int height);
    void DrawPicture(const halo::PixelBlock& picture);
    void FillZones(const EditorView& view);
    void OutlineZones(const EditorView& view);
    void DrawLabel(const RECT& zone, int slot, bool sent, bool selected);
    void DrawHandles(const RECT& zone);
    void DrawPanel(const EditorView& view);
    // Mixes `rgb` into the buffer's pixels of `rect` (clipped), `weight` of 256 for the colour.
    void Blend(const RECT& rect, COLORREF rgb, int weight);

    int dpi_ = 96;
    int width_ = 0;
    int height_ = 0;
    halo::win32::ScopedFont labelFont_;
    halo::win32::ScopedFont panelFont_;
    halo::win32::ScopedBitmap bitmap_;
    halo::win32::ScopedMemoryDC dc_;
    halo::win32::ScopedSelectObject selection_;
    std::uint8_t* bits_ = nullptr;  // 32-bit blue-green-red-unused, rows top first
};

}  // namespace halozones::win32
