#include "importer/csv_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ruro::importer {
namespace {

// Every record of text, a record as its fields joined by '|' and a refused one as
// "error: <message>", so one string compares a whole reading.
std::vector<std::string> ReadAll(std::string_view text) {
  CsvReader reader(text);
  std::vector<std::string> out;
  while (auto record = reader.Read()) {
    if (!*record) {
      out.push_back("error: " + record->error().message());
      continue;
    }
    std::string joined;
    for (std::size_t i = 0; i < (*record)->size(); ++i) {
      if (i > 0) joined += '|';
      joined += (**record)[i];
    }
    out.push_back(joined);
  }
  return out;
}

using Lines = std::vector<std::string>;

TEST(CsvReaderTest, SplitsFields) {
  static const struct {
    std::string_view text;
    Lines want;
  } kCases[] = {
      {"a,b\n1,2\n", {"a|b", "1|2"}},
      {"a,b\n1,2", {"a|b", "1|2"}},  // no line end at the end
      {"a,b\r\n1,2\r\n", {"a|b", "1|2"}},
      {"a,b\n1,2\r", {"a|b", "1|2"}},        // a carriage return just before the end is dropped
      {"a,b\n1\r2,3\n", {"a|b", "1\r2|3"}},  // a lone carriage return is data
      {"a,b\n\"x,y\",z\n", {"a|b", "x,y|z"}},
      {"a\n\"say \"\"hi\"\"\"\n", {"a", "say \"hi\""}},
      {"a,b\n\"\",\"\"\n", {"a|b", "|"}},
      {"a,b\n1,\n", {"a|b", "1|"}},
      {"a,b,c\n,,\n", {"a|b|c", "||"}},
      {"a,b\n   1,  \"2\"\n", {"a|b", "1|2"}},       // leading blanks skipped, also before a quote
      {"a,b\n1  ,2\t\n", {"a|b", "1  |2\t"}},        // trailing ones kept
      {"a,b\n\t\u00A01,\u30002\n", {"a|b", "1|2"}},  // tab, no-break and ideographic space
      {"a,b\n\uFEFF1,2\n", {"a|b", "\uFEFF1|2"}},    // a byte-order mark is no space
      {"a\n#note\n", {"a", "#note"}},                // no comment lines
      {"a\n   \n", {"a", ""}},                       // blanks only: a record of one field
      {"a,b\n\n\n1,2\n\n", {"a|b", "1|2"}},          // empty lines are no records
      {"a,b\r\n\r\n1,2\r\n", {"a|b", "1|2"}},
      {"a,b\n\"multi\nline\",2\n", {"a|b", "multi\nline|2"}},
      {"a,b\n\"multi\r\nline\",2\r\n", {"a|b", "multi\nline|2"}},  // CRLF inside quotes reads as LF
      {"a,b\n\"keeps\n\nempty lines\",2\n", {"a|b", "keeps\n\nempty lines|2"}},
      {"a\n\"\xC9\x9B\xC9\x94\"\n", {"a", "\xC9\x9B\xC9\x94"}},
      {"", {}},
      {"\n\r\n\n", {}},
  };
  for (const auto& c : kCases) EXPECT_EQ(ReadAll(c.text), c.want) << testing::PrintToString(c.text);
}

TEST(CsvReaderTest, ErrorTextsMatchGo) {
  static const struct {
    std::string_view text;
    std::string want;  // the second record's reading
  } kCases[] = {
      {"a,b\n1,2,3\n", "error: record on line 2: wrong number of fields"},
      {"a,b\n1\n", "error: record on line 2: wrong number of fields"},
      {"a,b\n\n\n1\n", "error: record on line 4: wrong number of fields"},
      {"a,b\n\"x\ny\"\n", "error: record on line 2: wrong number of fields"},  // the line it began on
      {"a,b\nc\"d,e\n", "error: parse error on line 2, column 2: bare \" in non-quoted-field"},
      {"a,b\n  x\"y,z\n", "error: parse error on line 2, column 4: bare \" in non-quoted-field"},
      {"a,b\nx,y\"\n", "error: parse error on line 2, column 4: bare \" in non-quoted-field"},
      {"a,b\n\"x\"y,z\n", "error: parse error on line 2, column 3: extraneous or missing \" in quoted-field"},
      {"a,b\n\"x\" ,z\n", "error: parse error on line 2, column 3: extraneous or missing \" in quoted-field"},
      {"a,b\n\xC9\x9B,\"x\"y\n",
       "error: parse error on line 2, column 6: extraneous or missing \" in quoted-field"},
      {"a,b\nx,\"one\ntwo\nth\"x\n",
       "error: record on line 2; parse error on line 4, column 3: extraneous or missing \" in quoted-field"},
      {"a,b\n\"one\ntwo\",x\"y\n",
       "error: record on line 2; parse error on line 3, column 7: bare \" in non-quoted-field"},
      // The text ends inside quotes: the position just past the last byte read.
      {"a,b\nx,\"abc\n", "error: parse error on line 2, column 8: extraneous or missing \" in quoted-field"},
      {"a,b\nx,\"abc", "error: parse error on line 2, column 7: extraneous or missing \" in quoted-field"},
      {"a,b\nx,\"abc\r\n",
       "error: parse error on line 2, column 8: extraneous or missing \" in quoted-field"},
      {"a,b\nx,\"abc\ndef\n",
       "error: record on line 2; parse error on line 3, column 5: extraneous or missing \" in quoted-field"},
      {"a,b\nx,\"abc\n\r",
       "error: parse error on line 2, column 8: extraneous or missing \" in quoted-field"},
  };
  for (const auto& c : kCases) {
    const Lines got = ReadAll(c.text);
    ASSERT_GE(got.size(), 2u) << testing::PrintToString(c.text);
    EXPECT_EQ(got[1], c.want) << testing::PrintToString(c.text);
  }
}

// After a bad record the reader goes on with the line after the one where the fault
// was found; the rest of that line is dropped, even an opening quote on it.
TEST(CsvReaderTest, ResumesAfterBadRecord) {
  static const struct {
    std::string_view text;
    Lines want;
  } kCases[] = {
      {"a,b\nx\"y,\"open\n1,2\n",
       {"a|b", "error: parse error on line 2, column 2: bare \" in non-quoted-field", "1|2"}},
      {"a,b\n\"x\"y,\"open\n1,2\n",
       {"a|b", "error: parse error on line 2, column 3: extraneous or missing \" in quoted-field", "1|2"}},
      {"a,b\n1,\"x\ny\"z,\n3,4\n",
       {"a|b",
        "error: record on line 2; parse error on line 3, column 2: extraneous or missing \" in quoted-field",
        "3|4"}},
      {"a,b\n1,2,3\n4,5\n", {"a|b", "error: record on line 2: wrong number of fields", "4|5"}},
      // An unclosed quote takes the rest of the text with it.
      {"a,b\n1,\"open\n3,4\n5,6\n",
       {"a|b",
        "error: record on line 2; parse error on line 4, column 5: extraneous or missing \" in "
        "quoted-field"}},
  };
  for (const auto& c : kCases) EXPECT_EQ(ReadAll(c.text), c.want) << testing::PrintToString(c.text);
}

// The first record fixes the field count, whatever it is.
TEST(CsvReaderTest, FirstRecordFixesFieldCount) {
  EXPECT_EQ(ReadAll("a\n1\n1,2\n"), (Lines{"a", "1", "error: record on line 3: wrong number of fields"}));
  EXPECT_EQ(ReadAll("a,b,c,d,e\n1,2,3,4,5\n"), (Lines{"a|b|c|d|e", "1|2|3|4|5"}));
}

}  // namespace
}  // namespace ruro::importer
