#pragma once
// Paints the zone editor: the picture of the screen, each zone filled half-way with its live
// colour, outlined and labelled with its place and name ("Place 2: Left"), zones the frame does
// not carry dimmed as "not sent", the arrow from each place to the next (the strip's
// direction, from LED 1 on), the selection (a thick black and white outline with handles,
// visible on any picture), the rubber band, and the line saying why there is no live picture.

#include <QImage>
#include <QRect>

#include <optional>
#include <string>

#include "halozones/editor_controller.h"

class QPainter;

namespace halozones::qt {

struct EditorView {
    const QImage* picture = nullptr;
    const EditorController* editor = nullptr;
    QRect area;               // the window's pixels
    std::string pictureLine;  // empty, or why the picture is missing or paused (English)
};

void PaintEditor(QPainter& painter, const EditorView& view);

}  // namespace halozones::qt
