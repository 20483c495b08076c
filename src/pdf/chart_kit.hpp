// The analysis page's drawing kit: its calm colours (apart when printed in grey),
// round value axes, labels and tick numbers, pens that return to the tables' black
// 0.2 line, outlined boxes and legends of swatches. Draws on a Document the caller
// owns; no state of its own, so safe from any thread. Private to the documents layer.
#pragma once

#include <string>
#include <vector>

#include "pdf/document.hpp"

namespace ruro::pdf::chart {

// Navy for this term, a pale blue for last term, the page's blue for bands, and a
// navy-to-pale ramp for grades; greys for the grid, axes and small numbers.
inline constexpr Rgb kNavy{27, 38, 54};
inline constexpr Rgb kBlue{46, 92, 230};
inline constexpr Rgb kPale{214, 224, 250};
inline constexpr Rgb kLastTerm{150, 176, 240};
inline constexpr Rgb kGrid{222, 226, 233};
inline constexpr Rgb kAxis{120, 128, 140};
inline constexpr Rgb kMuted{94, 107, 133};
inline constexpr Rgb kWhite{255, 255, 255};

// The colour's grey in print (0 black to 255 white), whether text on it should be
// white, and the colour t of the way from one colour to another.
double greyOf(const Rgb& c);
bool isDark(const Rgb& c);
Rgb mix(const Rgb& from, const Rgb& to, double t);

// A value axis from 0 to a round top at or above the largest value, in at most five
// steps of 1, 2 or 5 times a power of ten.
struct Axis {
  double top;
  double step;
};
Axis niceAxis(double largest);

// Text in a box at (x, y); the position moves on.
void label(Document& doc, double x, double y, double w, double h, const std::string& text,
           Align align = Align::kLeft);
void fillRect(Document& doc, const Rgb& fill, double x, double y, double w, double h);
// Table borders are black and 0.2 wide; chart strokes put that pen back when done.
void tablePen(Document& doc);
void line(Document& doc, const Rgb& color, double width, double x1, double y1, double x2, double y2);
// A filled box outlined in outline, 0.25 wide.
void outlinedRect(Document& doc, const Rgb& fill, const Rgb& outline, double x, double y, double w, double h);
// A chart's caption, bold navy.
void caption(Document& doc, double x, double y, double w, const std::string& text);
// A chart's small grey number (a tick value).
void tickLabel(Document& doc, double x, double y, double w, double h, const std::string& text, Align align);
// A bar's number in a box, white on a dark fill, navy on a light one or on paper.
void barValue(Document& doc, double x, double y, double w, double h, const std::string& text,
              const Rgb& under = kWhite);
// Whether text fits in w at a bar number's size.
bool fits(Document& doc, const std::string& text, double w);

struct LegendEntry {
  std::string text;
  Rgb fill;
};
// The width of the entries on one line.
double legendWidth(Document& doc, const std::vector<LegendEntry>& entries);
// Swatches and their names in lines within w from (x, y); gives the height used.
double drawLegend(Document& doc, double x, double y, double w, const std::vector<LegendEntry>& entries);

}  // namespace ruro::pdf::chart
