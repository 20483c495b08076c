// Feeds arbitrary arguments to every operation the page can call, through the
// Bridge as the transports do. An input is an operation name on its first line
// (a line that names none still picks one) and the JSON text of its arguments
// after it; text that is not JSON is skipped, as the transports refuse it before
// the bridge. Whatever the arguments, a call answers a result that serialises or an
// error with a message, and never crashes, hangs or leaks.
//
// One App serves the whole run, on a scratch data folder holding a small school
// (three classes, two terms, a few learners with scores and term records, one
// backup under a known name) and dialogs that are always cancelled. What a call
// changes is undone after it: the database is copied back and files it added to
// the data folder (backups) are removed, so every input meets the same data and a
// finding replays from its input alone.
#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "app/bridge.hpp"
#include "app/dialogs.hpp"
#include "fuzz_support.hpp"
#include "models/json.hpp"

namespace {

namespace fs = std::filesystem;
using ruro::fuzz::Check;
using Json = ruro::models::Json;

class CancelledDialogs : public ruro::app::Dialogs {
 public:
  ruro::Result<std::string> OpenFile(const ruro::app::OpenFileRequest&) override { return std::string(); }
  ruro::Result<std::string> SaveFile(const ruro::app::SaveFileRequest&) override { return std::string(); }
};

// The database as seeded, kept in memory, and a second connection to the file that
// notices another connection's commits (PRAGMA data_version) and copies the seed
// back over them.
class Snapshot {
 public:
  explicit Snapshot(const std::string& path) {
    Check(sqlite3_open_v2(path.c_str(), &live_, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK);
    sqlite3_busy_timeout(live_, 5000);
    Check(sqlite3_open(":memory:", &saved_) == SQLITE_OK);
    Copy(live_, saved_);
    version_ = DataVersion();
  }
  ~Snapshot() {
    sqlite3_close(live_);
    sqlite3_close(saved_);
  }

  void RestoreIfChanged() {
    const std::int64_t now = DataVersion();
    if (now == version_) return;
    Copy(saved_, live_);
    version_ = DataVersion();
  }

 private:
  static void Copy(sqlite3* from, sqlite3* to) {
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    Check(backup != nullptr);
    Check(sqlite3_backup_step(backup, -1) == SQLITE_DONE);
    Check(sqlite3_backup_finish(backup) == SQLITE_OK);
  }

  std::int64_t DataVersion() {
    sqlite3_stmt* stmt = nullptr;
    Check(sqlite3_prepare_v2(live_, "PRAGMA data_version", -1, &stmt, nullptr) == SQLITE_OK);
    Check(sqlite3_step(stmt) == SQLITE_ROW);
    const std::int64_t version = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return version;
  }

  sqlite3* live_ = nullptr;
  sqlite3* saved_ = nullptr;
  std::int64_t version_ = 0;
};

// The files under the data folder besides the database, as seeded; Prune removes
// whatever a call added to them.
class DataFiles {
 public:
  explicit DataFiles(const fs::path& dir) : dir_(dir), seeded_(List()) {}

  void Prune() const {
    for (const fs::path& path : List()) {
      std::error_code ec;
      if (!seeded_.contains(path)) fs::remove_all(path, ec);
    }
  }

 private:
  std::set<fs::path> List() const {
    std::set<fs::path> paths;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
      if (!it->path().filename().string().starts_with(ruro::app::kDatabaseFile)) paths.insert(it->path());
    }
    return paths;
  }

  fs::path dir_;
  std::set<fs::path> seeded_;
};

// The name under which the seeded school's backup is kept, so the corpus can restore it.
constexpr const char* kBackupName = "2025-07-24 16-00-00 by hand";

struct School {
  ruro::fuzz::ScratchFolder folder{"bridge-fuzz"};
  CancelledDialogs dialogs;
  ruro::app::App app{dialogs};
  ruro::app::Bridge bridge;
  std::vector<std::string> names;
  std::unique_ptr<Snapshot> snapshot;
  std::unique_ptr<DataFiles> files;
  // RURO_FUZZ_TRACE=1: each call and its outcome on stderr, to see what a finding did.
  const bool trace = std::getenv("RURO_FUZZ_TRACE") != nullptr;

  School() {
    const std::string data_dir = (folder.path() / "data").string();
    Check(app.Startup(data_dir).has_value());
    ruro::app::BindOperations(bridge, app);
    names = bridge.Names();
    Seed();
    snapshot = std::make_unique<Snapshot>((fs::path(data_dir) / ruro::app::kDatabaseFile).string());
    files = std::make_unique<DataFiles>(data_dir);
  }
  ~School() {
    snapshot.reset();
    app.Shutdown();
  }

  void Call(std::string_view name, Json args) { Check(bridge.Call(name, args).has_value()); }

  void Seed() {
    auto settings = bridge.Call("GetSettings", Json::array());
    Check(settings.has_value());
    Json s = *settings;
    s["School"]["Name"] = "Ruro Basic School";
    s["Classes"] = {{{"Name", "JHS 1A"}, {"Level", "JHS"}, {"ClassTeacherName", "Mr. Tetteh"}},
                    {{"Name", "B4"}, {"Level", "Primary"}},
                    {{"Name", "KG 1"}, {"Level", "Kindergarten"}}};
    Call("SaveSettings", Json::array({s}));

    const std::string sheet = "StudentID,StudentName,ClassScore,ExamScore\n";
    Call("CreateTerm", Json::array({{{"AcademicYear", "2024/2025"}, {"Label", "Term 2"}}}));
    Call("SetCurrentTerm", Json::array({"2024/2025 Term 2"}));
    Call("CommitImport",
         Json::array({sheet + "S1,Ama Mensah,35,50\nS2,Kofi Boateng,10,15\nS3,Esi Owusu,30,45\n", "JHS 1A",
                      "Mathematics", "Mr. Tetteh", true}));
    Call("CreateTerm", Json::array({{{"AcademicYear", "2024/2025"},
                                     {"Label", "Term 3"},
                                     {"VacationDate", "2025-07-24"},
                                     {"ReopeningDate", "2025-09-09"}}}));
    Call("SetCurrentTerm", Json::array({"2024/2025 Term 3"}));
    for (const char* subject : {"English Language", "Mathematics", "Integrated Science"}) {
      Call("CommitImport",
           Json::array({sheet + "S1,Ama Mensah,36,55\nS2,Kofi Boateng,10,12\nS4,Yaw Asante,20,30\n", "JHS 1A",
                        subject, "Mr. Tetteh", true}));
    }
    Call("CommitImport", Json::array({sheet + "P1,Akosua Darko,25,40\nP2,Kwame Nkrumah,30,50\n", "B4",
                                      "Mathematics", "Mrs. Adjei", true}));
    Call("CommitImport",
         Json::array({sheet + "K1,Abena Ofori,20,30\n", "KG 1", "Numeracy", "Mrs. Adjei", true}));
    Call("CommitAttendanceImport",
         Json::array({"StudentID,DaysPresent,TotalSchoolDays\nS1,60,64\nS2,58,64\n"}));
    Call("BulkSaveDisposition",
         Json::array({Json::array({{{"StudentID", "S1"}, {"Conduct", "Good"}, {"Interest", "Reading"}}})}));
    Call("SaveStudentTermMeta", Json::array({{{"StudentID", "S2"},
                                              {"TermKey", "2024/2025 Term 3"},
                                              {"DaysPresent", 50},
                                              {"TotalSchoolDays", 64},
                                              {"ClassTeacherRemark", "Can do better"},
                                              {"PromotionStatus", "Repeated"}}}));
    auto backup = bridge.Call("BackUpNow", Json::array());
    Check(backup.has_value());
    const fs::path backups = folder.path() / "data" / "backups";
    std::error_code ec;
    fs::rename(backups / (*backup)["Name"].get<std::string>(), backups / kBackupName, ec);
    Check(!ec);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static School school;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  if (newline == std::string_view::npos) return 0;
  const Json args = Json::parse(input.substr(newline + 1), nullptr, false);
  if (args.is_discarded()) return 0;

  std::string_view name = input.substr(0, newline);
  if (std::find(school.names.begin(), school.names.end(), name) == school.names.end()) {
    name = school.names[std::hash<std::string_view>{}(name) % school.names.size()];
  }
  auto result = school.bridge.Call(name, args);
  if (school.trace) {
    std::fprintf(stderr, "%.*s %s -> %s\n", static_cast<int>(name.size()), name.data(),
                 args.dump(-1, ' ', false, Json::error_handler_t::replace).c_str(),
                 result ? result->dump(-1, ' ', false, Json::error_handler_t::replace).substr(0, 300).c_str()
                        : result.error().message().c_str());
  }
  if (result) {
    // As the transports send it; invalid UTF-8 in a text is replaced, not fatal.
    Check(!result->dump(-1, ' ', false, Json::error_handler_t::replace).empty());
  } else {
    Check(!result.error().message().empty());
  }
  school.snapshot->RestoreIfChanged();
  school.files->Prune();
  return 0;
}
