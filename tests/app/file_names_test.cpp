// Names with letters outside ASCII and with spaces, for the data folder, a photo
// chosen and the documents saved. Windows keeps such names only where the program
// hands them to the system as UTF-8 or wide strings, never in the system's code page.
#include <algorithm>
#include <fstream>

#include "fixture.hpp"
#include "platform/paths.hpp"

namespace ruro::app::testing {
namespace {

using platform::FromUtf8;
using platform::ToUtf8;

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(ToUtf8(entry.path().filename()));
  std::ranges::sort(names);
  return names;
}

void Write(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::ssize(bytes));
}

TEST(FileNamesTest, DataFolderPhotoExportsAndBackupUnderAnUnusualName) {
  TempDir tmp;
  const fs::path home = tmp.path() / FromUtf8("Ɛkua Mensah");
  const std::string data_dir = ToUtf8(home / FromUtf8("Ɔdɔ school data"));
  ScriptedDialogs dialogs;
  App app(dialogs);
  auto started = app.Startup(data_dir);
  ASSERT_TRUE(started) << started.error().message();
  EXPECT_TRUE(fs::is_regular_file(FromUtf8(data_dir) / "radaruv-ruro.db"));
  Bridge bridge;
  BindOperations(bridge, app);
  auto ok = [&](std::string_view op, const Json& args) {
    auto result = bridge.Call(op, args);
    EXPECT_TRUE(result) << op << ": " << result.error().message();
    return result ? *result : Json();
  };

  Json settings = ok("GetSettings", Json::array());
  settings["Classes"] = {{{"Name", "JHS 1A"}, {"Level", "JHS"}}};
  ok("SaveSettings", Json::array({settings}));
  ok("CreateTerm", Json::array({{{"AcademicYear", "2025/2026"}, {"Label", "Term 1"}}}));
  ok("SetCurrentTerm", Json::array({"2025/2026 Term 1"}));
  ok("CommitImport",
     Json::array({ScoreSheet({"S1,Ɛkua Mensah,35,50"}), "JHS 1A", "Mathematics", "Ms. Ɔwusu", true}));

  // A photo from a folder of such names lands in the data folder and reads back whole.
  const std::string photo_bytes = std::string("\x89PNG\r\n\x1a\n", 8) + "not really a picture";
  const fs::path photo = home / FromUtf8("My Pictures") / FromUtf8("Ɛkua at Ɔdɔ.png");
  Write(photo, photo_bytes);
  dialogs.AnswerOpen(ToUtf8(photo));
  const std::string stored = ok("PickAndSaveStudentPhoto", Json::array({"S1"}));
  EXPECT_EQ(ReadFile(FromUtf8(stored)), photo_bytes);
  EXPECT_EQ(FromUtf8(stored).parent_path(), FromUtf8(data_dir) / "assets");

  // Each document replaces a file of the same name and leaves nothing else beside it.
  const fs::path reports = home / FromUtf8("Reports for Ɛkua");
  const struct {
    const char* op;
    const char* arg;
    const char* file;
    std::string_view magic;
  } kExports[] = {
      {"GenerateReportCardPDF", "S1", "Ɛkua Mensah card.pdf", "%PDF-"},
      {"GenerateClassReportCardsZip", "JHS 1A", "JHS 1A Ɔdɔ cards.zip", "PK"},
  };
  for (const auto& e : kExports) {
    SCOPED_TRACE(e.op);
    const fs::path target = reports / FromUtf8(e.file);
    Write(target, "an older copy");
    dialogs.AnswerSave(ToUtf8(target));
    EXPECT_EQ(ok(e.op, Json::array({e.arg})), ToUtf8(target));
    EXPECT_TRUE(ReadFile(target).starts_with(e.magic));
  }
  EXPECT_EQ(Names(reports), (std::vector<std::string>{"JHS 1A Ɔdɔ cards.zip", "Ɛkua Mensah card.pdf"}));

  // A backup copies the database and the photo under the same folder.
  const Json backup = ok("BackUpNow", Json::array());
  const fs::path copy = FromUtf8(data_dir) / "backups" / FromUtf8(backup["Name"].get<std::string>());
  EXPECT_TRUE(fs::is_regular_file(copy / "radaruv-ruro.db"));
  EXPECT_EQ(ReadFile(copy / "assets" / FromUtf8(stored).filename()), photo_bytes);
  app.Shutdown();
}

}  // namespace
}  // namespace ruro::app::testing
