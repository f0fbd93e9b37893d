#pragma once
// The programs' controls on Qt, laid out in 96-DPI pixels as on Windows (Qt scales them with the
// screen's DPI): fonts given by character height in pixels, labels with their own colours that
// report clicks, and sliders that behave as Windows trackbars.

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QSlider>
#include <QString>
#include <QStringList>

#include <functional>

#include "common/window_layout.h"

class QKeyEvent;
class QMouseEvent;
class QWidget;

namespace halo::qt {

// A font by its Windows description: faces in order of preference (the first installed one is
// used, then any sans-serif face), the character height in pixels at 96 DPI, weight and style.
struct PixelFont {
    QStringList families{};
    int pixelHeight = 16;
    bool bold = false;
    bool underline = false;
    int stretch = QFont::AnyStretch;
};

// The faces that stand in for "MS Sans Serif" and "Arial Narrow" where those are not installed:
// the nearest metric-compatible sans faces of the distribution, then its default sans face.
QStringList MsSansSerifFaces();
QStringList ArialNarrowFaces();

// A colour of a window's design as Qt's.
inline QColor ToQColor(halo::layout::Rgb colour) {
    return QColor(colour.red, colour.green, colour.blue);
}

QFont MakePixelFont(const PixelFont& font);

struct LabelArgs {
    QWidget* parent = nullptr;
    QString text{};
    // Position and size in pixels at 96 DPI.
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    QFont font{};
    // An invalid colour leaves the parent's background showing through.
    QColor background{};
    QColor textColour = Qt::black;
    bool centred = false;  // otherwise left-aligned; the text sits at the top either way
    // Once created, the label takes the size of its text in `font`.
    bool sizeToText = false;
};

// A static text: no focus, text at the top, centred or left-aligned, in its own colours.
class ColourLabel : public QLabel {
  public:
    explicit ColourLabel(const LabelArgs& args);
    ~ColourLabel() override;

    // Runs `handler` on each click: the left button pressed and released over the label.
    void SetClickHandler(std::function<void()> handler);
    void SetBackground(const QColor& colour);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    std::function<void()> clickHandler_;
    bool pressed_ = false;
};

struct TrackBarArgs {
    QWidget* parent = nullptr;
    // Position and size in pixels at 96 DPI.
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool vertical = false;  // vertical sliders have their minimum at the top
    int minimum = 0;
    int maximum = 255;
    int tickFrequency = 1;  // a tick mark every this many positions, on both sides
    int lineSize = 1;       // the arrow keys' step
    int pageSize = 2;       // the page keys' step
    int position = 0;
};

// A slider that takes the focus with Tab and by click, and whose keys act as a Windows
// trackbar's whatever its orientation: Left and Up step towards the minimum, Right and Down
// towards the maximum, Page Up and Page Down by the page step, Home and End to the ends.
class TrackBar : public QSlider {
  public:
    explicit TrackBar(const TrackBarArgs& args);
    ~TrackBar() override;

    // Moves the thumb without raising valueChanged.
    void SetPositionQuietly(int position);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace halo::qt
