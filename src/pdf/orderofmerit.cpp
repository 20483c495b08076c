#include "pdf/orderofmerit.hpp"

#include <fmt/core.h>

#include <algorithm>

#include "pdf/document.hpp"
#include "pdf/layout_common.hpp"
#include "pdf/reportcard.hpp"

namespace ruro::pdf {
namespace {

constexpr double kMargin = 10;
constexpr double kSerialWidth = 10;
constexpr double kNameWidth = 55;
constexpr double kTotalWidth = 18;
constexpr double kPositionWidth = 18;
constexpr double kSubjectsWidth = 176;  // what the fixed columns leave of the 277 mm
constexpr double kMinSubjectWidth = 12;
constexpr double kKeyGap = 2;         // between the table and its key line
constexpr double kKeyLineHeight = 5;  // of each line of the key
constexpr double kFooterOffset = 18;  // the footer's top from the page's bottom edge

bool sortByPosition(const models::StudentSummary& a, const models::StudentSummary& b) {
  return a.Position < b.Position;
}

// The learner's total in subject, or "-" without a line for it.
std::string subjectTotal(const models::StudentSummary& s, const std::string& subject) {
  const auto line = std::find_if(s.Subjects.begin(), s.Subjects.end(),
                                 [&](const models::SubjectResult& r) { return r.Subject == subject; });
  return line == s.Subjects.end() ? "-" : fmtNum(line->Total);
}

void drawOrderOfMeritHeader(Document& doc, const models::SchoolInfo& school, const models::Term& term,
                            const std::string& class_name) {
  doc.SetFont(Style::kBold, 16);
  doc.Cell(0, 8, school.Name.empty() ? "Your School Name" : school.Name, "", Move::kNextLine, Align::kCenter);
  doc.SetFont(Style::kBold, 12);
  doc.Cell(0, 7, "ORDER OF MERIT", "", Move::kNextLine, Align::kCenter);
  doc.SetFont(Style::kRegular, 10);
  doc.Cell(0, 6, fmt::format("{} - {} {}", class_name, term.AcademicYear, term.Label), "", Move::kNextLine,
           Align::kCenter);
  doc.Ln(3);
}

// Rows flow onto further pages through the automatic page break, without a new header row.
void drawOrderOfMeritTable(Document& doc, const std::vector<std::string>& subjects,
                           const std::vector<models::StudentSummary>& summaries) {
  std::vector<models::StudentSummary> sorted = summaries;
  std::stable_sort(sorted.begin(), sorted.end(), sortByPosition);
  const double subjectWidth =
      subjects.empty() ? 0
                       : std::max(kMinSubjectWidth, kSubjectsWidth / static_cast<double>(subjects.size()));

  doc.SetFont(Style::kBold, 8);
  doc.SetFillColor(detail::kHeaderFill);
  doc.Cell(kSerialWidth, 8, "S/No", "1", Move::kRight, Align::kCenter, true);
  doc.Cell(kNameWidth, 8, "Name", "1", Move::kRight, Align::kLeft, true);
  for (const auto& subject : subjects) {
    detail::fitCell(doc, Style::kBold, 8, subjectWidth, 8, detail::columnHeader(subject), "1", Align::kCenter,
                    true);
  }
  doc.Cell(kTotalWidth, 8, "TOTAL", "1", Move::kRight, Align::kCenter, true);
  doc.Cell(kPositionWidth, 8, "POSITION", "1", Move::kRight, Align::kCenter, true);
  doc.Ln(8);

  doc.SetFont(Style::kRegular, 8);
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    const auto& s = sorted[i];
    doc.Cell(kSerialWidth, 7, fmt::format("{}", i + 1), "1", Move::kRight, Align::kCenter);
    detail::fitCell(doc, Style::kRegular, 8, kNameWidth, 7, s.Student.Name, "1");
    for (const auto& subject : subjects) {
      doc.Cell(subjectWidth, 7, subjectTotal(s, subject), "1", Move::kRight, Align::kCenter);
    }
    doc.Cell(kTotalWidth, 7, fmtNum(s.TotalScore), "1", Move::kRight, Align::kCenter);
    doc.Cell(kPositionWidth, 7, ordinal(s.Position), "1", Move::kRight, Align::kCenter);
    doc.Ln(7);
  }
}

// "Integrate... Integrated Science · Creative ... Creative Arts & Design": every cut
// column header with its subject's full name; empty when no header is cut.
std::vector<std::string> keyEntries(const std::vector<std::string>& subjects) {
  std::vector<std::string> entries;
  for (const auto& subject : subjects) {
    const std::string header = detail::columnHeader(subject);
    if (header != subject) entries.push_back(fmt::format("{} {}", header, subject));
  }
  return entries;
}

// The key below the table, in the table's font, its entries never split across lines,
// moved whole to a new page only when it would run into the footer.
void drawKeyLine(Document& doc, const std::vector<std::string>& subjects) {
  const auto entries = keyEntries(subjects);
  if (entries.empty()) return;
  doc.SetFont(Style::kRegular, 8);
  const std::string key = detail::joinEntries(doc, entries, " \u00b7 ", doc.PageWidth() - 2 * kMargin);
  Document probe(Orientation::kLandscape, /*measure_only=*/true);
  probe.SetMargins(kMargin, kMargin, kMargin);
  probe.SetAutoPageBreak(false, 0);
  probe.AddPage();
  probe.SetFont(Style::kRegular, 8);
  probe.MultiCell(0, kKeyLineHeight, key);
  const double height = kKeyGap + probe.GetY() - kMargin;
  if (doc.GetY() + height > doc.PageHeight() - kFooterOffset) {
    doc.AddPage();
  } else {
    doc.Ln(kKeyGap);
  }
  doc.SetFont(Style::kRegular, 8);
  doc.MultiCell(0, kKeyLineHeight, key);
}

}  // namespace

std::string ordinal(std::int64_t n) {
  const char* suffix = "th";
  const auto last2 = n % 100;
  if (last2 != 11 && last2 != 12 && last2 != 13) {
    switch (n % 10) {
      case 1:
        suffix = "st";
        break;
      case 2:
        suffix = "nd";
        break;
      case 3:
        suffix = "rd";
        break;
      default:
        break;
    }
  }
  return fmt::format("{}{}", n, suffix);
}

Result<std::string> RenderOrderOfMerit(const models::SchoolInfo& school, const models::Term& term,
                                       const std::string& class_name,
                                       const std::vector<std::string>& subjects,
                                       const std::vector<models::StudentSummary>& summaries) {
  Document doc(Orientation::kLandscape);
  // Every letter the table prints comes from these texts.
  for (const std::string* text : {&school.Name, &class_name, &term.AcademicYear, &term.Label})
    doc.Expect(*text);
  for (const auto& text : subjects) doc.Expect(text);
  for (const auto& s : summaries) doc.Expect(s.Student.Name);
  doc.SetMargins(kMargin, kMargin, kMargin);
  // Rows stop above the footer's line, which the last page carries.
  doc.SetAutoPageBreak(true, kFooterOffset);
  doc.AddPage();
  drawOrderOfMeritHeader(doc, school, term, class_name);
  drawOrderOfMeritTable(doc, subjects, summaries);
  drawKeyLine(doc, subjects);
  detail::drawFooter(doc);
  if (doc.error()) return Wrap("render order of merit", *doc.error());
  auto bytes = doc.Bytes();
  if (!bytes) return Wrap("render order of merit", bytes.error());
  return bytes;
}

}  // namespace ruro::pdf
