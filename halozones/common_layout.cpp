/*
 * Turns a CommonLayout into percentage rectangles, or into nullopt when they do not fit. A
 * CommonLayout gives the zones per side, the strip depth, a bottom gap, and the strip's start and
 * direction. MakeBySideLayout checks the counts with Valid and cuts the left and right sides over
 * the whole height. It then cuts the top and bottom over the span between those side strips and
 * stores each zone at its fixed index. MakeCommonLayout builds that by-side set and, unless the
 * start is BySide, reorders the rectangles into the order a strip meets them. ChannelsForZones
 * sizes a frame for the result.
 */
#include "halozones/common_layout.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace halozones {

namespace {

// The zones of each side in stem order, as zone indexes (slot - 1).
constexpr std::array<std::size_t, kMaxSideZones> kRightZones = {0, 4, 8, 12};
constexpr std::array<std::size_t, kMaxSideZones> kLeftZones = {1, 5, 9, 13};
constexpr std::array<std::size_t, kMaxEdgeZones> kTopZones = {2, 6, 10};
constexpr std::array<std::size_t, kMaxEdgeZones> kBottomZones = {3, 7, 11};

struct Piece {
    int start = 0;
    int length = 0;
};

// Cuts [start, start + length) into `count` whole pieces, in order along the span; the pieces
// that get the remainder's extra percent are the outer ones first, alternating ends.
std::array<Piece, kMaxSideZones> Cut(int start, int length, int count) {
    std::array<Piece, kMaxSideZones> pieces{};
    // A zero or negative count gives all-empty pieces, so callers with no zones on a side loop
    // zero times. Count must not exceed kMaxSideZones, the size of the arrays.
    if (count <= 0) {
        return pieces;
    }
    const int base = length / count;
    int extra = length % count;
    std::array<int, kMaxSideZones> lengths{};
    lengths.fill(base);
    for (int step = 0; extra > 0; ++step, --extra) {
        // The remainder goes to indexes 0, count-1, 1 and so on. For example, 10 units in 4 pieces
        // give 3, 2, 2, 3, and 100 units in 3 pieces give 34, 33, 33 at starts 0, 34, 67.
        const int index = step % 2 == 0 ? step / 2 : count - 1 - step / 2;
        ++lengths[static_cast<std::size_t>(index)];
    }
    int at = start;
    for (int i = 0; i < count; ++i) {
        pieces[static_cast<std::size_t>(i)] = {at, lengths[static_cast<std::size_t>(i)]};
        at += lengths[static_cast<std::size_t>(i)];
    }
    return pieces;
}

std::uint16_t U16(int value) {
    return static_cast<std::uint16_t>(value);
}

// Only each count's maximum, a depth from 1 to kMaxLayoutDepth and a non-negative gap are checked
// here. Whether the pieces fit is found while cutting.
bool Valid(const CommonLayout& layout) {
    return layout.right >= 0 && layout.right <= kMaxSideZones && layout.left >= 0 &&
           layout.left <= kMaxSideZones && layout.top >= 0 && layout.top <= kMaxEdgeZones &&
           layout.bottom >= 0 && layout.bottom <= kMaxEdgeZones && layout.depth >= 1 &&
           layout.depth <= kMaxLayoutDepth && layout.bottomGap >= 0;
}

// The bottom zones, from the right: the part right of the gap first, then the part left of it.
bool PlaceBottom(const CommonLayout& layout, int spanStart, int spanEnd, ZoneSet& zones) {
    const int y = kFullPercent - layout.depth;
    std::array<Piece, kMaxSideZones * 2> fromRight{};
    if (layout.bottomGap == 0) {
        // Cut orders its pieces left to right. Copying them backwards makes fromRight[0] the
        // rightmost piece.
        const auto pieces = Cut(spanStart, spanEnd - spanStart, layout.bottom);
        for (int i = 0; i < layout.bottom; ++i) {
            fromRight[static_cast<std::size_t>(i)] =
                pieces[static_cast<std::size_t>(layout.bottom - 1 - i)];
        }
    } else {
        // The gap sits around kFullPercent / 2, and an odd gap puts its extra unit on the right. A
        // gap of 11 starts 5 before the middle and ends 6 after it.
        const int gapStart = kFullPercent / 2 - layout.bottomGap / 2;
        const int gapEnd = gapStart + layout.bottomGap;
        // The right part gets the larger half: 3 bottom zones give 2 on the right and 1 on the
        // left.
        const int rightCount = (layout.bottom + 1) / 2;
        const int leftCount = layout.bottom - rightCount;
        const auto rightPieces = Cut(gapEnd, spanEnd - gapEnd, rightCount);
        const auto leftPieces = Cut(spanStart, gapStart - spanStart, leftCount);
        for (int i = 0; i < rightCount; ++i) {
            fromRight[static_cast<std::size_t>(i)] =
                rightPieces[static_cast<std::size_t>(rightCount - 1 - i)];
        }
        for (int i = 0; i < leftCount; ++i) {
            fromRight[static_cast<std::size_t>(rightCount + i)] =
                leftPieces[static_cast<std::size_t>(leftCount - 1 - i)];
        }
    }
    for (int i = 0; i < layout.bottom; ++i) {
        const Piece piece = fromRight[static_cast<std::size_t>(i)];
        // A gap wider than the span leaves pieces that are empty or begin before the span, and any
        // such piece fails the layout. Zones already written are dropped, because the caller then
        // returns nullopt.
        if (piece.length < 1 || piece.start < spanStart) {
            return false;
        }
        zones[kBottomZones[static_cast<std::size_t>(i)]] = {U16(piece.start), U16(y),
                                                            U16(piece.length), U16(layout.depth)};
    }
    return true;
}

}  // namespace

namespace {

// The zones of a by-side layout in the order a strip meets them, starting at `start`.
std::vector<std::size_t> AlongTheStrip(const CommonLayout& layout) {
    // Takes a side's first count zone indexes. The right and left sides are reversed because
    // MakeBySideLayout fills the right from the bottom and the left from the top.
    const auto take = [](const auto& slots, int count, bool reversed) {
        std::vector<std::size_t> out(slots.begin(), slots.begin() + count);
        if (reversed) {
            std::reverse(out.begin(), out.end());
        }
        return out;
    };
    // The four sides clockwise from the top-left corner: the top from the left, the right side
    // downwards, the bottom from the right, the left side upwards.
    std::array<std::vector<std::size_t>, 4> sides = {
        take(kTopZones, layout.top, false), take(kRightZones, layout.right, true),
        take(kBottomZones, layout.bottom, false), take(kLeftZones, layout.left, true)};
    int first = 0;  // the side that starts at the corner, going the strip's way
    if (layout.clockwise) {
        // Clockwise, a TopRight start begins with the right side going down. The last branch is
        // BottomLeft, since a BySide start never reaches this function.
        first = layout.start == StripStart::TopLeft       ? 0
                : layout.start == StripStart::TopRight    ? 1
                : layout.start == StripStart::BottomRight ? 2
                                                          : 3;
    } else {
        // Counter-clockwise: each side the other way round, the sides in the other order.
        for (auto& side : sides) {
            std::reverse(side.begin(), side.end());
        }
        std::reverse(sides.begin(), sides.end());  // left, bottom, right, top
        // After the reversals the sides run: left going down, bottom left to right, right going
        // up, top right to left. The last branch is TopRight.
        first = layout.start == StripStart::TopLeft       ? 0
                : layout.start == StripStart::BottomLeft  ? 1
                : layout.start == StripStart::BottomRight ? 2
                                                          : 3;
    }
    std::vector<std::size_t> order;
    for (int i = 0; i < 4; ++i) {
        const auto& side = sides[static_cast<std::size_t>((first + i) % 4)];
        order.insert(order.end(), side.begin(), side.end());
    }
    return order;
}

}  // namespace

std::optional<ZoneSet> MakeCommonLayout(const CommonLayout& layout) {
    std::optional<ZoneSet> bySide = MakeBySideLayout(layout);
    if (!bySide || layout.start == StripStart::BySide) {
        return bySide;
    }
    ZoneSet zones;
    zones.fill(ZonePercent{0, 0, 0, 0});
    std::size_t place = 0;
    for (const std::size_t slot : AlongTheStrip(layout)) {
        // Place n gets the n-th zone along the strip. Clockwise from TopLeft with 3 top zones,
        // places 0 to 2 hold the top from the left and place 3 holds the right side's top zone.
        zones[place++] = (*bySide)[slot];
    }
    return zones;
}

std::optional<ZoneSet> MakeBySideLayout(const CommonLayout& layout) {
    if (!Valid(layout)) {
        return std::nullopt;
    }
    ZoneSet zones;
    zones.fill(ZonePercent{0, 0, 0, 0});
    const int depth = layout.depth;
    // The sides take the full height, corners included. Right zone 0 is the bottom piece because
    // the pieces are read backwards.
    const auto rightPieces = Cut(0, kFullPercent, layout.right);
    for (int i = 0; i < layout.right; ++i) {  // from the bottom up
        const Piece piece = rightPieces[static_cast<std::size_t>(layout.right - 1 - i)];
        zones[kRightZones[static_cast<std::size_t>(i)]] = {
            U16(kFullPercent - depth), U16(piece.start), U16(depth), U16(piece.length)};
    }
    const auto leftPieces = Cut(0, kFullPercent, layout.left);
    for (int i = 0; i < layout.left; ++i) {  // from the top down
        const Piece piece = leftPieces[static_cast<std::size_t>(i)];
        zones[kLeftZones[static_cast<std::size_t>(i)]] = {0, U16(piece.start), U16(depth),
                                                          U16(piece.length)};
    }
    // The top and bottom run between the side strips, or to the screen edge on a side with no
    // zones.
    const int spanStart = layout.left > 0 ? depth : 0;
    const int spanEnd = layout.right > 0 ? kFullPercent - depth : kFullPercent;
    // Each top or bottom zone needs at least one unit, so more zones than span units fails the
    // layout.
    if (spanEnd - spanStart < layout.top || spanEnd - spanStart < layout.bottom) {
        return std::nullopt;
    }
    const auto topPieces = Cut(spanStart, spanEnd - spanStart, layout.top);
    for (int i = 0; i < layout.top; ++i) {  // from the left
        const Piece piece = topPieces[static_cast<std::size_t>(i)];
        zones[kTopZones[static_cast<std::size_t>(i)]] = {U16(piece.start), 0, U16(piece.length),
                                                         U16(depth)};
    }
    if (layout.bottom > 0 && !PlaceBottom(layout, spanStart, spanEnd, zones)) {
        return std::nullopt;
    }
    return zones;
}

int ChannelsForZones(const ZoneSet& zones) {
    int channels = 0;
    for (std::size_t zone = 0; zone < kZoneCount; ++zone) {
        // The count runs to the highest zone whose sizes are both non-zero, counting any empty
        // zones before it. If only zone 4 is filled the result is 15; if none is filled it is 0.
        if (zones[zone].W != 0 && zones[zone].H != 0) {
            channels = 3 * static_cast<int>(zone + 1);
        }
    }
    return channels;
}

}  // namespace halozones
