#pragma once
// Draws the zone editor's whole window into a bitmap of its own and then copies it to the
// screen in one step (double buffering, so nothing flickers): the picture of the screen, each
// zone with pixels filled half-way with its live colour, outlined and labelled as the
// controller says ("Place 2: Left"), zones the frame does not carry dimmed as "not sent", the
// arrow from each place to the next (the strip's direction), the selection (a black and white
// outline with handles, as on Linux), the rubber band, and the panel in the middle with the
// field names and the lines of text, as tall as its wrapped lines need.

#include <windows.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "halovane/colour_pipeline.h"
#include "halozones/editor_controller.h"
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
    const EditorController* editor = nullptr;
    std::optional<RECT> band;  // the rubber band, while one is dragged
    const PanelLayout* panel = nullptr;
    std::string title;  // the panel's first line
    // Below the fields: the zone, the picture, the zones off the screen, the LEDs, the file,
    // the last command's outcome, the key hints; empty ones are left out, long ones wrapped.
    std::array<std::string, 7> lines;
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
    void DrawDirection(const std::vector<ZoneLabel>& labels);
    void DrawLabel(const ZoneLabel& label);
    void DrawSelection(const RECT& zone);
    void DrawPanel(const EditorView& view);
    // The height of the panel's wrapped lines between `left` and `right`.
    int LinesHeight(const EditorView& view, int left, int right);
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
