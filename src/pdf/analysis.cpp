/*
 * Draws a class's computed figures as a landscape PDF and returns its bytes. RenderClassAnalysis
 * first announces the texts it will print, then lets the heading, subject table and grade key flow
 * down the page, and from there places each chart by hand from a running y. Height functions such
 * as bandChartHeight, moversHeight and gradeChartHeight tell it beforehand what a block needs, so
 * each must stay in step with the function that draws that block. The grade labels gathered once
 * from the subjects set the order of the table columns, the legend and the stacked bars. The one
 * shared state is the Document, whose font, colours and position carry over from call to call.
 */
#include "pdf/analysis.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "pdf/chart_kit.hpp"
#include "pdf/document.hpp"
#include "pdf/layout_common.hpp"
#include "pdf/reportcard.hpp"

namespace ruro::pdf {
namespace {

using analysis::ClassAnalysis;
using analysis::Count;
using analysis::SubjectFigures;
using namespace chart;  // the page is drawn with the kit throughout

constexpr double kMargin = 10;
constexpr double kBottomMargin = 15;
// The 297 of a landscape A4 page less kMargin on both sides; a change of kMargin has to be carried
// over here by hand.
constexpr double kWidth = 277;          // printable width between the margins
constexpr double kChartsBottom = 189;   // charts end above the footer's rule at 192
constexpr double kGap = 6;              // between charts
constexpr double kCaptionHeight = 6.5;  // a chart's caption line and the space under it

// The subject table: a subject column, seven figure columns, then the grades share the rest.
constexpr double kSubjectWidth = 48;
constexpr double kFigureWidth = 15;
// The order must match the cells array in drawSubjectTable, which fills these columns by position;
// a new header also narrows the grade columns through kGradesWidth.
constexpr const char* kFigureHeaders[] = {"Learners", "Average", "Last term", "Highest",
                                          "Lowest",   "Girls",   "Boys"};
// With seven figure columns this is 277 - 48 - 7 * 15 = 124, shared evenly by the grades.
constexpr double kGradesWidth = kWidth - kSubjectWidth - std::size(kFigureHeaders) * kFigureWidth;
constexpr double kRowHeight = 6;

// Compared by exact text in gradeFill, gradeLegend and drawGradeChart; a label spelled otherwise
// would be coloured and counted as a ranked grade.
constexpr const char* kNoGrade = "No grade";

// The dash keeps an average that does not exist apart from a real average of 0.
std::string orDash(const std::optional<double>& value) {
  return value ? fmtNum(*value) : "-";
}

// Only a rise needs its sign added: a fall brings its own minus, and no change stays unsigned.
std::string signedNum(double value) {
  return value > 0 ? fmt::format("+{}", fmtNum(value)) : fmtNum(value);
}

// Every grade any subject lists, in the order listed ("No grade" comes last there).
std::vector<std::string> gradeLabels(const ClassAnalysis& a) {
  std::vector<std::string> labels;
  for (const auto& s : a.Subjects) {
    for (const auto& g : s.Grades) {
      if (std::find(labels.begin(), labels.end(), g.Label) == labels.end()) labels.push_back(g.Label);
    }
  }
  return labels;
}

// A subject need not list every label in the table, so a label it lacks counts as 0 learners.
std::int64_t gradeCount(const SubjectFigures& s, const std::string& label) {
  for (const auto& g : s.Grades) {
    if (g.Label == label) return g.Learners;
  }
  return 0;
}

// The best of n grades darkest, the weakest palest, through the blue where its grey
// falls, so that neighbours differ alike in grey print; "No grade" is white.
Rgb gradeFill(std::size_t i, std::size_t n, const std::string& label) {
  // Must come before the division: "No grade" is not among the n ranked grades, so its i would
  // take t past 1.
  if (label == kNoGrade) return kWhite;
  // Rank as a share from 0 (best) to 1 (weakest): the second of five grades gets 1 / 4 = 0.25. A
  // single grade takes 0 and so plain navy, which also avoids dividing by zero.
  const double t = n <= 1 ? 0 : static_cast<double>(i) / static_cast<double>(n - 1);
  // How far kBlue lies from navy to pale in grey value. Switching from one mix to the other at
  // this point makes grey rise evenly with t, where a switch at one half would bunch the shades on
  // one side.
  const double blue = (greyOf(kBlue) - greyOf(kNavy)) / (greyOf(kPale) - greyOf(kNavy));
  return t < blue ? mix(kNavy, kBlue, t / blue) : mix(kBlue, kPale, (t - blue) / (1 - blue));
}

void drawHeading(Document& doc, const models::SchoolInfo& school, const ClassAnalysis& a) {
  doc.SetFont(Style::kBold, 16);
  doc.Cell(0, 8, school.Name.empty() ? "Your School Name" : school.Name, "", Move::kNextLine, Align::kCenter);
  doc.SetFont(Style::kBold, 12);
  doc.Cell(0, 7, "RESULTS ANALYSIS", "", Move::kNextLine, Align::kCenter);
  doc.SetFont(Style::kRegular, 10);
  doc.Cell(0, 6, fmt::format("{} - {} {}", a.Class, a.Term.AcademicYear, a.Term.Label), "", Move::kNextLine,
           Align::kCenter);

  std::string learners = fmt::format("Learners: {}", a.Learners);
  // Left out when neither sex is counted, rather than printing "(0 girls, 0 boys)".
  if (a.Girls + a.Boys > 0) learners += fmt::format(" ({} girls, {} boys)", a.Girls, a.Boys);
  std::string average = "Class average: " + fmtNum(a.Average);
  if (a.PreviousAverage) average += " (last term: " + fmtNum(*a.PreviousAverage) + ")";
  std::string line = learners + "     " + average;
  // Both are tested: the count says that attendance was entered at all, and the rate is optional
  // and must hold a value before it is read.
  if (a.AttendanceRecorded > 0 && a.AttendanceRate) {
    line += "     Attendance: " + fmtNum(*a.AttendanceRate) + "%";
  }
  if (!a.GradingSystem.empty()) line += "     Grading: " + a.GradingSystem;
  doc.SetFont(Style::kRegular, 9);
  doc.Cell(0, 6, line, "", Move::kNextLine, Align::kCenter);
  doc.Ln(3);
}

// Rows flow onto a further page through the automatic page break, without a new header row.
void drawSubjectTable(Document& doc, const ClassAnalysis& a, const std::vector<std::string>& grades) {
  // Eight grades get 124 / 8 = 15.5 each. Without grades the width is never used, since the header
  // group and the row loop over grades are both skipped.
  const double gradeWidth = grades.empty() ? 0 : kGradesWidth / static_cast<double>(grades.size());
  const double y0 = doc.GetY();
  doc.SetFont(Style::kBold, 8);
  doc.SetFillColor(detail::kHeaderFill);
  doc.Cell(kSubjectWidth, 10, "Subject", "1", Move::kRight, Align::kLeft, true);
  for (const char* header : kFigureHeaders) {
    doc.Cell(kFigureWidth, 10, header, "1", Move::kRight, Align::kCenter, true);
  }
  if (!grades.empty()) {
    // The grade header has two storeys of 5 beside figure headers of 10. Drawing the upper one
    // moves the position right, so its left edge is kept to start the labels beneath it.
    const double gx = doc.GetX();
    doc.Cell(kGradesWidth, 5, "Learners per grade", "1", Move::kRight, Align::kCenter, true);
    doc.SetXY(gx, y0 + 5);
    for (const auto& g : grades) {
      detail::fitCell(doc, Style::kBold, 8, gradeWidth, 5, detail::columnHeader(g), "1", Align::kCenter,
                      true);
    }
  }
  // Both storeys end here, 10 below the start, whether or not there were grades to draw.
  doc.SetY(y0 + 10);

  for (const auto& s : a.Subjects) {
    // For a subject without marks the average, highest, lowest and grade counts would print as
    // misleading zeros, so they become dashes. The learner count still prints 0, and the optional
    // averages decide for themselves through orDash.
    const bool marked = s.Learners > 0;
    const auto figure = [&](double v) { return marked ? fmtNum(v) : std::string("-"); };
    detail::fitCell(doc, Style::kRegular, 8, kSubjectWidth, kRowHeight, s.Subject, "1");
    const std::string cells[] = {
        fmt::format("{}", s.Learners),
        figure(s.Average),
        orDash(s.PreviousAverage),
        figure(s.Highest),
        figure(s.Lowest),
        orDash(s.GirlsAverage),
        orDash(s.BoysAverage),
    };
    for (const auto& text : cells)
      doc.Cell(kFigureWidth, kRowHeight, text, "1", Move::kRight, Align::kCenter);
    for (const auto& g : grades) {
      doc.Cell(gradeWidth, kRowHeight, marked ? fmt::format("{}", gradeCount(s, g)) : "-", "1", Move::kRight,
               Align::kCenter);
    }
    doc.Ln(kRowHeight);
  }
}

// Names in full the grade headers the table had to cut.
void drawGradeKey(Document& doc, const std::vector<std::string>& grades) {
  std::vector<std::string> entries;
  for (const auto& g : grades) {
    // A header that columnHeader returns unchanged needs no explanation, so when no grade was
    // shortened the key takes up no space at all.
    if (detail::columnHeader(g) != g) entries.push_back(fmt::format("{} = {}", detail::columnHeader(g), g));
  }
  if (entries.empty()) return;
  // Put into the first entry, not printed on its own, so that joinEntries receives it as part of
  // the text it lays out.
  entries.front().insert(0, "Key: ");
  doc.Ln(0.5);
  doc.SetFont(Style::kRegular, 7);
  doc.SetTextColor(kMuted);
  doc.MultiCell(0, 4, detail::joinEntries(doc, entries, ";   ", doc.PageWidth() - doc.GetX() - kMargin));
  doc.SetTextColor(detail::kBlack);
}

// Learners per band as horizontal bars, the count at each bar's end.
constexpr double kBandPitch = 5;
constexpr double kMaxBandPitch = 6;
constexpr double kAxisLabels = 5;  // tick values under a chart

// Caption, one pitch per band and the tick values: ten bands need 6.5 + 50 + 5 = 61.5 at the
// default pitch and 71.5 at kMaxBandPitch.
double bandChartHeight(std::size_t bands, double pitch = kBandPitch) {
  return kCaptionHeight + pitch * static_cast<double>(bands) + kAxisLabels;
}

void drawBandChart(Document& doc, double x, double y, double w, double h, const std::string& title,
                   const std::vector<Count>& bands) {
  caption(doc, x, y, w, title);
  // The caption leaves its own bold font set, so the label font has to be chosen before TextWidth
  // measures with it.
  doc.SetFont(Style::kRegular, 7);
  double labelWidth = 0;
  std::int64_t largest = 0;
  for (const auto& b : bands) {
    labelWidth = std::max(labelWidth, doc.TextWidth(b.Label) + 3);
    largest = std::max(largest, b.Learners);
  }
  // The bars start right of the widest label. The 7 held back on the right is the box for the
  // count, so even a bar reaching the axis top has its number inside w.
  const double px = x + labelWidth, pw = w - labelWidth - 7;
  const double top = y + kCaptionHeight, bottom = y + h - kAxisLabels;
  // niceAxis never gives a top below 1, so the divisions by axis.top hold for a chart whose bands
  // are all empty. A largest band of 23 gives steps of 5 up to 25, and a band of 10 then fills 40%
  // of pw.
  const Axis axis = niceAxis(static_cast<double>(largest));
  for (double v = 0; v <= axis.top + 1e-9; v += axis.step) {
    const double gx = px + v / axis.top * pw;
    if (v > 0) line(doc, kGrid, 0.15, gx, top, gx, bottom);
    tickLabel(doc, gx - 5, bottom + 0.5, 10, 3.5, fmt::format("{}", v), Align::kCenter);
  }
  // Taken from the height given, not from kBandPitch, which is how a taller panel spreads its
  // bars. The floor of 1 avoids dividing by zero when there are no bands.
  const double pitch = (bottom - top) / static_cast<double>(std::max<std::size_t>(bands.size(), 1));
  const double barHeight = std::min(4.2, pitch * 0.72);
  for (std::size_t i = 0; i < bands.size(); ++i) {
    const double ry = top + pitch * static_cast<double>(i);
    // Set again for each band because barValue leaves a smaller font behind.
    doc.SetFont(Style::kRegular, 7);
    label(doc, x, ry, labelWidth, pitch, bands[i].Label, Align::kRight);
    const double bw = static_cast<double>(bands[i].Learners) / axis.top * pw;
    if (bw > 0) fillRect(doc, kBlue, px, ry + (pitch - barHeight) / 2, bw, barHeight);
    barValue(doc, px + bw, ry, 7, pitch, fmt::format("{}", bands[i].Learners));
  }
  line(doc, kAxis, 0.25, px, top, px, bottom);
  line(doc, kAxis, 0.25, px, bottom, px + pw, bottom);
}

// The learners who rose and fell most, with last term's average, this term's and the change.
constexpr double kMoverRow = 4.5;
constexpr double kMoverFigure = 14;

// Must count the same rows as drawMovers: the header, a title row plus one row per learner for
// each list that isn't empty, and the line on new learners. Five risers, five fallers and a new
// learner need 6.5 + 4.5 + 27 + 27 + 4.5 = 69.5.
double moversHeight(const ClassAnalysis& a) {
  double h = kCaptionHeight + kMoverRow;
  for (const auto* list : {&a.Risers, &a.Fallers}) {
    if (!list->empty()) h += kMoverRow * static_cast<double>(list->size() + 1);
  }
  if (a.NewLearners > 0) h += kMoverRow;
  return h;
}

void drawMovers(Document& doc, double x, double y, double w, const ClassAnalysis& a) {
  caption(doc, x, y, w, "Risers and fallers");
  const double nameWidth = w - 3 * kMoverFigure;
  doc.SetXY(x, y + kCaptionHeight);
  doc.SetFont(Style::kBold, 7);
  doc.SetFillColor(detail::kHeaderFill);
  doc.Cell(nameWidth, kMoverRow, "Learner", "1", Move::kRight, Align::kLeft, true);
  for (const char* header : {"Last term", "This term", "Change"}) {
    doc.Cell(kMoverFigure, kMoverRow, header, "1", Move::kRight, Align::kCenter, true);
  }
  double ry = y + kCaptionHeight + kMoverRow;
  // Captures ry by reference, so each section starts where the one before ended and the line on
  // new learners follows the last row. An empty list leaves ry alone and prints no title, as
  // moversHeight assumes.
  const auto section = [&](const char* title, const std::vector<analysis::Mover>& movers) {
    if (movers.empty()) return;
    doc.SetXY(x, ry);
    doc.SetFont(Style::kBold, 7);
    doc.SetFillColor(detail::kTotalsFill);
    doc.Cell(w, kMoverRow, title, "1", Move::kRight, Align::kLeft, true);
    ry += kMoverRow;
    for (const auto& m : movers) {
      doc.SetXY(x, ry);
      detail::fitCell(doc, Style::kRegular, 7, nameWidth, kMoverRow, m.Name, "1");
      doc.Cell(kMoverFigure, kMoverRow, fmtNum(m.PreviousAverage), "1", Move::kRight, Align::kCenter);
      doc.Cell(kMoverFigure, kMoverRow, fmtNum(m.Average), "1", Move::kRight, Align::kCenter);
      doc.Cell(kMoverFigure, kMoverRow, signedNum(m.AverageChange), "1", Move::kRight, Align::kCenter);
      ry += kMoverRow;
    }
  };
  section("Risers", a.Risers);
  section("Fallers", a.Fallers);
  if (a.NewLearners > 0) {
    doc.SetFont(Style::kRegular, 6.5);
    doc.SetTextColor(kMuted);
    label(doc, x, ry, w, kMoverRow,
          fmt::format("{} {} new this term", a.NewLearners, a.NewLearners == 1 ? "learner" : "learners"));
    doc.SetTextColor(detail::kBlack);
  }
}

// One chart of the row of class-wide figures: bands of learners, and the movers.
struct Panel {
  std::string title;  // empty: the movers
  // Points into the ClassAnalysis given to figurePanels, which must outlive the panel. Null
  // selects the movers in drawPanels; the empty title is not tested.
  const std::vector<Count>* bands = nullptr;
  double units = 1;   // its share of the row's width
  double height = 0;  // the height it needs
};

// The averages panel is added unconditionally, so the list is never empty and drawPanels can
// subtract 1 from its size. New learners alone do not bring in the movers panel; it takes at least
// one riser or faller.
std::vector<Panel> figurePanels(const ClassAnalysis& a) {
  std::vector<Panel> panels;
  panels.push_back({"Learners by overall average", &a.Averages, 1, bandChartHeight(a.Averages.size())});
  if (!a.Aggregates.empty()) {
    panels.push_back({"Learners by aggregate", &a.Aggregates, 1, bandChartHeight(a.Aggregates.size())});
  }
  if (a.AttendanceRecorded > 0) {
    panels.push_back(
        {"Learners by attendance", &a.AttendanceBands, 1, bandChartHeight(a.AttendanceBands.size())});
  }
  if (!a.Risers.empty() || !a.Fallers.empty()) panels.push_back({"", nullptr, 1.5, moversHeight(a)});
  return panels;
}

double rowHeight(const std::vector<Panel>& panels) {
  double h = 0;
  for (const auto& p : panels) h = std::max(h, p.height);
  return h;
}

// The panels side by side from y, each at most 110 wide; band charts stretch their
// bars a little to fill the row's height.
void drawPanels(Document& doc, const ClassAnalysis& a, const std::vector<Panel>& panels, double y) {
  double units = 0;
  for (const auto& p : panels) units += p.units;
  const double gaps = kGap * static_cast<double>(panels.size() - 1);
  // The limit applies to one unit, so the movers at 1.5 units may be wider. All four panels give
  // (277 - 18) / 4.5, about 57.6 per unit; averages and movers alone give 271 / 2.5 = 108.4, and
  // 162.6 for the movers.
  const double unit = std::min(110.0, (kWidth - gaps) / units);
  const double h = rowHeight(panels);
  double x = kMargin;
  for (const auto& p : panels) {
    const double w = unit * p.units;
    if (p.bands != nullptr) {
      // A chart grows to the row's height but not past a pitch of 6: in a row 69.5 high, ten bands
      // take all of it, while five stop at 41.5.
      drawBandChart(doc, x, y, w, std::min(h, bandChartHeight(p.bands->size(), kMaxBandPitch)), p.title,
                    *p.bands);
    } else {
      drawMovers(doc, x, y, w, a);
    }
    x += w + kGap;
  }
}

// This term's average in each subject beside last term's, as grouped columns.
void drawAveragesChart(Document& doc, double y, double h, const ClassAnalysis& a) {
  const double x = kMargin, w = kWidth;
  caption(doc, x, y, w, "Subject averages");
  // One subject with an average from last term is enough to give every subject a second column;
  // without any, the columns use the full group and the legend has one entry.
  const bool previous = std::any_of(a.Subjects.begin(), a.Subjects.end(),
                                    [](const SubjectFigures& s) { return s.PreviousAverage.has_value(); });
  std::vector<LegendEntry> legend{{"This term", kNavy}};
  if (previous) legend.push_back({"Last term", kLastTerm});
  // Each legend entry ends in a gap of 4. Adding 4 pushes the last gap past the edge, so the last
  // name itself ends at the right margin.
  drawLegend(doc, x + w - legendWidth(doc, legend) + 4, y, w, legend);

  // Starting from 100 keeps the axis at 0 to 100 in steps of 20 for classes with low averages, so
  // charts compare by eye. An average of 110 would raise the top to 150.
  double largest = 100;
  for (const auto& s : a.Subjects) largest = std::max({largest, s.Average, s.PreviousAverage.value_or(0)});
  const Axis axis = niceAxis(largest);
  const double px = x + 9, pw = w - 9;
  // The 4 above leaves room for the number over a full column, and the 8 below holds the subject
  // names.
  const double top = y + kCaptionHeight + 4, bottom = y + h - 8;
  // Page y grows downwards, so a value is taken off the bottom. At a height of 50 the plot is 31.5
  // high, and 50 out of 100 lies 15.75 above the base line.
  const auto yOf = [&](double v) { return bottom - v / axis.top * (bottom - top); };
  for (double v = 0; v <= axis.top + 1e-9; v += axis.step) {
    if (v > 0) line(doc, kGrid, 0.15, px, yOf(v), px + pw, yOf(v));
    tickLabel(doc, x, yOf(v) - 2, 8.5, 4, fmt::format("{}", v), Align::kRight);
  }

  const double group = pw / static_cast<double>(std::max<std::size_t>(a.Subjects.size(), 1));
  const int series = previous ? 2 : 1;
  // The columns share 72% of the group and the rest separates subjects. Ten subjects with two
  // series get 26.8 * 0.72 / 2, about 9.6 each; the cap of 12 stops a few subjects from giving
  // slabs.
  const double bar = std::min(12.0, group * 0.72 / series);
  for (std::size_t i = 0; i < a.Subjects.size(); ++i) {
    const auto& s = a.Subjects[i];
    const double gx = px + group * static_cast<double>(i);
    // Average is a plain number even when nobody has marks, so it is turned into an absent value
    // here and drawn as a dash like a missing average from last term.
    const std::optional<double> values[] = {s.Learners > 0 ? std::optional<double>(s.Average) : std::nullopt,
                                            s.PreviousAverage};
    for (int k = 0; k < series; ++k) {
      const double bx = gx + (group - bar * series) / 2 + bar * k;
      if (!values[k]) {
        barValue(doc, bx, bottom - 3.5, bar, 3, "-");
        continue;
      }
      const double by = yOf(*values[k]);
      fillRect(doc, k == 0 ? kNavy : kLastTerm, bx + 0.3, by, bar - 0.6, bottom - by);
      const std::string text = fmtNum(*values[k]);
      // The number is dropped when it is wider than the column plus 1, since it would run into its
      // neighbour's; the table still carries the figure.
      if (fits(doc, text, bar + 1)) barValue(doc, bx - 1, by - 3.2, bar + 2, 3, text);
    }
    doc.SetXY(gx, bottom + 0.5);
    detail::fitCell(doc, Style::kRegular, 7, group, 7, s.Subject, "", Align::kCenter);
  }
  // The axes go on last so that they lie over the feet of the columns.
  line(doc, kAxis, 0.25, px, top, px, bottom);
  line(doc, kAxis, 0.25, px, bottom, px + pw, bottom);
}

constexpr const char* kGradeCaption = "Grade spread by subject";

std::vector<LegendEntry> gradeLegend(const std::vector<std::string>& grades) {
  // Leaves "No grade" out of the ranking so that the weakest real grade gets the palest shade. The
  // legend keeps one entry per grade in the same order, because drawGradeChart takes fills from it
  // by the grade's index.
  const auto ranked = static_cast<std::size_t>(
      std::count_if(grades.begin(), grades.end(), [](const std::string& g) { return g != kNoGrade; }));
  std::vector<LegendEntry> legend;
  for (std::size_t i = 0; i < grades.size(); ++i)
    legend.push_back({grades[i], gradeFill(i, ranked, grades[i])});
  return legend;
}

// The grade legend goes beside the caption when it fits there, else in lines below it.
bool legendBesideCaption(Document& doc, const std::vector<LegendEntry>& legend) {
  doc.SetFont(Style::kBold, 9);
  return legendWidth(doc, legend) <= kWidth - doc.TextWidth(kGradeCaption) - 10;
}

double gradeChartHeight(Document& doc, const ClassAnalysis& a, const std::vector<std::string>& grades,
                        double pitch) {
  const auto legend = gradeLegend(grades);
  // Nine subjects at a pitch of 4 need 6.5 + 36 + 5 = 47.5, before any legend lines.
  double h = kCaptionHeight + pitch * static_cast<double>(a.Subjects.size()) + kAxisLabels;
  // Measured by drawing nowhere: a legend below the caption adds its lines.
  if (!legendBesideCaption(doc, legend)) {
    Document measure(Orientation::kLandscape, true);
    measure.AddPage();
    // The same width as in drawGradeChart makes the lines break alike, and the same 1.5 is taken
    // off there; a change to either must be made in both. Two legend lines add 2 * 4.5 - 1.5 =
    // 7.5.
    h += drawLegend(measure, kMargin, 0, kWidth, legend) - 1.5;
  }
  return h;
}

// Each subject's learners per grade as one stacked bar, best grade first.
void drawGradeChart(Document& doc, double y, double h, const ClassAnalysis& a,
                    const std::vector<std::string>& grades) {
  const double x = kMargin, w = kWidth;
  caption(doc, x, y, w, kGradeCaption);
  const auto legend = gradeLegend(grades);
  double legendHeight = 0;
  if (legendBesideCaption(doc, legend)) {
    drawLegend(doc, x + w - legendWidth(doc, legend) + 4, y, w, legend);
  } else {
    legendHeight = drawLegend(doc, x, y + 5, w, legend) - 1.5;
  }

  std::int64_t largest = 0;
  // Scaled by learners per subject, so a stacked bar stays on the axis as long as its grade counts
  // add up to no more than Learners.
  for (const auto& s : a.Subjects) largest = std::max(largest, s.Learners);
  const Axis axis = niceAxis(static_cast<double>(largest));
  constexpr double kLabels = 44;
  const double px = x + kLabels + 1, pw = w - kLabels - 5;
  const double top = y + kCaptionHeight + legendHeight, bottom = y + h - kAxisLabels;
  for (double v = 0; v <= axis.top + 1e-9; v += axis.step) {
    const double gx = px + v / axis.top * pw;
    if (v > 0) line(doc, kGrid, 0.15, gx, top, gx, bottom);
    tickLabel(doc, gx - 5, bottom + 0.5, 10, 3.5, fmt::format("{}", v), Align::kCenter);
  }
  const double pitch = (bottom - top) / static_cast<double>(std::max<std::size_t>(a.Subjects.size(), 1));
  // At the tightest planned pitch of 4 a bar is 2.88 high, still above the 2.5 that a number
  // inside it needs; at 8 it is 5.76.
  const double barHeight = std::min(7.0, pitch * 0.72);
  for (std::size_t i = 0; i < a.Subjects.size(); ++i) {
    const auto& s = a.Subjects[i];
    const double ry = top + pitch * static_cast<double>(i), by = ry + (pitch - barHeight) / 2;
    // The name's box is at most 7 high and centred on the row, in line with its bar: at a pitch of
    // 8 it starts 0.5 down.
    doc.SetXY(x, ry + (pitch - std::min(pitch, 7.0)) / 2);
    detail::fitCell(doc, Style::kRegular, 7, kLabels, std::min(pitch, 7.0), s.Subject, "", Align::kRight);
    if (s.Learners == 0) {
      barValue(doc, px, ry, 4, pitch, "-");
      continue;
    }
    double cx = px;
    for (std::size_t g = 0; g < grades.size(); ++g) {
      const std::int64_t n = gradeCount(s, grades[g]);
      // Skipped so that no outline is drawn for a segment of zero width.
      if (n == 0) continue;
      // With a top of 30, six learners take 6 / 30 * 228 = 45.6; cx then moves on by that much for
      // the next grade.
      const double sw = static_cast<double>(n) / axis.top * pw;
      const Rgb fill = legend[g].fill;
      // White seams keep neighbouring grades apart in grey print; the white "No grade" gets an outline.
      outlinedRect(doc, fill, grades[g] == kNoGrade ? kAxis : kWhite, cx, by, sw, barHeight);
      const std::string text = fmt::format("{}", n);
      // Passing the fill lets barValue choose white or navy text. A count that doesn't fit its
      // segment is left out.
      if (barHeight >= 2.5 && fits(doc, text, sw - 0.6)) barValue(doc, cx, by, sw, barHeight, text, fill);
      cx += sw;
    }
  }
  line(doc, kAxis, 0.25, px, top, px, bottom);
  line(doc, kAxis, 0.25, px, bottom, px + pw, bottom);
}

// Every letter the analysis prints comes from these texts.
void expectLetters(Document& doc, const models::SchoolInfo& school, const ClassAnalysis& a) {
  // Has to run before the first page is drawn. Any further text from the analysis that a drawing
  // function starts to print must be added here too.
  for (const std::string* text :
       {&school.Name, &a.Class, &a.Term.AcademicYear, &a.Term.Label, &a.GradingSystem}) {
    doc.Expect(*text);
  }
  if (a.PreviousTerm) doc.Expect(a.PreviousTerm->AcademicYear + a.PreviousTerm->Label);
  for (const auto& subject : a.Subjects) {
    doc.Expect(subject.Subject);
    for (const auto& grade : subject.Grades) doc.Expect(grade.Label);
  }
  for (const auto* counts : {&a.Averages, &a.Aggregates, &a.AttendanceBands}) {
    for (const auto& count : *counts) doc.Expect(count.Label);
  }
  for (const auto* movers : {&a.Risers, &a.Fallers}) {
    for (const auto& mover : *movers) doc.Expect(mover.Name);
  }
}

}  // namespace

Result<std::string> RenderClassAnalysis(const models::SchoolInfo& school, const ClassAnalysis& a) {
  Document doc(Orientation::kLandscape);
  expectLetters(doc, school, a);
  doc.SetMargins(kMargin, kMargin, kMargin);
  doc.SetAutoPageBreak(true, kBottomMargin);
  doc.AddPage();
  const std::vector<std::string> grades = gradeLabels(a);
  drawHeading(doc, school, a);
  drawSubjectTable(doc, a, grades);
  drawGradeKey(doc, grades);
  // From here every block is placed by hand, each whole on one page: the subject
  // averages under the table when they fit there, then the grade spread and the
  // class-wide figures.
  doc.SetAutoPageBreak(false, 0);
  constexpr double kMinAverages = 50, kMaxAverages = 90;
  double y = doc.GetY() + 4;
  // The chart takes what the table left, up to 90. Nine subjects without a key end the table near
  // 104, leaving 189 - 108 = 81; with fifteen only 45 remain, so the chart moves to a new page at
  // its least height.
  if (kChartsBottom - y >= kMinAverages) {
    drawAveragesChart(doc, y, std::min(kMaxAverages, kChartsBottom - y), a);
    doc.AddPage();
    y = kMargin;
  } else {
    doc.AddPage();
    drawAveragesChart(doc, kMargin, kMinAverages, a);
    y = kMargin + kMinAverages + kGap;
  }

  const std::vector<Panel> panels = figurePanels(a);
  const double below = rowHeight(panels) + kGap;
  const double fewest = gradeChartHeight(doc, a, grades, 4), roomiest = gradeChartHeight(doc, a, grades, 8);
  // Gives the grade chart what is left once the panels are set aside, within row pitches of 4 and
  // 8. With y at 10, panels 69.5 high and nine subjects, 103.5 is free but the chart stops at
  // 83.5. The bounds are in order because both include the same legend.
  const double grade = std::clamp(kChartsBottom - y - below, fewest, roomiest);
  // The clamp can return more than the space left, so the chart may still need a page of its own.
  if (y + grade > kChartsBottom) {
    doc.AddPage();
    y = kMargin;
  }
  drawGradeChart(doc, y, grade, a, grades);
  y += grade + kGap;
  // Checked again because a chart held at its least height can use up the space meant for the
  // panels, which then move together to the next page.
  if (y + rowHeight(panels) > kChartsBottom) {
    doc.AddPage();
    y = kMargin;
  }
  drawPanels(doc, a, panels, y);

  detail::drawFooter(doc);
  // The drawing functions return no errors; a failure is kept in doc and read here, before the
  // bytes are asked for.
  if (doc.error()) return Wrap("render analysis", *doc.error());
  auto bytes = doc.Bytes();
  if (!bytes) return Wrap("render analysis", bytes.error());
  return bytes;
}

}  // namespace ruro::pdf
