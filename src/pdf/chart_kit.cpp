#include "pdf/chart_kit.hpp"

#include <algorithm>
#include <cmath>

#include "pdf/layout_common.hpp"

namespace ruro::pdf::chart {

double greyOf(const Rgb& c) {
  return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b;
}

bool isDark(const Rgb& c) {
  return greyOf(c) < 140;
}

Rgb mix(const Rgb& from, const Rgb& to, double t) {
  const auto at = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
  return {at(from.r, to.r), at(from.g, to.g), at(from.b, to.b)};
}

// A value axis from 0 to a round top at or above the largest value, in at most five
// steps of 1, 2 or 5 times a power of ten.
Axis niceAxis(double largest) {
  largest = std::max(largest, 1.0);
  for (double power = 1;; power *= 10) {
    for (double m : {1.0, 2.0, 5.0}) {
      const double steps = std::ceil(largest / (m * power) - 1e-9);
      if (steps <= 5) return {steps * m * power, m * power};
    }
  }
}

// Text in a box at (x, y); the position moves on.
void label(Document& doc, double x, double y, double w, double h, const std::string& text, Align align) {
  doc.SetXY(x, y);
  doc.Cell(w, h, text, "", Move::kRight, align);
}

void fillRect(Document& doc, const Rgb& fill, double x, double y, double w, double h) {
  doc.SetFillColor(fill);
  doc.Rect(x, y, w, h, true, false);
}

// Table borders are black and 0.2 wide; chart strokes put that pen back when done.
void tablePen(Document& doc) {
  doc.SetDrawColor(detail::kBlack);
  doc.SetLineWidth(0.2);
}

void line(Document& doc, const Rgb& color, double width, double x1, double y1, double x2, double y2) {
  doc.SetDrawColor(color);
  doc.SetLineWidth(width);
  doc.Line(x1, y1, x2, y2);
  tablePen(doc);
}

// A filled box outlined in outline, 0.25 wide.
void outlinedRect(Document& doc, const Rgb& fill, const Rgb& outline, double x, double y, double w,
                  double h) {
  doc.SetFillColor(fill);
  doc.SetDrawColor(outline);
  doc.SetLineWidth(0.25);
  doc.Rect(x, y, w, h, true, true);
  tablePen(doc);
}

void caption(Document& doc, double x, double y, double w, const std::string& text) {
  doc.SetFont(Style::kBold, 9);
  doc.SetTextColor(kNavy);
  label(doc, x - 1, y, w, 5, text);
  doc.SetTextColor(detail::kBlack);
}

// A chart's small grey number (a tick value).
void tickLabel(Document& doc, double x, double y, double w, double h, const std::string& text, Align align) {
  doc.SetFont(Style::kRegular, 6.5);
  doc.SetTextColor(kMuted);
  label(doc, x, y, w, h, text, align);
  doc.SetTextColor(detail::kBlack);
}

// A bar's number in a box, white on a dark fill, navy on a light one or on paper.
void barValue(Document& doc, double x, double y, double w, double h, const std::string& text,
              const Rgb& under) {
  doc.SetFont(Style::kRegular, 6);
  doc.SetTextColor(isDark(under) ? kWhite : kNavy);
  label(doc, x, y, w, h, text, Align::kCenter);
  doc.SetTextColor(detail::kBlack);
}

bool fits(Document& doc, const std::string& text, double w) {
  doc.SetFont(Style::kRegular, 6);
  return doc.TextWidth(text) <= w;
}

namespace {

constexpr double kSwatch = 3;
constexpr double kLegendLine = 4.5;

double entryWidth(Document& doc, const LegendEntry& e) {
  doc.SetFont(Style::kRegular, 7);
  return kSwatch + 1 + doc.TextWidth(e.text) + 4;
}

}  // namespace

double legendWidth(Document& doc, const std::vector<LegendEntry>& entries) {
  double w = 0;
  for (const auto& e : entries) w += entryWidth(doc, e);
  return w;
}

// Swatches and their names in lines within w from (x, y); gives the height used.
double drawLegend(Document& doc, double x, double y, double w, const std::vector<LegendEntry>& entries) {
  double cx = x, cy = y;
  for (const auto& e : entries) {
    const double ew = entryWidth(doc, e);
    if (cx > x && cx + ew - 4 > x + w) {
      cx = x;
      cy += kLegendLine;
    }
    // A swatch nearly as pale as the paper gets an outline.
    outlinedRect(doc, e.fill, greyOf(e.fill) > 200 ? kAxis : e.fill, cx, cy + (kLegendLine - kSwatch) / 2,
                 kSwatch, kSwatch);
    doc.SetFont(Style::kRegular, 7);
    label(doc, cx + kSwatch, cy, ew - kSwatch, kLegendLine, e.text);
    cx += ew;
  }
  return cy + kLegendLine - y;
}

}  // namespace ruro::pdf::chart
