// Names in letters Helvetica lacks (Akan, Ewe, Dagbani) print as written through
// the embedded Liberation Sans subset, without moving anything on the page; a
// document without such letters keeps the standard fonts and embeds none.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "layout_fixture.hpp"
#include "models/models.hpp"
#include "pdf/orderofmerit.hpp"
#include "pdf/reportcard.hpp"

namespace ruro::pdf {
namespace {

using testing::Card;
using testing::Text;
using testing::Words;

struct FontRow {
  std::string name, type;
  bool embedded, subset;
};

// The fonts pdffonts lists.
std::vector<FontRow> Fonts(const std::string& pdf) {
  std::istringstream lines(testing::Run("pdffonts '" + testing::WriteTemp(pdf) + "'"));
  std::vector<FontRow> rows;
  std::string line;
  for (int n = 0; std::getline(lines, line); ++n) {
    // substr throws when its start lies beyond the end of the string, and the last column starts
    // at 76. A line of exactly 76 characters is still accepted and gives an empty last field. With
    // one space between columns the starts are 0, 37, 55, 72 and 76.
    if (n < 2 || line.size() < 76) continue;  // header and rule
    // Fixed columns: name 36, type 17, encoding 16, then emb and sub.
    const auto field = [&](std::size_t from, std::size_t size) {
      std::string f = line.substr(from, size);
      // For a field of nothing but spaces the search returns npos, and npos + 1 wraps to 0, so the
      // whole field is erased.
      f.erase(f.find_last_not_of(' ') + 1);
      return f;
    };
    rows.push_back({field(0, 36), field(37, 17), field(72, 3) == "yes", field(76, 3) == "yes"});
  }
  return rows;
}

// The total falls by 10 with each place, 290 for first and 280 for second, so scores and positions
// tell the same order.
models::StudentSummary Ranked(const std::string& name, std::int64_t position) {
  models::StudentSummary s;
  s.Student.ID = "S" + std::to_string(position);
  s.Student.Name = name;
  s.Position = position;
  s.TotalScore = 300 - 10.0 * static_cast<double>(position);
  return s;
}

// A card for this learner, with the class teacher's remark naming her too when asked.
std::string CardFor(const std::string& name, bool remark = true) {
  auto in = Card();
  in.Summary.Student.Name = name;
  if (remark) in.Summary.Meta.ClassTeacherRemark = name + " works hard and helps her classmates.";
  auto pdf = RenderReportCard(in);
  // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
  // that returns a string. A failed render is recorded here and handed on as an empty document.
  EXPECT_TRUE(pdf) << pdf.error().message();
  return pdf ? *pdf : "";
}

std::string OrderOfMeritFor(const std::vector<std::string>& names) {
  models::SchoolInfo school;
  school.Name = "Nana Agyeman Memorial School";
  models::Term term;
  term.AcademicYear = "2025/2026";
  term.Label = "Term 1";
  std::vector<models::StudentSummary> summaries;
  // The order of the names is the ranking: the first name gets position 1 and the highest total.
  for (std::size_t i = 0; i < names.size(); ++i) summaries.push_back(Ranked(names[i], std::int64_t(i) + 1));
  auto pdf = RenderOrderOfMerit(school, term, "JHS 2", {"Mathematics", "English Language"}, summaries);
  EXPECT_TRUE(pdf) << pdf.error().message();
  return pdf ? *pdf : "";
}

// Paired by index with the plain names below. TheLayoutDoesNotMove compares the two documents
// place by place, so both lists need the same length and order.
const std::vector<std::string> kGhanaianNames{"Ɛkua Ɔdoom", "Ŋɔɣa Dzifa", "Ama Ɛsi Ŋmɛ"};
const std::vector<std::string> kPlainNames{"Ekua Odoom", "Nnoga Dzifa", "Ama Esi Nme"};

TEST(LettersTest, NamesPrintAsWrittenInAnEmbeddedSubset) {
  const struct {
    const char* document;
    std::string pdf;
    // The card's second entry runs on into the remark, so the name is looked for in running text
    // as well as by itself.
    std::vector<std::string> written;
  } kCases[] = {
      {"card", CardFor("Ɛkua Ɔdoom Ŋɔɣa"), {"Ɛkua Ɔdoom Ŋɔɣa", "Ɛkua Ɔdoom Ŋɔɣa works hard"}},
      {"order of merit", OrderOfMeritFor(kGhanaianNames), kGhanaianNames},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.document);
    const std::string text = Text(c.pdf);
    for (const auto& name : c.written)
      EXPECT_NE(text.find(name), std::string::npos) << name << " in\n" << text;
    EXPECT_EQ(text.find("Ekua"), std::string::npos) << "no transliterated copy";

    // The loop passes over fonts of other names, so without this flag a document that lists no
    // Liberation Sans would pass. The name is searched for inside the font's name because a
    // subset's name carries a tag in front.
    bool liberation = false;
    for (const auto& font : Fonts(c.pdf)) {
      if (font.name.find("LiberationSans") == std::string::npos) continue;
      liberation = true;
      EXPECT_TRUE(font.embedded) << font.name;
      EXPECT_TRUE(font.subset) << font.name;
      EXPECT_EQ(font.type, "CID TrueType") << font.name;
    }
    EXPECT_TRUE(liberation) << "the names' font is listed";
  }
}

TEST(LettersTest, DocumentsInWinAnsiEmbedNoFont) {
  // The ë in the card's name is outside ASCII but within WinAnsi, so this also shows that an
  // accent alone does not bring in the embedded font.
  const struct {
    const char* document;
    std::string pdf;
  } kCases[] = {
      {"card", CardFor("Ekua Odoom Adwoa-Zoë Frimpong")},
      {"order of merit", OrderOfMeritFor(kPlainNames)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.document);
    const auto fonts = Fonts(c.pdf);
    // Without this, a font list that came back empty would pass the loop below unchecked.
    EXPECT_FALSE(fonts.empty());
    for (const auto& font : fonts) {
      // rfind from position 0 tests for a prefix, so the bold and oblique faces of Helvetica pass
      // too.
      EXPECT_EQ(font.name.rfind("Helvetica", 0), 0u) << font.name;
      EXPECT_FALSE(font.embedded) << font.name;
    }
  }
}

// Every word outside the name's cell stays exactly where it was with the
// transliterated name: the measuring pass and every fitted cell come out alike.
TEST(LettersTest, TheLayoutDoesNotMove) {
  const struct {
    const char* document;
    std::string with, without;
    // Holds both spellings of each name, since the same filter runs over both documents. Words the
    // spellings share, such as Dzifa, are listed as well because they share a cell with letters
    // that change.
    std::vector<std::string> name_words;
  } kCases[] = {
      {"card",
       CardFor("Ɛkua Ɔdoom", false),
       CardFor("Ekua Odoom", false),
       {"Ɛkua", "Ɔdoom", "Ekua", "Odoom"}},
      {"order of merit",
       OrderOfMeritFor(kGhanaianNames),
       OrderOfMeritFor(kPlainNames),
       {"Ɛkua", "Ɔdoom", "Ŋɔɣa", "Dzifa", "Ama", "Ɛsi", "Ŋmɛ", "Ekua", "Odoom", "Nnoga", "Esi", "Nme"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.document);
    const auto keep = [&](const std::vector<testing::Word>& words) {
      std::vector<testing::Word> kept;
      for (const auto& w : words) {
        if (std::find(c.name_words.begin(), c.name_words.end(), w.text) == c.name_words.end())
          kept.push_back(w);
      }
      return kept;
    };
    const auto with = keep(Words(c.with, 1)), without = keep(Words(c.without, 1));
    // The loop below reads both lists with one index, so unequal lengths must stop the test here.
    ASSERT_EQ(with.size(), without.size());
    // Two pages that yield no words would also be equal; more than 20 kept words show there is a
    // layout to compare.
    ASSERT_GT(with.size(), 20u);
    for (std::size_t i = 0; i < with.size(); ++i) {
      EXPECT_EQ(with[i].text, without[i].text);
      // Both horizontal edges are compared, in points, so a word set at the same start but in
      // another size or width is noticed too.
      EXPECT_NEAR(with[i].xMin, without[i].xMin, 0.01) << with[i].text;
      EXPECT_NEAR(with[i].xMax, without[i].xMax, 0.01) << with[i].text;
      EXPECT_NEAR(with[i].yMin, without[i].yMin, 0.01) << with[i].text;
    }
  }
}

}  // namespace
}  // namespace ruro::pdf
