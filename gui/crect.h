// Points and rectangles in pixel coordinates: x grows to the right, y downwards; a
// rectangle includes its left and top edges and excludes its right and bottom ones.
#pragma once

#include <algorithm>

struct CPoint {
    int x = 0;
    int y = 0;

    constexpr CPoint() = default;
    constexpr CPoint(int px, int py) : x(px), y(py) {}
    constexpr CPoint offset(int dx, int dy) const { return {x + dx, y + dy}; }
    friend constexpr bool operator==(const CPoint&, const CPoint&) = default;
};

struct CRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    constexpr CRect() = default;
    constexpr CRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}

    constexpr int width() const { return right - left; }
    constexpr int height() const { return bottom - top; }
    // Inverted edges count as empty too, not just zero width or height.
    constexpr bool isEmpty() const { return right <= left || bottom <= top; }
    // With the right and bottom edges excluded, rectangles that share an edge never both contain a
    // point.
    constexpr bool pointInside(const CPoint& p) const
    {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    constexpr CRect offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    constexpr CRect intersect(const CRect& o) const
    {
        // Takes the inner edge on each side: (0, 0, 10, 10) and (5, 5, 20, 20) give (5, 5, 10,
        // 10).
        CRect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
                std::min(bottom, o.bottom)};
        // Rectangles that do not meet give inverted edges here; returning the zero rectangle
        // instead makes all empty results compare equal.
        return r.isEmpty() ? CRect{} : r;
    }
    // Touching is not overlapping: (0, 0, 10, 10) and (10, 0, 20, 10) meet in zero width.
    constexpr bool overlaps(const CRect& o) const { return !intersect(o).isEmpty(); }
    constexpr CPoint topLeft() const { return {left, top}; }
    constexpr CPoint bottomLeft() const { return {left, bottom}; }
    friend constexpr bool operator==(const CRect&, const CRect&) = default;
};
