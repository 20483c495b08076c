// The file seam on each system: what every call does to the folder and the words
// of its failures, which must read alike on Linux and on Windows (under Wine).
#include "platform/files.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "platform/paths.hpp"
#include "platform/random.hpp"
#include "support/test_platform.hpp"

namespace ruro::platform {
namespace {

namespace fs = std::filesystem;

// Names as a school's files carry them: a Ghanaian letter and spaces.
constexpr const char* kLearner = "Ɛkua Mensah.txt";

// Folds success and failure into one string, so a table row can state either as its expected text.
template <class T>
std::string Outcome(const Result<T>& r) {
  return r ? "ok" : r.error().message();
}

// The expected words come from the C library at run time, so a row names an errno and takes
// whatever text strerror has for it on that system.
std::string Reason(int err) {
  return std::strerror(err);
}

// The folder's files and their contents (a folder shows as "<folder>"), by UTF-8 name.
using Tree = std::map<std::string, std::string>;

// Path is public because the table's lambdas reach it through a const FilesTest&, where a test
// class derived from the fixture has no protected access. Put and Read are called on the test
// itself and can stay protected.
class FilesTest : public ::testing::Test {
 public:
  // The UTF-8 path of name in the test's folder.
  std::string Path(const std::string& name) const { return ToUtf8(dir_.path() / FromUtf8(name)); }

 protected:
  // An empty path would turn the names into ones relative to the working directory. A fatal
  // failure here makes gtest skip the test body, so nothing is written or removed there.
  void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }

  // Creates the entries in the map's name order. A file's parent folder must exist already,
  // because ofstream makes none. The content "<folder>" is reserved and cannot stand for a file's
  // text.
  void Put(const Tree& tree) const {
    for (const auto& [name, content] : tree) {
      if (content == "<folder>") {
        fs::create_directories(dir_.path() / FromUtf8(name));
      } else {
        // Binary mode keeps Windows from changing line ends, and the temporary stream closes at
        // the end of the statement, so the bytes are written before the call under test runs.
        std::ofstream(dir_.path() / FromUtf8(name), std::ios::binary) << content;
      }
    }
  }
  Tree Read() const {
    Tree tree;
    for (const auto& e : fs::recursive_directory_iterator(dir_.path())) {
      // Names are taken relative to the test's folder with forward slashes, so a nested entry has
      // the same key on Windows and can be compared with the same expected tree.
      const std::u8string relative = fs::relative(e.path(), dir_.path()).generic_u8string();
      const std::string name(relative.begin(), relative.end());
      std::stringstream s;
      // An empty file puts no characters into s and sets its failbit, but s.str() is still "",
      // which is what the empty-file row expects.
      if (!e.is_directory()) s << std::ifstream(e.path(), std::ios::binary).rdbuf();
      tree[name] = e.is_directory() ? "<folder>" : s.str();
    }
    return tree;
  }

  // gtest builds a new fixture for each test, so tests do not share this folder. The rows of the
  // table test do share it, and its loop empties it in between.
  test_platform::TempDir dir_{"platform-"};
};

// Reads the whole file through the seam, or says why not.
std::string ReadAll(const std::string& path) {
  auto in = File::OpenRead(path);
  // The prefix tells a failed open from a failed read: a folder fails at the open on Windows and
  // at the read elsewhere.
  if (!in) return "open: " + in.error().message();
  std::string bytes;
  char buf[4];  // small, so a read ends mid-file
  // A read may return fewer bytes than asked for, and zero means the end. With the 4-byte buffer,
  // the ten bytes of "ten bytes!" need at least three reads before that zero.
  for (;;) {
    auto n = in->Read(buf, sizeof buf);
    if (!n) return "read: " + n.error().message();
    if (*n == 0) return bytes;
    bytes.append(buf, *n);
  }
}

// Creates, writes, syncs and closes in that order, and returns the words of the first step that
// fails. The close is checked too, since a write error can still surface there.
std::string WriteNew(const std::string& path, std::string_view bytes) {
  auto out = File::CreateNew(path);
  if (!out) return out.error().message();
  if (auto w = out->WriteAll(bytes.data(), bytes.size()); !w) return w.error().message();
  if (auto s = out->Sync(); !s) return s.error().message();
  return Outcome(out->Close());
}

TEST_F(FilesTest, EachCallDoesItsPartAndWordsItsFailure) {
  struct Case {
    const char* what;
    Tree before;
    std::function<std::string(const FilesTest&)> act;  // "ok", a text read, or the failure's words
    std::string want;
    // The whole folder is compared, so a stray or missing file fails the row even when the call
    // gave the right words.
    Tree after;
  } cases[] = {
      {"a new file by a UTF-8 name with spaces",
       {},
       [](const FilesTest& t) { return WriteNew(t.Path(kLearner), "Form 2"); },
       "ok",
       {{kLearner, "Form 2"}}},
      {"a new file never replaces one that is there",
       {{"old.txt", "kept"}},
       [](const FilesTest& t) { return WriteNew(t.Path("old.txt"), "new"); },
       Reason(EEXIST),
       {{"old.txt", "kept"}}},
      {"a new file needs its folder",
       {},
       [](const FilesTest& t) { return WriteNew(t.Path("missing/new.txt"), "new"); },
       Reason(ENOENT),
       {}},
      {"reading a file to its end, in pieces",
       {{kLearner, "ten bytes!"}},
       [](const FilesTest& t) { return ReadAll(t.Path(kLearner)); },
       "ten bytes!",
       {{kLearner, "ten bytes!"}}},
      {"reading an empty file",
       {{"empty.txt", ""}},
       [](const FilesTest& t) { return ReadAll(t.Path("empty.txt")); },
       "",
       {{"empty.txt", ""}}},
      {"reading a missing file",
       {},
       [](const FilesTest& t) { return ReadAll(t.Path("missing.txt")); },
       "open: " + Reason(ENOENT),
       {}},
#ifdef _WIN32
      // Windows opens no folder as a file.
      {"reading a folder",
       {{"folder", "<folder>"}},
       [](const FilesTest& t) { return ReadAll(t.Path("folder")); },
       "open: " + Reason(EACCES),
       {{"folder", "<folder>"}}},
#else
      {"reading a folder",
       {{"folder", "<folder>"}},
       [](const FilesTest& t) { return ReadAll(t.Path("folder")); },
       "read: " + Reason(EISDIR),
       {{"folder", "<folder>"}}},
#endif
      {"a replace puts the new content in place",
       {{"card.pdf", "old"}, {"card.pdf.tmp", "new"}},
       [](const FilesTest& t) { return Outcome(RenameOver(t.Path("card.pdf.tmp"), t.Path("card.pdf"))); },
       "ok",
       {{"card.pdf", "new"}}},
      {"a failed replace keeps the old file",
       {{"card.pdf", "old"}},
       [](const FilesTest& t) { return Outcome(RenameOver(t.Path("gone.tmp"), t.Path("card.pdf"))); },
       Reason(ENOENT),
       {{"card.pdf", "old"}}},
      {"removing a file",
       {{kLearner, "x"}},
       [](const FilesTest& t) { return Outcome(RemoveFile(t.Path(kLearner))); },
       "ok",
       {}},
      {"removing a missing file",
       {},
       [](const FilesTest& t) { return Outcome(RemoveFile(t.Path("missing.txt"))); },
       Reason(ENOENT),
       {}},
      {"folders with their parents",
       {},
       [](const FilesTest& t) { return Outcome(CreateFolders(t.Path("Ɛkua Mensah/term 1"))); },
       "ok",
       {{"Ɛkua Mensah", "<folder>"}, {"Ɛkua Mensah/term 1", "<folder>"}}},
      {"folders that are there already",
       {{"data", "<folder>"}},
       [](const FilesTest& t) { return Outcome(CreateFolders(t.Path("data"))); },
       "ok",
       {{"data", "<folder>"}}},
      {"a folder where a file is",
       {{"data", "a file"}},
       [](const FilesTest& t) { return Outcome(CreateFolders(t.Path("data"))); },
       Reason(ENOTDIR),
       {{"data", "a file"}}},
      {"what a file is",
       {{kLearner, "12345"}},
       [](const FilesTest& t) {
         auto info = StatPath(t.Path(kLearner));
         if (!info) return info.error().message();
         return std::string(info->regular ? "a file" : "no file") + " of " + std::to_string(info->size) +
                (info->modified_ns > 0 ? " bytes, with a time" : " bytes");
       },
       "a file of 5 bytes, with a time",
       {{kLearner, "12345"}}},
      {"what a folder is",
       {{"folder", "<folder>"}},
       [](const FilesTest& t) {
         auto info = StatPath(t.Path("folder"));
         return info ? std::string(info->regular ? "a file" : "no file") : info.error().message();
       },
       "no file",
       {{"folder", "<folder>"}}},
      {"what a missing file is",
       {},
       [](const FilesTest& t) { return Outcome(StatPath(t.Path("missing.txt"))); },
       Reason(ENOENT),
       {}},
      {"a file under a fresh name beside another",
       {{"card.pdf", "old"}},
       [](const FilesTest& t) {
         auto made = CreateUniqueFile(t.Path("card.pdf.tmp-"));
         if (!made) return made.error().message();
         // The name must be the given prefix plus exactly 12 more characters; what those
         // characters are is not checked.
         const bool named = made->path.starts_with(t.Path("card.pdf.tmp-")) &&
                            made->path.size() == t.Path("card.pdf.tmp-").size() + 12;
         (void)made->file.Close();
         // The outcome joins both checks, so success reads "namedok". Removing the file leaves
         // card.pdf alone, which lets the row state a fixed tree although the new name is not
         // known beforehand.
         return std::string(named ? "named" : "misnamed ") + Outcome(RemoveFile(made->path));
       },
       "namedok",
       {{"card.pdf", "old"}}},
      {"a fresh name in a missing folder",
       {},
       [](const FilesTest& t) { return Outcome(CreateUniqueFile(t.Path("missing/card.pdf.tmp-"))); },
       Reason(ENOENT),
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_.path());
    fs::create_directories(dir_.path());
    Put(c.before);
    EXPECT_EQ(c.act(*this), c.want);
    EXPECT_EQ(Read(), c.after);
  }
}

TEST_F(FilesTest, FileStatSaysWhatAnOpenFileIs) {
  Put({{kLearner, "12345"}});
  auto in = File::OpenRead(Path(kLearner));
  ASSERT_TRUE(in) << in.error().message();
  auto info = in->Stat();
  ASSERT_TRUE(info) << info.error().message();
  EXPECT_TRUE(info->regular);
  EXPECT_EQ(info->size, 5);
  auto by_name = StatPath(Path(kLearner));
  ASSERT_TRUE(by_name);
  EXPECT_EQ(info->modified_ns, by_name->modified_ns);
  EXPECT_TRUE(in->Close());
  EXPECT_TRUE(in->Close()) << "a second close does nothing";
  EXPECT_FALSE(in->is_open());
}

TEST(TempFolderTest, EachIsNewAndEmpty) {
  auto first = MakeTempFolder("ruro-platform-test-");
  auto second = MakeTempFolder("ruro-platform-test-");
  ASSERT_TRUE(first) << first.error().message();
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_NE(*first, *second);
  for (const std::string& made : {*first, *second}) {
    const fs::path path = FromUtf8(made);
    EXPECT_TRUE(fs::is_directory(path)) << made;
    EXPECT_TRUE(fs::is_empty(path)) << made;
    EXPECT_TRUE(ToUtf8(path.filename()).starts_with("ruro-platform-test-")) << made;
    // No fixture cleans up here, so the folders are removed by hand. The checks above are EXPECTs
    // rather than ASSERTs, so a failed one does not skip this.
    fs::remove_all(path);
  }
}

TEST(RandomBytesTest, TwoDrawsDiffer) {
  // Both buffers start as zeros, so a RandomBytes that reported success without writing would
  // leave them equal and fail the test. Two random 32-byte draws match with a chance of 1 in
  // 2^256.
  unsigned char a[32] = {}, b[32] = {};
  ASSERT_TRUE(RandomBytes(a, sizeof a));
  ASSERT_TRUE(RandomBytes(b, sizeof b));
  EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
}

}  // namespace
}  // namespace ruro::platform
