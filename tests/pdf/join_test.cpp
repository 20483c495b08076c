// Joining documents drawn in parts: pages in order with their sizes, text, fonts and
// pictures, the first part's document information, a cross-reference table that
// points at every object, and a clear error for a part that is not one of ours.
#include "pdf/join.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/document.hpp"
#include "pdf_readback.hpp"
#include "test_pictures.hpp"

namespace ruro::pdf {
namespace {

using readback::ReadBack;

// One page of a part: its orientation and the words written on it.
struct PageSpec {
  Orientation orientation;
  std::string text;
};

// A part as the class export draws it: each page with its text, the picture at the top
// of its first page, and letters Helvetica lacks (in the embedded font) where asked.
std::string Part(const std::vector<PageSpec>& pages, const std::string& picture) {
  Document doc(pages.front().orientation);
  for (const auto& page : pages) doc.Expect(page.text);
  for (const auto& page : pages) {
    doc.AddPage();
    if (page.orientation != pages.front().orientation) ADD_FAILURE() << "a part has one orientation";
    if (&page == &pages.front()) doc.Image(picture, 10, 10, 20, 20);
    doc.SetFont(Style::kRegular, 12);
    doc.SetXY(10, 40);
    doc.Cell(0, 10, page.text);
  }
  auto bytes = doc.Bytes();
  EXPECT_TRUE(bytes) << bytes.error().message();
  return bytes ? *bytes : std::string();
}

// Every object the cross-reference table lists starts where the table says, numbered as it says.
void ExpectTableFindsEveryObject(const std::string& pdf) {
  const std::size_t at = pdf.rfind("startxref");
  ASSERT_NE(at, std::string::npos);
  const std::size_t xref = std::stoul(pdf.substr(at + 9, 20));
  ASSERT_EQ(pdf.substr(xref, 4), "xref");
  std::istringstream table(pdf.substr(xref + 4));
  std::size_t first = 0, count = 0;
  table >> first >> count;
  ASSERT_EQ(first, 0u);
  ASSERT_GT(count, 1u);
  for (std::size_t n = 0; n < count; ++n) {
    std::size_t offset = 0;
    int generation = 0;
    std::string kind;
    ASSERT_TRUE(table >> offset >> generation >> kind) << "entry " << n;
    if (kind != "n") continue;
    EXPECT_EQ(pdf.substr(offset, std::to_string(n).size() + 6), std::to_string(n) + " 0 obj")
        << "object " << n;
  }
}

class JoinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testpics::WritePng(picture_, testpics::PngKind::kRgba, 40, 20, {200, 30, 30}, {0, 0, 0, 0});
  }
  readback::TempDir dir_;
  std::string picture_ = dir_.File("crest.png");
};

TEST_F(JoinTest, PagesFollowEachOtherInPartOrder) {
  const struct {
    const char* name;
    std::vector<std::vector<PageSpec>> parts;
  } kCases[] = {
      {"one part", {{{Orientation::kPortrait, "alone one"}, {Orientation::kPortrait, "alone two"}}}},
      {"three parts, one in landscape and one in letters Helvetica lacks",
       {{{Orientation::kPortrait, "alpha one"}, {Orientation::kPortrait, "alpha two"}},
        {{Orientation::kLandscape, "beta one"}},
        {{Orientation::kPortrait, "gamma Ɛkua"},
         {Orientation::kPortrait, "gamma Ɔdoom"},
         {Orientation::kPortrait, "gamma three"}}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> parts;
    std::vector<PageSpec> pages;
    std::vector<int> picture_pages;
    for (const auto& part : c.parts) {
      parts.push_back(Part(part, picture_));
      picture_pages.push_back(static_cast<int>(pages.size()) + 1);
      pages.insert(pages.end(), part.begin(), part.end());
    }
    auto joined = JoinPdfs(parts);
    ASSERT_TRUE(joined) << joined.error().message();
    ExpectTableFindsEveryObject(*joined);

    ReadBack pdf(*joined);
    ASSERT_EQ(pdf.Pages(), static_cast<int>(pages.size()));
    const std::string info = readback::Run("pdfinfo -f 1 -l 99 " + pdf.file());
    for (std::size_t p = 0; p < pages.size(); ++p) {
      const int page = static_cast<int>(p) + 1;
      EXPECT_NE(pdf.Text(page, page).find(pages[p].text), std::string::npos) << "page " << page << ":\n"
                                                                             << pdf.Text(page, page);
      const bool landscape = pages[p].orientation == Orientation::kLandscape;
      const std::regex size(fmt::format(R"(Page\s+{} size:\s+{} x {} pts)", page,
                                        landscape ? "841.89" : "595.276", landscape ? "595.276" : "841.89"));
      EXPECT_TRUE(std::regex_search(info, size)) << "page " << page << "\n" << info;
    }
    // The first part's document information.
    EXPECT_TRUE(std::regex_search(info, std::regex(R"(Creator:\s+radaruv Ruro)"))) << info;
    // Each part's picture, with its transparency, stays on its part's first page.
    std::vector<int> image_pages, mask_pages;
    for (const auto& row : pdf.Images()) (row.type == "smask" ? mask_pages : image_pages).push_back(row.page);
    EXPECT_EQ(image_pages, picture_pages) << readback::Run("pdfimages -list " + pdf.file());
    EXPECT_EQ(mask_pages, picture_pages);
  }
}

TEST_F(JoinTest, APartThatIsNotOneOfOursFailsTheJoin) {
  const std::string good = Part({{Orientation::kPortrait, "good"}}, picture_);
  // The catalog's key to its pages renamed, every offset kept.
  std::string no_pages = good;
  const std::size_t catalog = no_pages.find("/Type /Catalog");
  ASSERT_NE(catalog, std::string::npos);
  const std::size_t object = no_pages.rfind(" 0 obj", catalog);
  const std::size_t key = no_pages.find("/Pages", object);
  ASSERT_NE(key, std::string::npos);
  no_pages.replace(key, 6, "/Pagez");
  // The table said to start elsewhere: inside the file, or past its end.
  const std::size_t startxref = good.rfind("startxref\n");
  ASSERT_NE(startxref, std::string::npos);
  std::string moved_table = good, table_past_end = good;
  moved_table[startxref + 10] = '0';  // 1500 → 0500
  table_past_end.insert(startxref + 10, "9999");
  // A table claiming more entries than any file holds.
  std::string endless_table = good;
  const std::size_t xref = endless_table.rfind("xref\n0 ", startxref - 1);
  ASSERT_NE(xref, std::string::npos);
  endless_table.insert(xref + 7, "99999999999999999999");

  const std::string kNotOurs = "join report cards: a part is not a PDF of ours";
  const struct {
    const char* name;
    std::vector<std::string> parts;
    std::string error;
  } kCases[] = {
      {"no parts", {}, "join report cards: no parts"},
      {"an empty part", {good, ""}, kNotOurs},
      {"not a PDF", {"PK\x03\x04 a zip, say"}, kNotOurs},
      {"cut short", {good, good.substr(0, good.size() / 2)}, kNotOurs},
      {"a table that is not where it says", {moved_table, good}, kNotOurs},
      {"a table past the end", {table_past_end}, kNotOurs},
      {"a table of too many entries", {good, endless_table}, kNotOurs},
      {"a catalog without pages", {good, no_pages}, "join report cards: a part has no pages"},
  };
  for (const auto& c : kCases) {
    auto joined = JoinPdfs(c.parts);
    ASSERT_FALSE(joined) << c.name;
    EXPECT_EQ(joined.error().message(), c.error) << c.name;
  }
}

}  // namespace
}  // namespace ruro::pdf
