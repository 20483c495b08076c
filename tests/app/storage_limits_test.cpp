// Full disks and read-only places: every write that cannot finish fails with a
// message naming the cause, and what was stored or on disk before stays as it was.
// Small file systems are real tmpfs mounts, so this binary runs in a user and mount
// namespace of its own (see CMakeLists.txt); where none can be made the mount cases
// skip. A database whose disk turns read-only while the program runs is played by a
// file-system shim under SQLite, since a mounted file system refuses to turn
// read-only while a file on it is open for writing.
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "fixture.hpp"

namespace ruro::app::testing {
namespace {

const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(200'000, 'p');

// A tmpfs of `kilobytes` over dir (created if missing), read-only when asked.
bool MountSmall(const fs::path& dir, int kilobytes, bool read_only = false) {
  fs::create_directories(dir);
  const std::string options = "size=" + std::to_string(kilobytes) + "k";
  return mount("tmpfs", dir.c_str(), "tmpfs", read_only ? MS_RDONLY : 0, options.c_str()) == 0;
}

bool Remount(const fs::path& dir, bool read_only) {
  return mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | (read_only ? MS_RDONLY : 0), nullptr) == 0;
}

std::uint64_t FreeBytes(const fs::path& dir) {
  struct statvfs st {};
  statvfs(dir.c_str(), &st);
  return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}

// Takes all but `leave` bytes of dir's file system with a ballast file.
void FillLeaving(const fs::path& dir, std::uint64_t leave) {
  const std::uint64_t free = FreeBytes(dir);
  ASSERT_GT(free, leave);
  std::ofstream(dir / "ballast", std::ios::binary) << std::string(free - leave, 'b');
}

// A score sheet of n learners S0001.. of `class_name`, all with the same marks.
std::string BigSheet(int n, int class_score) {
  std::string csv = "StudentID,StudentName,ClassScore,ExamScore\n";
  for (int i = 1; i <= n; ++i) {
    csv += fmt::format("S{:04},Learner number {} of a long register,{},50\n", i, i, class_score);
  }
  return csv;
}

// The data folder itself is a small tmpfs, so the database and its pictures live on it.
class SmallDiskTest : public AppTest {
 protected:
  void SetUp() override {
    if (!MountSmall(DataDir(), 2048)) GTEST_SKIP() << "no tmpfs mount here: " << std::strerror(errno);
    mounted_ = true;
    AppTest::SetUp();
  }
  void TearDown() override {
    AppTest::TearDown();
    if (mounted_) umount2(DataDir().c_str(), MNT_DETACH);
  }

  bool mounted_ = false;
};

TEST_F(SmallDiskTest, DatabaseWriteOnAFullDiskFailsAndKeepsWhatWasStored) {
  UseTerm("2025/2026", "Term 1");
  Import(BigSheet(40, 30), "JHS 1", "Mathematics");
  const Json before = Ok("GetRoster", Json::array({"JHS 1"}));

  FillLeaving(DataDir(), 16 * 1024);
  const std::string message =
      Err("CommitImport", Json::array({BigSheet(3000, 10), "JHS 1", "Mathematics", "Mr. Tetteh", true}));
  EXPECT_NE(message.find("disk is full"), std::string::npos) << message;
  EXPECT_EQ(Ok("GetRoster", Json::array({"JHS 1"})), before);

  // Room again: the same write goes through, so nothing was left half done.
  fs::remove(DataDir() / "ballast");
  Ok("CommitImport", Json::array({BigSheet(3000, 10), "JHS 1", "Mathematics", "Mr. Tetteh", true}));
  EXPECT_EQ(Ok("GetRoster", Json::array({"JHS 1"})).size(), 3000u);
}

TEST_F(SmallDiskTest, PictureCopyOnAFullDiskKeepsTheEarlierPicture) {
  dialogs_.AnswerOpen(WriteFile("crest.png", kPng.substr(0, 1000)));
  const std::string copy = Ok("PickAndSaveImage", Json::array({"logo"}));

  FillLeaving(DataDir(), 64 * 1024);  // less than the new picture
  dialogs_.AnswerOpen(WriteFile("big.png", kPng));
  const std::string message = Err("PickAndSaveImage", Json::array({"logo"}));
  EXPECT_EQ(message.rfind("save image: copy: write " + copy + ": ", 0), 0u) << message;
  EXPECT_NE(message.find(std::strerror(ENOSPC)), std::string::npos) << message;
  EXPECT_EQ(ReadFile(copy), kPng.substr(0, 1000));
  EXPECT_EQ(FileNames(AssetsDir()), std::vector<std::string>{"logo.png"});
}

TEST_F(SmallDiskTest, BackupOnAFullOrReadOnlyDiskFailsAndLeavesNoPartialCopy) {
  UseTerm("2025/2026", "Term 1");
  Import(BigSheet(400, 30), "JHS 1", "Mathematics");
  const Json first = Ok("BackUpNow");
  const fs::path backups = DataDir() / "backups";

  FillLeaving(DataDir(), 16 * 1024);  // less than a copy of the database
  std::string message = Err("BackUpNow");
  EXPECT_NE(message.find("full"), std::string::npos) << message;
  EXPECT_EQ(FileNames(backups), std::vector<std::string>{first["Name"].get<std::string>()});
  fs::remove(DataDir() / "ballast");

  // The backups folder on a disk of its own that is read-only.
  ASSERT_TRUE(MountSmall(backups, 1024, /*read_only=*/true)) << std::strerror(errno);
  message = Err("BackUpNow");
  umount2(backups.c_str(), MNT_DETACH);
  EXPECT_NE(message.find(std::strerror(EROFS)), std::string::npos) << message;

  EXPECT_EQ(Ok("ListBackups").size(), 1u);
  EXPECT_EQ(Ok("GetRoster", Json::array({"JHS 1"})).size(), 400u);
}

// The save dialog names a place on a full or a read-only file system.
class ExportPlaceTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    Json settings = Ok("GetSettings");
    settings["Classes"] = {{{"Name", "JHS 1"}, {"Level", "JHS"}}};  // for the export of every class
    Ok("SaveSettings", Json::array({settings}));
    UseTerm("2025/2026", "Term 1");
    Import(BigSheet(30, 30), "JHS 1", "Mathematics");
    if (!MountSmall(Place(), 256)) GTEST_SKIP() << "no tmpfs mount here: " << std::strerror(errno);
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) umount2(Place().c_str(), MNT_DETACH);
    AppTest::TearDown();
  }
  fs::path Place() const { return tmp_.path() / "usb"; }

  bool mounted_ = false;
};

TEST_F(ExportPlaceTest, ExportToAFullOrReadOnlyPlaceLeavesTheOldFile) {
  const fs::path old_file = Place() / "cards.pdf";
  std::ofstream(old_file) << "last term's cards";
  FillLeaving(Place(), 0);

  struct Case {
    const char* op;
    const char* arg;
    const char* phrase;
  } cases[] = {
      {"GenerateReportCardPDF", "S0001", "save report card: "},
      {"GenerateClassReportCardsPDF", "JHS 1", "save report cards: "},
      {"GenerateClassReportCardsZip", "JHS 1", ""},
      {"GenerateOrderOfMeritPDF", "JHS 1", "save order of merit: "},
      {"GenerateClassAnalysisPDF", "JHS 1", "save analysis: "},
      {"GenerateAllClassesZip", nullptr, ""},
  };
  for (bool read_only : {false, true}) {
    if (read_only) {
      ASSERT_TRUE(Remount(Place(), true)) << std::strerror(errno);
    }
    const char* reason = std::strerror(read_only ? EROFS : ENOSPC);
    for (const auto& c : cases) {
      dialogs_.AnswerSave(old_file.string());
      const std::string message = Err(c.op, c.arg ? Json::array({c.arg}) : Json::array());
      EXPECT_EQ(message.rfind(c.phrase, 0), 0u) << message;
      EXPECT_NE(message.find(reason), std::string::npos) << c.op << ": " << message;
      EXPECT_EQ(ReadFile(old_file), "last term's cards") << c.op;
      EXPECT_EQ(FileNames(Place()), (std::vector<std::string>{"ballast", "cards.pdf"})) << c.op;
    }
  }
  EXPECT_EQ(Ok("GetRoster", Json::array({"JHS 1"})).size(), 30u);
}

// A shim over the default file system of SQLite that, once switched, fails every
// write as a disk turned read-only does, and reports the system's reason for it.
std::atomic<bool> g_disk_read_only{false};
sqlite3_vfs* g_real_vfs = nullptr;

struct ShimFile {
  sqlite3_file base;
  sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

ShimFile* Shim(sqlite3_file* f) {
  return reinterpret_cast<ShimFile*>(f);
}

int ReadOnlyError(int code) {
  errno = EROFS;
  return code;
}

const sqlite3_io_methods kShimMethods = {
    3,
    [](sqlite3_file* f) { return Shim(f)->real()->pMethods->xClose(Shim(f)->real()); },
    [](sqlite3_file* f, void* buf, int n, sqlite3_int64 off) {
      return Shim(f)->real()->pMethods->xRead(Shim(f)->real(), buf, n, off);
    },
    [](sqlite3_file* f, const void* buf, int n, sqlite3_int64 off) {
      if (g_disk_read_only) return ReadOnlyError(SQLITE_IOERR_WRITE);
      return Shim(f)->real()->pMethods->xWrite(Shim(f)->real(), buf, n, off);
    },
    [](sqlite3_file* f, sqlite3_int64 size) {
      if (g_disk_read_only) return ReadOnlyError(SQLITE_IOERR_TRUNCATE);
      return Shim(f)->real()->pMethods->xTruncate(Shim(f)->real(), size);
    },
    [](sqlite3_file* f, int flags) { return Shim(f)->real()->pMethods->xSync(Shim(f)->real(), flags); },
    [](sqlite3_file* f, sqlite3_int64* size) {
      return Shim(f)->real()->pMethods->xFileSize(Shim(f)->real(), size);
    },
    [](sqlite3_file* f, int lock) { return Shim(f)->real()->pMethods->xLock(Shim(f)->real(), lock); },
    [](sqlite3_file* f, int lock) { return Shim(f)->real()->pMethods->xUnlock(Shim(f)->real(), lock); },
    [](sqlite3_file* f, int* out) {
      return Shim(f)->real()->pMethods->xCheckReservedLock(Shim(f)->real(), out);
    },
    [](sqlite3_file* f, int op, void* arg) {
      return Shim(f)->real()->pMethods->xFileControl(Shim(f)->real(), op, arg);
    },
    [](sqlite3_file* f) { return Shim(f)->real()->pMethods->xSectorSize(Shim(f)->real()); },
    [](sqlite3_file* f) { return Shim(f)->real()->pMethods->xDeviceCharacteristics(Shim(f)->real()); },
    [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
      return Shim(f)->real()->pMethods->xShmMap(Shim(f)->real(), page, size, extend, out);
    },
    [](sqlite3_file* f, int offset, int n, int flags) {
      return Shim(f)->real()->pMethods->xShmLock(Shim(f)->real(), offset, n, flags);
    },
    [](sqlite3_file* f) { Shim(f)->real()->pMethods->xShmBarrier(Shim(f)->real()); },
    [](sqlite3_file* f, int del) { return Shim(f)->real()->pMethods->xShmUnmap(Shim(f)->real(), del); },
    [](sqlite3_file* f, sqlite3_int64 off, int n, void** out) {
      return Shim(f)->real()->pMethods->xFetch(Shim(f)->real(), off, n, out);
    },
    [](sqlite3_file* f, sqlite3_int64 off, void* p) {
      return Shim(f)->real()->pMethods->xUnfetch(Shim(f)->real(), off, p);
    },
};

sqlite3_vfs MakeShimVfs() {
  g_real_vfs = sqlite3_vfs_find(nullptr);
  sqlite3_vfs vfs = *g_real_vfs;
  vfs.zName = "read-only-shim";
  vfs.szOsFile = static_cast<int>(sizeof(ShimFile)) + g_real_vfs->szOsFile;
  vfs.xGetLastError = [](sqlite3_vfs* v, int n, char* text) {
    return g_disk_read_only ? EROFS : g_real_vfs->xGetLastError(v, n, text);
  };
  vfs.xOpen = [](sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags) {
    f->pMethods = nullptr;
    const int rc = g_real_vfs->xOpen(g_real_vfs, name, Shim(f)->real(), flags, out_flags);
    if (Shim(f)->real()->pMethods != nullptr) f->pMethods = &kShimMethods;
    return rc;
  };
  return vfs;
}

class ReadOnlyDiskTest : public AppTest {
 protected:
  static void SetUpTestSuite() {
    static sqlite3_vfs shim = MakeShimVfs();
    sqlite3_vfs_register(&shim, /*makeDflt=*/1);
  }
  static void TearDownTestSuite() { sqlite3_vfs_register(g_real_vfs, 1); }
  void TearDown() override {
    g_disk_read_only = false;
    AppTest::TearDown();
  }
};

TEST_F(ReadOnlyDiskTest, WritesFailWithAMessageAndReadsGoOn) {
  UseTerm("2025/2026", "Term 1");
  Import(BigSheet(30, 30), "JHS 1", "Mathematics");
  const Json roster = Ok("GetRoster", Json::array({"JHS 1"}));
  const Json summary = Ok("GetClassSummary", Json::array({"JHS 1"}));

  g_disk_read_only = true;
  Json meta = Ok("GetStudentTermMeta", Json::array({"S0001"}));
  meta["Interest"] = "Football";
  struct Case {
    const char* op;
    Json args;
  } writes[] = {
      {"CommitImport", Json::array({BigSheet(30, 12), "JHS 1", "Mathematics", "Mr. Tetteh", true})},
      {"SaveStudentTermMeta", Json::array({meta})},
      {"CreateTerm", Json::array({{{"AcademicYear", "2025/2026"}, {"Label", "Term 2"}}})},
  };
  for (const auto& w : writes) {
    const std::string message = Err(w.op, w.args);
    EXPECT_NE(message.find("disk I/O error"), std::string::npos) << w.op << ": " << message;
    EXPECT_NE(message.find("ead-only"), std::string::npos) << w.op << ": " << message;
  }
  EXPECT_EQ(Ok("GetRoster", Json::array({"JHS 1"})), roster);
  EXPECT_EQ(Ok("GetClassSummary", Json::array({"JHS 1"})), summary);
  EXPECT_EQ(Ok("ListTerms").size(), 1u);

  // The disk writable again: the connection was not left in a broken state.
  g_disk_read_only = false;
  Ok("SaveStudentTermMeta", Json::array({meta}));
  EXPECT_EQ(Ok("GetStudentTermMeta", Json::array({"S0001"}))["Interest"], "Football");
}

// A data folder on a disk mounted read-only: the program starts, shows what is
// stored and refuses changes with the reason.
TEST(ReadOnlyDataFolderTest, StartsAndServesReadsFromAReadOnlyDisk) {
  TempDir tmp;
  const fs::path data = tmp.path() / "data";
  if (!MountSmall(data, 4096)) GTEST_SKIP() << "no tmpfs mount here: " << std::strerror(errno);
  struct Unmount {
    fs::path dir;
    ~Unmount() { umount2(dir.c_str(), MNT_DETACH); }
  } unmount{data};

  ScriptedDialogs dialogs;
  Json roster;
  {
    App app(dialogs);
    ASSERT_TRUE(app.Startup(data.string()));
    Bridge bridge;
    BindOperations(bridge, app);
    ASSERT_TRUE(
        bridge.Call("CreateTerm", Json::array({{{"AcademicYear", "2025/2026"}, {"Label", "Term 1"}}})));
    ASSERT_TRUE(bridge.Call("SetCurrentTerm", Json::array({"2025/2026 Term 1"})));
    ASSERT_TRUE(
        bridge.Call("CommitImport", Json::array({BigSheet(20, 30), "JHS 1", "Mathematics", "", true})));
    roster = *bridge.Call("GetRoster", Json::array({"JHS 1"}));
  }
  ASSERT_TRUE(Remount(data, true)) << std::strerror(errno);

  App app(dialogs);
  auto started = app.Startup(data.string());
  ASSERT_TRUE(started) << started.error().message();
  Bridge bridge;
  BindOperations(bridge, app);
  auto read = bridge.Call("GetRoster", Json::array({"JHS 1"}));
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(*read, roster);
  auto write = bridge.Call("CommitImport", Json::array({BigSheet(20, 5), "JHS 1", "Mathematics", "", true}));
  ASSERT_FALSE(write);
  EXPECT_NE(write.error().message().find("readonly"), std::string::npos) << write.error().message();
  EXPECT_EQ(*bridge.Call("GetRoster", Json::array({"JHS 1"})), roster);
}

}  // namespace
}  // namespace ruro::app::testing
