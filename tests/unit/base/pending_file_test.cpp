/*
 * Checks that a file is replaced as a whole or not at all. PendingFile takes bytes through Write
 * and puts them at the target only on Commit; dropped before that, it leaves the old file and no
 * temporary. WriteFileAtomically is tested for the same promise in one call, including when
 * creating or replacing fails.
 */
#include "base/pending_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/paths.hpp"
#include "support/test_platform.hpp"

namespace ruro {
namespace {

namespace fs = std::filesystem;

class PendingFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process number and test name together keep tests that run at the same time out of each
    // other's folder.
    dir_ = fs::temp_directory_path() / ("pending-" + std::to_string(test_platform::ProcessId()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was cut short may have left a folder of this name behind.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  static void Put(const std::string& path, std::string_view bytes) { std::ofstream(path) << bytes; }
  static std::string Get(const std::string& path) {
    std::stringstream s;
    s << std::ifstream(path).rdbuf();
    return s.str();
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    // Lists whatever lies directly in the folder, so a forgotten temporary file would show up.
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(platform::ToUtf8(e.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

TEST_F(PendingFileTest, ReplacesTheTargetOnlyOnCommit) {
  const std::string target = Path("class.pdf");
  // Longer than the new text on purpose: writing over it in place would leave a tail of old bytes.
  Put(target, "old contents that are longer");
  {
    auto file = PendingFile::Create(target);
    ASSERT_TRUE(file) << file.error().message();
    ASSERT_TRUE(file->Write("new"));
    EXPECT_EQ(Get(target), "old contents that are longer") << "untouched before Commit";
    ASSERT_TRUE(file->Commit());
  }
  EXPECT_EQ(Get(target), "new");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::others_read, fs::perms::others_read)
      << "an ordinary file, not mkstemp's 0600";

  {
    auto dropped = PendingFile::Create(target);
    ASSERT_TRUE(dropped);
    ASSERT_TRUE(dropped->Write("half"));
  }  // dropped without Commit
  EXPECT_EQ(Get(target), "new");
  EXPECT_EQ(Names(), std::vector<std::string>{"class.pdf"}) << "no temporary file left";

  // Nothing to write is still a valid file, not a failure.
  ASSERT_TRUE(WriteFileAtomically(Path("empty.pdf"), ""));
  EXPECT_EQ(Get(Path("empty.pdf")), "");
}

TEST_F(PendingFileTest, FailureLeavesTheTargetAndNoTemporary) {
  // The file inside keeps the folder from being empty, and it must survive the failed replacement.
  fs::create_directory(dir_ / "folder");
  Put(Path("folder/keep.txt"), "kept");
  struct Case {
    const char* target;
    const char* reason;
  } cases[] = {
      {"missing/out.pdf", "create "},
      {"folder", "replace "},
  };
  // The two targets fail at different steps. "missing/out.pdf" has no parent folder, so creation
  // fails; "folder" is an existing directory, so only the final replacement fails, when there is a
  // temporary file to clear away. The message must start with the step and the target's path.
  for (const auto& c : cases) {
    const std::string target = Path(c.target);
    auto written = WriteFileAtomically(target, "bytes");
    ASSERT_FALSE(written) << c.target;
    EXPECT_EQ(written.error().message().rfind(std::string(c.reason) + target + ": ", 0), 0u)
        << written.error().message();
  }
  EXPECT_EQ(Get(Path("folder/keep.txt")), "kept");
  EXPECT_EQ(Names(), std::vector<std::string>{"folder"});
}

}  // namespace
}  // namespace ruro
