// The archive module through its two ends: what the writer writes the reader
// reads back byte for byte, and the reader refuses what leaves its folder, what
// is over the caller's limit and what is damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "archive/zip_reader.hpp"
#include "archive/zip_writer.hpp"
#include "platform/paths.hpp"
#include "support/test_platform.hpp"

namespace ruro::archive {
namespace {

namespace fs = std::filesystem;

struct Entry {
  std::string name;
  std::string bytes;
};

// Bytes that compress a little, different for each seed.
std::string SomeBytes(std::size_t size, unsigned seed) {
  // The same seed gives the same bytes on each run, since unsigned arithmetic wraps in a defined
  // way. Letters run from 'a' to 'p'. For seed 1 the first x is 1103527590; shifted right by 16 it
  // is 16838, whose remainder by 16 is 6, giving 'g'.
  std::string bytes(size, '\0');
  unsigned x = seed;
  for (auto& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = static_cast<char>('a' + (x >> 16) % 16);
  }
  return bytes;
}

// Gives each test a temporary folder of its own and helpers to build zips and look at files there.
// Names are written as UTF-8 in the tests and converted by Path, so accented names reach the file
// system in its own form.
class ZipTest : public ::testing::Test {
 protected:
  fs::path Path(const std::string& name) const { return tmp_.path() / platform::FromUtf8(name); }
  std::string Utf8(const std::string& name) const { return platform::ToUtf8(Path(name)); }

  // A zip of entries at name, written by the module's writer; its path.
  std::string Zip(const std::string& name, const std::vector<Entry>& entries) {
    auto zip = ZipWriter::Create(Utf8(name));
    // ASSERT macros return nothing and cannot be used in a function with a result, so the failure
    // is recorded by hand and the path is returned anyway.
    if (!zip) {
      ADD_FAILURE() << zip.error().message();
      return Utf8(name);
    }
    for (const auto& e : entries) {
      EXPECT_TRUE(zip->BeginEntry(e.name));
      EXPECT_TRUE(zip->Write(e.bytes));
      EXPECT_TRUE(zip->EndEntry());
    }
    // The zip appears under its name only here; the callers open it right after.
    EXPECT_TRUE(zip->Commit());
    return Utf8(name);
  }

  static std::string ReadBytes(const fs::path& path) {
    std::stringstream s;
    // Binary mode keeps line ends untouched on Windows. A file that cannot be opened gives an
    // empty string, the same as an empty file, so check existence separately where that matters.
    s << std::ifstream(path, std::ios::binary).rdbuf();
    return s.str();
  }
  static void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  // Every file under folder, as '/'-joined names relative to it, in order.
  static std::vector<std::string> FilesUnder(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
      // Folders are passed over, so one left empty would not show in the list.
      if (e.is_regular_file())
        names.push_back(platform::ToUtf8(e.path().lexically_relative(folder).generic_u8string()));
    }
    // Directory iteration has no promised order, so the names are sorted before they are compared.
    std::ranges::sort(names);
    return names;
  }

  test_platform::TempDir tmp_{"archive-"};
};

// 16 shifted left by 20 is 16777216 bytes, far above the largest entry here, so the limit plays no
// part in the tests that use it.
constexpr Limits kRoomy{.max_bytes = 16u << 20};
// Takes every name, leaving any refusal to the reader's own checks.
const ZipReader::Accept kAll = [](std::string_view) { return true; };

TEST_F(ZipTest, WhatIsWrittenReadsBackWithItsAccentedNames) {
  const std::string picture = SomeBytes(300000, 1);  // more than one piece of the file's reading
  WriteBytes(Path("picture on disk"), picture);
  auto zip = ZipWriter::Create(Utf8("round.zip"));
  ASSERT_TRUE(zip) << zip.error().message();
  ASSERT_TRUE(zip->BeginEntry("S3_Ɛfua_Ɔwusu.pdf"));
  // Two writes between BeginEntry and EndEntry must join into one entry.
  ASSERT_TRUE(zip->Write("%PDF-"));
  ASSERT_TRUE(zip->Write(" in two pieces"));
  ASSERT_TRUE(zip->EndEntry());
  ASSERT_TRUE(zip->AddFile("assets/café.png", Utf8("picture on disk")));
  ASSERT_TRUE(zip->BeginEntry("empty.txt"));
  ASSERT_TRUE(zip->EndEntry());
  EXPECT_FALSE(fs::exists(Path("round.zip"))) << "nothing at the target before Commit";
  ASSERT_TRUE(zip->Commit());

  const std::string bytes = ReadBytes(Path("round.zip"));
  auto from_file = ZipReader::Open(Utf8("round.zip"), kRoomy);
  auto from_memory = ZipReader::OpenBytes(bytes, kRoomy);
  // Both ways of opening must give the same answers. The fallback text tells a failed read from an
  // entry that is really empty, which matters for empty.txt.
  for (auto* reader : {&from_file, &from_memory}) {
    ASSERT_TRUE(*reader);
    EXPECT_EQ((*reader)->Read("S3_Ɛfua_Ɔwusu.pdf").value_or("<failed>"), "%PDF- in two pieces");
    EXPECT_EQ((*reader)->Read("assets/café.png").value_or("<failed>"), picture);
    EXPECT_EQ((*reader)->Read("empty.txt").value_or("<failed>"), "");
    EXPECT_FALSE((*reader)->Has("cafe.png"));
  }

  // The target folder is made first, but its "assets" folder is not, so unpacking has to create
  // it.
  fs::create_directory(Path("into"));
  auto unpacked = ZipReader::Open(Utf8("round.zip"), kRoomy)->UnpackInto(Utf8("into"), kAll);
  ASSERT_TRUE(unpacked);
  // The result lists names in the archive's order, while FilesUnder sorts. The two agree here
  // because 'S' sorts before 'a' and 'a' before 'e'.
  EXPECT_EQ(*unpacked, (std::vector<std::string>{"S3_Ɛfua_Ɔwusu.pdf", "assets/café.png", "empty.txt"}));
  EXPECT_EQ(FilesUnder(Path("into")),
            (std::vector<std::string>{"S3_Ɛfua_Ɔwusu.pdf", "assets/café.png", "empty.txt"}));
  EXPECT_EQ(ReadBytes(Path("into/assets/café.png")), picture);
}

TEST_F(ZipTest, AnArchiveNotCommittedLeavesTheTargetAsItWas) {
  WriteBytes(Path("kept.zip"), "what was there");
  {
    // The writer goes out of scope with an entry still open and no Commit, which must discard
    // everything written so far.
    auto zip = ZipWriter::Create(Utf8("kept.zip"));
    ASSERT_TRUE(zip);
    ASSERT_TRUE(zip->BeginEntry("a.txt"));
    ASSERT_TRUE(zip->Write("half"));
  }
  EXPECT_EQ(ReadBytes(Path("kept.zip")), "what was there");
  EXPECT_EQ(FilesUnder(tmp_.path()), std::vector<std::string>{"kept.zip"}) << "no temporary file left";

  auto missing = ZipWriter::Create(Utf8("missing/new.zip"));
  ASSERT_FALSE(missing);
  // rfind with position 0 finds only a match at the very start, so this checks the message's
  // prefix.
  EXPECT_EQ(missing.error().message().rfind("create ", 0), 0u) << missing.error().message();
  auto unreadable = ZipWriter::Create(Utf8("new.zip"));
  ASSERT_TRUE(unreadable);
  // Creating the archive works; the failure comes from the source file, and the message says
  // "read" instead of "create".
  auto added = unreadable->AddFile("a.txt", Utf8("no such file"));
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error().message().rfind("read \"", 0), 0u) << added.error().message();
}

TEST_F(ZipTest, ANameLeavingTheFolderOrNotTakenIsRefusedAndNothingLandsOutside) {
  const struct {
    std::string name;
    ZipReader::Accept accept;
  } kCases[] = {
      {"../evil.txt", kAll},   {"inner/../../evil.txt", kAll},
      {"/tmp/evil.txt", kAll}, {"C:/evil.txt", kAll},
      {"..\\evil.txt", kAll},  {"refused.txt", [](std::string_view name) { return name != "refused.txt"; }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, because first.txt left by the case before would stop the unpacking as
    // a name already taken.
    fs::remove_all(Path("into"));
    fs::create_directories(Path("into"));
    // The good entry comes first, so it is already unpacked when the bad name is met, and it stays
    // in the folder afterwards.
    const std::string zip = Zip("names.zip", {{"first.txt", "fine"}, {c.name, "evil"}});
    auto unpacked = ZipReader::Open(zip, kRoomy)->UnpackInto(Utf8("into"), c.accept);
    ASSERT_FALSE(unpacked);
    EXPECT_EQ(unpacked.error().problem, Problem::kNameRefused);
    EXPECT_EQ(unpacked.error().entry, c.name);
    // From "into", one step up lands in the test's own folder, where "../evil.txt" would have been
    // written.
    EXPECT_FALSE(fs::exists(Path("evil.txt")));
    EXPECT_EQ(FilesUnder(tmp_.path()), (std::vector<std::string>{"into/first.txt", "names.zip"}));
  }

  // A name already in the folder is not written over.
  const std::string twice = Zip("twice.zip", {{"first.txt", "new"}});
  // Relies on the first.txt that the last case of the loop left in "into", holding "fine".
  auto unpacked = ZipReader::Open(twice, kRoomy)->UnpackInto(Utf8("into"), kAll);
  ASSERT_FALSE(unpacked);
  EXPECT_EQ(unpacked.error().problem, Problem::kNameTaken);
  EXPECT_EQ(ReadBytes(Path("into/first.txt")), "fine");
}

TEST_F(ZipTest, WhatWouldUnpackBeyondTheCallersLimitIsRefused) {
  // The sizes add up to 600 + 400 = 1000 bytes unpacked.
  const std::string zip = Zip("big.zip", {{"a.txt", SomeBytes(600, 2)}, {"b.txt", SomeBytes(400, 3)}});
  // Exactly the limit passes; the entries count together.
  auto reader = ZipReader::Open(zip, {.max_bytes = 1000});
  ASSERT_TRUE(reader);
  EXPECT_TRUE(reader->Read("a.txt"));
  EXPECT_TRUE(reader->Read("b.txt"));
  // After a.txt, 999 - 600 = 399 bytes are left, one fewer than b.txt needs, so the second read is
  // the one refused.
  reader = ZipReader::Open(zip, {.max_bytes = 999});
  ASSERT_TRUE(reader->Read("a.txt"));
  auto over = reader->Read("b.txt");
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().problem, Problem::kTooLarge);
  EXPECT_EQ(over.error().entry, "b.txt");

  // Unpacking stops before writing the entry whose size is over.
  fs::create_directory(Path("into"));
  auto unpacked = ZipReader::Open(zip, {.max_bytes = 999})->UnpackInto(Utf8("into"), kAll);
  ASSERT_FALSE(unpacked);
  EXPECT_EQ(unpacked.error().problem, Problem::kTooLarge);
  EXPECT_EQ(FilesUnder(Path("into")), std::vector<std::string>{"a.txt"});

  // Two entries against a limit of one are refused on opening, before anything is read.
  auto crowded = ZipReader::Open(zip, {.max_bytes = 1000, .max_entries = 1});
  ASSERT_FALSE(crowded);
  EXPECT_EQ(crowded.error().problem, Problem::kTooManyEntries);
}

TEST_F(ZipTest, ADamagedArchiveIsRefusedNamingWhatFailed) {
  const std::string saved = ReadBytes(Zip("whole.zip", {{"sheet.xml", SomeBytes(50000, 4)}, {"b.txt", "b"}}));

  // A zip keeps its directory of entries at the end, so the first half alone has none to open.
  auto cut = ZipReader::OpenBytes(std::string_view(saved).substr(0, saved.size() / 2), kRoomy);
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().problem, Problem::kNotAZip);
  auto text = ZipReader::OpenBytes("StudentID,Name\nS1,Ama\n", kRoomy);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().problem, Problem::kNotAZip);

  // Bytes altered inside the first entry's compressed data.
  std::string altered = saved;
  // Combining with a value other than zero changes every byte in the range. The entry has 50000
  // bytes of 16 different letters, which cannot shrink to anywhere near 2400, so the range lies
  // within its data and leaves the directory whole. Opening therefore still succeeds.
  for (std::size_t i = 2000; i < 2400; ++i) altered[i] = static_cast<char>(altered[i] ^ 0x55);
  auto reader = ZipReader::OpenBytes(altered, kRoomy);
  ASSERT_TRUE(reader);
  auto read = reader->Read("sheet.xml");
  ASSERT_FALSE(read);
  // Altered data may break the decompression, or decompress to wrong bytes that only the checksum
  // reveals; either is a proper refusal.
  EXPECT_TRUE(read.error().problem == Problem::kInflateFailed || read.error().problem == Problem::kChecksum);
  EXPECT_EQ(read.error().entry, "sheet.xml");
  EXPECT_EQ(reader->Read("b.txt").value_or("<failed>"), "b") << "the other entry still reads";
  auto missing = reader->Read("c.txt");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().problem, Problem::kMissing);
}

}  // namespace
}  // namespace ruro::archive
