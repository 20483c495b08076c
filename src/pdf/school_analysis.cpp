#include "pdf/school_analysis.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "pdf/chart_kit.hpp"
#include "pdf/document.hpp"
#include "pdf/layout_common.hpp"
#include "pdf/reportcard.hpp"

namespace ruro::pdf {
namespace {

using analysis::SchoolAnalysis;
using namespace chart;  // the page is drawn with the kit throughout

constexpr double kMargin = 10;
constexpr double kBottomMargin = 15;
constexpr double kWidth = 277;         // printable width between the margins
constexpr double kChartsBottom = 189;  // charts end above the footer's rule at 192
constexpr double kGap = 6;
constexpr double kCaptionHeight = 6.5;
constexpr double kRowHeight = 6;

// The class table: a class column and six figure columns sharing the rest.
constexpr double kClassWidth = 67;
constexpr const char* kHeaders[] = {"Level", "Learners", "Average", "Attendance", "Marks in every subject",
                                    "Share"};
constexpr double kFigureWidth = (kWidth - kClassWidth) / std::size(kHeaders);

std::string percentOrDash(const std::optional<double>& value) {
  return value ? fmtNum(*value) + "%" : "-";
}

void drawHeading(Document& doc, const models::SchoolInfo& school, const SchoolAnalysis& a) {
  doc.SetFont(Style::kBold, 16);
  doc.Cell(0, 8, school.Name.empty() ? "Your School Name" : school.Name, "", Move::kNextLine, Align::kCenter);
  doc.SetFont(Style::kBold, 12);
  doc.Cell(0, 7, "RESULTS ANALYSIS", "", Move::kNextLine, Align::kCenter);
  doc.SetFont(Style::kRegular, 10);
  doc.Cell(0, 6, fmt::format("Whole school - {} {}", a.Term.AcademicYear, a.Term.Label), "", Move::kNextLine,
           Align::kCenter);
  std::string line = fmt::format("Learners: {}     School average: {}", a.Learners, fmtNum(a.Average));
  if (a.AttendanceRate) line += "     Attendance: " + fmtNum(*a.AttendanceRate) + "%";
  doc.SetFont(Style::kRegular, 9);
  doc.Cell(0, 6, line, "", Move::kNextLine, Align::kCenter);
  doc.Ln(3);
}

// Rows flow onto a further page through the automatic page break, without a new header row.
void drawClassTable(Document& doc, const SchoolAnalysis& a) {
  doc.SetFont(Style::kBold, 8);
  doc.SetFillColor(detail::kHeaderFill);
  doc.Cell(kClassWidth, kRowHeight, "Class", "1", Move::kRight, Align::kLeft, true);
  for (const char* header : kHeaders) {
    detail::fitCell(doc, Style::kBold, 8, kFigureWidth, kRowHeight, header, "1", Align::kCenter, true);
  }
  doc.Ln(kRowHeight);
  for (const auto& c : a.Classes) {
    const bool marked = c.Learners > 0;
    detail::fitCell(doc, Style::kRegular, 8, kClassWidth, kRowHeight, c.Class, "1");
    const std::string cells[] = {
        c.Level,
        fmt::format("{}", c.Learners),
        marked ? fmtNum(c.Average) : "-",
        percentOrDash(c.AttendanceRate),
        marked ? fmt::format("{}", c.FullyCovered) : "-",
        marked ? fmtNum(c.CoveredShare) + "%" : "-",
    };
    doc.SetFont(Style::kRegular, 8);
    for (const auto& text : cells)
      doc.Cell(kFigureWidth, kRowHeight, text, "1", Move::kRight, Align::kCenter);
    doc.Ln(kRowHeight);
  }
}

// One column per entry, its value over it, its label under it; values run from 0 to
// a round top at or above 100 (an average is out of 100).
struct Column {
  std::string label;
  std::optional<double> value;  // null: nothing to draw, a dash
  Rgb fill;
};

void drawColumns(Document& doc, double x, double y, double w, double h, const std::string& title,
                 const std::vector<Column>& columns, const std::vector<LegendEntry>& legend) {
  caption(doc, x, y, w, title);
  if (!legend.empty()) drawLegend(doc, x + w - legendWidth(doc, legend) + 4, y, w, legend);
  double largest = 100;
  for (const auto& c : columns) largest = std::max(largest, c.value.value_or(0));
  const Axis axis = niceAxis(largest);
  const double px = x + 9, pw = w - 9;
  const double top = y + kCaptionHeight + 4, bottom = y + h - 8;
  const auto yOf = [&](double v) { return bottom - v / axis.top * (bottom - top); };
  for (double v = 0; v <= axis.top + 1e-9; v += axis.step) {
    if (v > 0) line(doc, kGrid, 0.15, px, yOf(v), px + pw, yOf(v));
    tickLabel(doc, x, yOf(v) - 2, 8.5, 4, fmt::format("{}", v), Align::kRight);
  }
  const double slot = pw / static_cast<double>(std::max<std::size_t>(columns.size(), 1));
  const double bar = std::min(16.0, slot * 0.6);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const auto& c = columns[i];
    const double sx = px + slot * static_cast<double>(i), bx = sx + (slot - bar) / 2;
    if (!c.value) {
      barValue(doc, bx, bottom - 3.5, bar, 3, "-");
    } else {
      const double by = yOf(*c.value);
      fillRect(doc, c.fill, bx, by, bar, bottom - by);
      const std::string text = fmtNum(*c.value);
      if (fits(doc, text, bar + 2)) barValue(doc, bx - 1, by - 3.2, bar + 2, 3, text);
    }
    doc.SetXY(sx, bottom + 0.5);
    detail::fitCell(doc, Style::kRegular, 7, slot, 7, c.label, "", Align::kCenter);
  }
  line(doc, kAxis, 0.25, px, top, px, bottom);
  line(doc, kAxis, 0.25, px, bottom, px + pw, bottom);
}

std::vector<Column> classColumns(const SchoolAnalysis& a) {
  std::vector<Column> columns;
  columns.reserve(a.Classes.size());
  for (const auto& c : a.Classes) {
    columns.push_back({c.Class, c.Learners > 0 ? std::optional<double>(c.Average) : std::nullopt, kNavy});
  }
  return columns;
}

// This term navy, the terms before it pale: the eye finds where the school stands now.
std::vector<Column> termColumns(const SchoolAnalysis& a) {
  std::vector<Column> columns;
  columns.reserve(a.Terms.size());
  for (const auto& t : a.Terms) {
    columns.push_back(
        {t.AcademicYear + " " + t.Label, t.Average, t.TermKey == a.Term.Key ? kNavy : kLastTerm});
  }
  return columns;
}

// Every letter the analysis prints comes from these texts.
void expectLetters(Document& doc, const models::SchoolInfo& school, const SchoolAnalysis& a) {
  for (const std::string* text : {&school.Name, &a.Term.AcademicYear, &a.Term.Label}) doc.Expect(*text);
  for (const auto& c : a.Classes) doc.Expect(c.Class + c.Level);
  for (const auto& t : a.Terms) doc.Expect(t.AcademicYear + t.Label);
}

}  // namespace

Result<std::string> RenderSchoolAnalysis(const models::SchoolInfo& school, const SchoolAnalysis& a) {
  Document doc(Orientation::kLandscape);
  expectLetters(doc, school, a);
  doc.SetMargins(kMargin, kMargin, kMargin);
  doc.SetAutoPageBreak(true, kBottomMargin);
  doc.AddPage();
  drawHeading(doc, school, a);
  drawClassTable(doc, a);
  // The charts are placed by hand, each whole on one page: side by side under the
  // table when each has few enough columns to read at half the width, else one
  // under the other at the full width.
  doc.SetAutoPageBreak(false, 0);
  constexpr double kChart = 80;
  constexpr std::size_t kHalfWidthColumns = 8;
  const auto classes = classColumns(a), terms = termColumns(a);
  std::vector<LegendEntry> legend{{"This term", kNavy}};
  if (terms.size() > 1) legend.push_back({"Earlier terms", kLastTerm});
  const bool side_by_side = classes.size() <= kHalfWidthColumns && terms.size() <= kHalfWidthColumns;
  const double w = side_by_side ? (kWidth - kGap) / 2 : kWidth;
  double y = doc.GetY() + 4;
  const auto place = [&](double x, const std::string& title, const std::vector<Column>& columns,
                         const std::vector<LegendEntry>& key) {
    if (y + kChart > kChartsBottom) {
      doc.AddPage();
      y = kMargin;
    }
    drawColumns(doc, x, y, w, kChart, title, columns, key);
    if (!side_by_side) y += kChart + kGap;
  };
  place(kMargin, "Class averages", classes, {});
  if (!terms.empty())
    place(side_by_side ? kMargin + w + kGap : kMargin, "School average term by term", terms, legend);
  detail::drawFooter(doc);
  if (doc.error()) return Wrap("render analysis", *doc.error());
  auto bytes = doc.Bytes();
  if (!bytes) return Wrap("render analysis", bytes.error());
  return bytes;
}

}  // namespace ruro::pdf
