/*
 * Generates a seeded school database once, caches it in a temporary folder, and returns a
 * description of it. ReferenceSchool calls Load, which gets the class and term names from Describe
 * and runs Build only if the cached folder lacks its marker. Build writes under those same names,
 * so the description fits a reused folder as well as a new one. It fills the database through the
 * store and, for a few columns, through RawDB on the same file. The raw steps are updates, so they
 * have to follow the store calls that save the rows. One Sequence feeds every draw: adding,
 * dropping or moving a draw changes the data after it.
 */
#include "reference_school.hpp"

#include <fmt/core.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "models/models.hpp"
#include "store/db.hpp"

namespace ruro::bench {
namespace {

namespace fs = std::filesystem;

// Change this whenever the generated data change, so stale caches are not reused.
constexpr std::string_view kVersion = "v1";
constexpr const char* kDoneMarker = "complete";

// Exits without unwinding the callers, so a failed build leaves its folder behind under the
// building name, where Load does not look for a finished school.
[[noreturn]] void Die(std::string_view what, std::string_view cause) {
  fmt::print(stderr, "reference school: {}: {}\n", what, cause);
  std::exit(1);
}

// Takes the result by value so that a move-only value, such as an open database handle, can be
// moved out to the caller.
template <class T>
T Must(Result<T> r, std::string_view what) {
  if (!r) Die(what, r.error().message());
  return std::move(*r);
}

void Must(Result<void> r, std::string_view what) {
  if (!r) Die(what, r.error().message());
}

// A fixed linear congruential sequence: the same school on every machine and run.
class Sequence {
 public:
  // Returns 0 to range - 1; range must be above zero, since it is the divisor.
  int Next(int range) {
    // Unsigned arithmetic wraps at 64 bits by definition, which supplies the modulus of the
    // sequence.
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    // The low bits of such a sequence repeat after short cycles, so only the top 31 are used.
    return static_cast<int>((state_ >> 33) % static_cast<std::uint64_t>(range));
  }
  template <class T, std::size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Next(static_cast<int>(N))];
  }

 private:
  std::uint64_t state_ = 20240917;
};

constexpr const char* kFirstNames[] = {"Kwame", "Ama",  "Kofi",   "Akosua", "Yaw",   "Abena", "Kwabena",
                                       "Adwoa", "Kojo", "Efua",   "Kwaku",  "Yaa",   "Kwesi", "Esi",
                                       "Fiifi", "Afia", "Selorm", "Dzifa",  "Nii",   "Naa",   "Elikem",
                                       "Ɛkua",  "Ekow", "Aseye",  "Mawuli", "Délali"};
constexpr const char* kSurnames[] = {"Mensah", "Owusu",   "Boateng",    "Asante", "Agyeman",  "Osei",
                                     "Appiah", "Adjei",   "Acheampong", "Darko",  "Amponsah", "Quaye",
                                     "Tetteh", "Addo",    "Nkrumah",    "Ofori",  "Sarpong",  "Gyamfi",
                                     "Annan",  "Kuffour", "Dankwa",     "Agbeko", "Amoah",    "Bonsu"};
constexpr const char* kRatings[] = {"Excellent", "Very Good", "Good", "Satisfactory", "Fair"};
constexpr const char* kTeacherRemarks[] = {
    "A hardworking learner; keep it up.",    "Shows steady progress in class.",
    "Can do better with more effort.",       "Participates well in class activities.",
    "Needs to pay more attention in class.", "A disciplined and respectful learner."};
constexpr const char* kHeadRemarks[] = {"Good performance.", "Keep working hard.", "Aim higher next term.",
                                        "Impressive results.", "More effort needed."};
constexpr const char* kHouses[] = {"Aggrey", "Guggisberg", "Kwapong", "Nkrumah"};

// Expects an index of 0 to 19. Index 16, for example, is year 3, stream 16 - 14 = 2, so "JHS 3C".
std::string ClassName(std::size_t index) {
  // JHS 1A-1G, JHS 2A-2G, JHS 3A-3F.
  const std::size_t year = index < 7 ? 1 : index < 14 ? 2 : 3;
  const std::size_t stream = index < 7 ? index : index < 14 ? index - 7 : index - 14;
  return fmt::format("JHS {}{}", year, static_cast<char>('A' + stream));
}

// Runs SQL on a raw connection; the store offers no bulk write for these columns, and
// one statement per learner and term, each its own transaction, took minutes.
class RawDB {
 public:
  explicit RawDB(const std::string& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) Die("open raw connection", sqlite3_errmsg(db_));
  }
  ~RawDB() { sqlite3_close(db_); }
  void Exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Die(sql, sqlite3_errmsg(db_));
  }
  // The caller must finalize the statement before the RawDB goes away: sqlite3_close refuses to
  // close a connection that still has one.
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK) Die(sql, sqlite3_errmsg(db_));
    return stmt;
  }
  // Only for statements that return no rows. An update that matches nothing also ends in
  // SQLITE_DONE, so a missing row passes unnoticed. The reset allows another run but keeps the old
  // bindings, so callers bind every parameter again.
  void Run(sqlite3_stmt* stmt) {
    if (sqlite3_step(stmt) != SQLITE_DONE) Die("raw statement", sqlite3_errmsg(db_));
    sqlite3_reset(stmt);
  }

 private:
  sqlite3* db_ = nullptr;
};

// Parameters count from 1. SQLITE_TRANSIENT makes SQLite copy the text, so the caller's string
// need not outlive the call.
void BindText(sqlite3_stmt* stmt, int index, std::string_view text) {
  sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Touches no files. The term keys spelled here must match the terms Build creates, because scores
// and term records are filed under them.
School Describe(const fs::path& dir) {
  School school;
  school.data_dir = dir.string();
  for (std::size_t c = 0; c < 20; ++c) school.classes.push_back(ClassName(c));
  for (int year = 2022; year < 2025; ++year) {
    for (int term = 1; term <= 3; ++term)
      school.terms.push_back(fmt::format("{}/{} Term {}", year, year + 1, term));
  }
  return school;
}

void Build(const fs::path& dir, const School& school) {
  const std::string db_path = (dir / "radaruv-ruro.db").string();
  Sequence seq;
  auto db = Must(store::Open(db_path), "open database");

  models::Settings settings = Must(db->GetSettings(), "read settings");
  settings.School.Name = "Reference Junior High School";
  settings.School.Motto = "Knowledge is light";
  settings.School.Address = "P.O. Box 12, Kumasi";
  settings.School.HeadteacherName = "Mrs. Grace Owusu-Ansah";
  for (std::size_t c = 0; c < school.classes.size(); ++c) {
    settings.Classes.push_back(
        {school.classes[c], "JHS", fmt::format("{} {}", seq.Pick(kFirstNames), seq.Pick(kSurnames)), ""});
  }
  Must(db->SaveSettings(settings), "save settings");

  for (std::size_t t = 0; t < school.terms.size(); ++t) {
    // Three terms to a year: t = 5 gives 2022 + 1 = 2023 and Term 3.
    const int year = 2022 + static_cast<int>(t / 3);
    Must(db->CreateTerm({"", fmt::format("{}/{}", year, year + 1), fmt::format("Term {}", t % 3 + 1),
                         fmt::format("{}-12-15", year), fmt::format("{}-01-10", year + 1), false}),
         "create term");
  }
  Must(db->SetCurrentTerm(school.terms.back()), "set current term");

  // Each learner has an ability that steers every score, so positions mean something
  // and carry over from term to term, with noise on top.
  const auto subjects = *models::DefaultSettings().SubjectsForLevel("JHS").Subjects;
  // Parallel lists: ability[i] belongs to learners[i]. Learners are added class by class, which
  // the index arithmetic in the score loop relies on.
  std::vector<store::StudentIdentity> learners;
  std::vector<int> ability;
  for (std::size_t c = 0; c < school.classes.size(); ++c) {
    for (int n = 0; n < kLearnersPerClass; ++n) {
      learners.push_back(
          {School::LearnerID(c, n),
           fmt::format("{} {} {}", seq.Pick(kFirstNames), seq.Pick(kFirstNames), seq.Pick(kSurnames)),
           school.classes[c]});
      // Ranges from 20 to 99.
      ability.push_back(20 + seq.Next(80));
    }
  }

  RawDB raw(db_path);
  for (std::size_t t = 0; t < school.terms.size(); ++t) {
    const std::string& term = school.terms[t];
    std::vector<models::ScoreRecord> records;
    records.reserve(learners.size() * subjects.size());
    for (std::size_t c = 0; c < school.classes.size(); ++c) {
      for (std::size_t s = 0; s < subjects.size(); ++s) {
        // One import per class and subject sheet, as teachers hand them in.
        const Timestamp at{1660000000 + static_cast<std::int64_t>(t) * 8'000'000 +
                               static_cast<std::int64_t>(c * 100 + s) * 60,
                           0, 0, "GMT"};
        for (int n = 0; n < kLearnersPerClass; ++n) {
          const std::size_t i = c * kLearnersPerClass + static_cast<std::size_t>(n);
          // Counted in half marks, so 80 stands for 40 and the 120 below for 60. Ability 50 gives
          // 32 to 48 here, a class score of 16 to 24, and 48 to 72 below, an exam score of 24 to
          // 36. Ability 99 reaches 79 and 119 at most, so the caps matter only if these ranges
          // change.
          const int class_half = std::min(80, ability[i] * 64 / 100 + seq.Next(17));
          const int exam_half = std::min(120, ability[i] * 96 / 100 + seq.Next(25));
          records.push_back({learners[i].ID, school.classes[c], subjects[s], term, class_half / 2.0,
                             exam_half / 2.0, "Bench Generator", at});
        }
      }
    }
    // The first term hands over the learners along with their scores; later terms send scores
    // alone.
    if (t == 0) {
      Must(db->CommitScoreSheet(learners, records, true, store::kSourceSheet), "store first term");
    } else {
      Must(db->UpsertScoreRecords(records, true), "store scores");
    }

    std::vector<models::AttendanceRecord> attendance;
    std::vector<models::DispositionRecord> dispositions;
    // 60, 62 and 64 days for the three terms of a year; a learner misses 0 to 11 of them.
    const int days = 60 + static_cast<int>(t % 3) * 2;
    for (const auto& l : learners) {
      attendance.push_back({l.ID, days - seq.Next(12), days});
      dispositions.push_back({l.ID, seq.Pick(kRatings), seq.Pick(kRatings), seq.Pick(kRatings)});
    }
    Must(db->UpsertAttendanceRecords(attendance, term), "store attendance");
    Must(db->UpsertDispositionRecords(dispositions, term), "store ratings");

    // Remarks every term; a promotion decision at the end of each year.
    raw.Exec("BEGIN");
    // An update adds no rows, so this comes after the attendance and ratings of the same term are
    // saved. The transaction commits before the next term's store calls, which would otherwise
    // meet its write lock.
    sqlite3_stmt* remark = raw.Prepare(
        "UPDATE student_term_meta SET class_teacher_remark = ?, headteacher_remark = ?, promotion_status = ? "
        "WHERE student_id = ? AND term_key = ?");
    for (std::size_t i = 0; i < learners.size(); ++i) {
      std::string status;
      if (t % 3 == 2) {
        // 35 and above is promoted, 28 to 34 conditional, 20 to 27 repeated. Ability never
        // changes, so a learner gets the same decision every year; other terms store an empty
        // status.
        status = ability[i] >= 35 ? "Promoted" : ability[i] >= 28 ? "Conditional Promotion" : "Repeated";
      }
      BindText(remark, 1, seq.Pick(kTeacherRemarks));
      BindText(remark, 2, seq.Pick(kHeadRemarks));
      BindText(remark, 3, status);
      BindText(remark, 4, learners[i].ID);
      BindText(remark, 5, term);
      raw.Run(remark);
    }
    sqlite3_finalize(remark);
    raw.Exec("COMMIT");
  }

  raw.Exec("BEGIN");
  // Needs the student rows, so it runs after the scores are in.
  sqlite3_stmt* details = raw.Prepare("UPDATE students SET sex = ?, age = ?, house_section = ? WHERE id = ?");
  for (const auto& l : learners) {
    BindText(details, 1, seq.Next(2) == 0 ? "Male" : "Female");
    sqlite3_bind_int(details, 2, 12 + seq.Next(4));
    BindText(details, 3, seq.Pick(kHouses));
    BindText(details, 4, l.ID);
    raw.Run(details);
  }
  sqlite3_finalize(details);
  raw.Exec("COMMIT");
  // Both connections are closed before Load renames the folder: this one here, the raw one when
  // Build returns.
  Must(db->Close(), "close database");
}

School Load() {
  const fs::path dir = fs::temp_directory_path() / fmt::format("radaruv-ruro-bench-school-{}", kVersion);
  School school = Describe(dir);
  // Only the marker's presence counts, not its content. build_seconds stays 0 on this path.
  if (fs::exists(dir / kDoneMarker)) return school;

  // Built aside and renamed into place, so an interrupted run never leaves a half school.
  const fs::path building = fs::path(dir.string() + fmt::format(".building-{}", getpid()));
  std::error_code ec;
  fs::remove_all(building, ec);
  fs::create_directories(building, ec);
  if (ec) Die("create " + building.string(), ec.message());

  const auto start = std::chrono::steady_clock::now();
  Build(building, school);
  // Written last, so a folder that has the marker also has all the data, and the rename moves both
  // together.
  std::ofstream(building / kDoneMarker) << kVersion << "\n";
  school.build_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  fs::remove_all(dir, ec);  // a folder left without its marker
  // The rename cannot replace a folder that still holds files, hence the removal first.
  fs::rename(building, dir, ec);
  if (ec) Die("move the school into " + dir.string(), ec.message());
  fmt::print(stderr, "reference school built in {:.1f} s at {}\n", school.build_seconds, dir.string());
  return school;
}

}  // namespace

// Class 3, learner 7 becomes "RS/03/007". Build stores learners under these ids, so a new format
// needs a new kVersion.
std::string School::LearnerID(std::size_t class_index, int n) {
  return fmt::format("RS/{:02}/{:03}", class_index, n);
}

const School& ReferenceSchool() {
  // Load runs on the first call only; later calls return the same object, which lives until the
  // program exits.
  static const School school = Load();
  return school;
}

}  // namespace ruro::bench
