/*
 * Checks how model values turn into JSON and back through Encode and Decode. The encoding tests
 * compare exact text, which fixes key order, number form and null handling; the round-trip tests
 * send values through text and compare them with the original; the decoding tests cover gaps, odd
 * numbers and the error messages with their field paths. Dump, ThroughText and ErrorOf carry most
 * of these checks, and FullSummary and FullSettings supply well-filled records. The last part
 * declares two records in another namespace to show that the same machinery works outside models.
 */
#include "models/json.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <unordered_map>

namespace ruro::models {
namespace {

// 2026-12-15 14:05:03 UTC
constexpr std::int64_t kSample = 1797343503;

// Seconds count from 1970 in UTC, and offset is the number of seconds east of UTC that is used for
// display. The zone name is left at its default, which matters because it doesn't survive
// encoding.
Timestamp At(std::int64_t seconds, std::int32_t nanos, std::int32_t offset) {
  Timestamp t;
  t.seconds = seconds;
  t.nanos = nanos;
  t.offset = offset;
  return t;
}

// Gives the compact text without added spaces, so tests can compare against it literally.
template <class T>
std::string Dump(const T& value) {
  return Encode(value).dump();
}

// Through text and back, the way a value crosses the bridge.
template <class T>
Result<T> ThroughText(const T& value) {
  // The detour through text matters: a real such as 40.0 is written as "40" and parsed back as an
  // integer, which Decode must still accept for a double field. Decoding the encoded value
  // directly would skip that step.
  return Decode<T>(Json::parse(Dump(value)));
}

// Turns both outcomes into a string, so a value that decodes by mistake shows up as "<decoded>" in
// a mismatch rather than as a call to error() on a good result. The plain function signature lets
// a table hold instances for different types side by side.
template <class T>
std::string ErrorOf(const Json& j) {
  auto r = Decode<T>(j);
  return r ? "<decoded>" : r.error().message();
}

// Every field set, each to a value no other field has, so a swapped or dropped field shows.
StudentSummary FullSummary() {
  StudentSummary s;
  s.Student = {"S001", "Ama Mensah", "JHS 2", "F", 13, "Red House", "/data/assets/s001.png"};
  s.TermKey = "2025-2026 Term 2";
  s.Subjects = {{"Mathematics", 30, 45.5, 75.5, 61.2, "2", "Very Good", 3, 40, 2},
                {"French", 12.25, 20, 32.25, 50, "9", "Fail", 40, 41, 9}};
  s.TotalScore = 107.75;
  s.AverageScore = 53.9;
  s.OverallGrade = "6";
  s.OverallRemark = "Credit";
  s.Position = 7;
  s.ClassSize = 42;
  s.Meta = {"S001",  "2025-2026 Term 2", 58,          60,        "Good", "Keen",
            "Music", "Can do better",    "Promising", "Promoted"};
  s.Aggregate = 11;
  s.CoreRawScore = 75.5;
  s.PreviousTerm = PreviousTermSnapshot{"2025-2026 Term 1", 99.5, 49.8, 9, 14};
  return s;
}

// Starts from the defaults, so the bands and LevelSubjects keep their default content.
// CoreSubjects is present but empty while Subjects is filled, which gives the round trip a case
// where empty must not turn into absent.
Settings FullSettings() {
  Settings s = DefaultSettings();
  s.School = {"Akwaaba Basic", "Knowledge is light", "P.O. Box 12, Kumasi", "0244 000 000", "GES Ashanti",
              "/a/logo.png",   "Mr Boateng",         "/a/sig.png",          "/a/stamp.png"};
  s.ClassScoreMax = 30;
  s.ExamScoreMax = 70.5;
  s.ActiveSystem = kStanine;
  s.Subjects = std::vector<std::string>{"English Language", "Mathematics"};
  s.CoreSubjects = std::vector<std::string>{};
  s.Classes = {{"Basic 4", "Primary", "Mrs Owusu", "/a/owusu.png"}, {"JHS 1", "", "", ""}};
  s.PromotionMinAverage = 45.5;
  return s;
}

// Compares whole texts, so a renamed key, a changed order or an omitted empty field fails. An
// empty string, a zero age and a zero time are all written out, never left away. When a record
// gains a field, its text here has to change too.
TEST(JsonForm, KeysAreTheFieldNamesInDeclarationOrder) {
  // 250000000 nanoseconds is a quarter of a second, so the expected time ends in ".25Z" with the
  // trailing zeros dropped.
  ScoreRecord score{"S001", "JHS 2", "Mathematics", "2025-2026 Term 1",
                    30,     45.5,    "Mr Ofori",    At(kSample, 250000000, 0)};
  struct Case {
    const char* record;
    std::string json;
    const char* text;
  } cases[] = {
      {"SchoolInfo", Dump(FullSettings().School),
       R"({"Name":"Akwaaba Basic","Motto":"Knowledge is light","Address":"P.O. Box 12, Kumasi",)"
       R"("Phone":"0244 000 000","GESLine":"GES Ashanti","LogoPath":"/a/logo.png",)"
       R"("HeadteacherName":"Mr Boateng","HeadteacherSignaturePath":"/a/sig.png","StampPath":"/a/stamp.png"})"},
      {"ScoreBand", Dump(ScoreBand{39.5, 44, "8", "Pass"}),
       R"({"MinScore":39.5,"MaxScore":44,"Grade":"8","Remark":"Pass"})"},
      {"PercentileBand", Dump(PercentileBand{4, 1, "Excellent"}),
       R"({"CumPercent":4,"Grade":1,"Remark":"Excellent"})"},
      {"ClassInfo", Dump(ClassInfo{"Basic 4", "Primary", "Mrs Owusu", "/a/owusu.png"}),
       R"({"Name":"Basic 4","Level":"Primary","ClassTeacherName":"Mrs Owusu",)"
       R"("ClassTeacherSignaturePath":"/a/owusu.png"})"},
      {"Term", Dump(Term{"2025-2026 Term 3", "2025-2026", "Term 3", "Jul 23, 2026", "Sep 8, 2026", true}),
       R"({"Key":"2025-2026 Term 3","AcademicYear":"2025-2026","Label":"Term 3",)"
       R"("VacationDate":"Jul 23, 2026","ReopeningDate":"Sep 8, 2026","Current":true})"},
      {"Student never given sex, age or house", Dump(Student{"S9", "Kofi", "JHS 1", "", 0, "", ""}),
       R"({"ID":"S9","Name":"Kofi","Class":"JHS 1","Sex":"","Age":0,"HouseSection":"","PhotoPath":""})"},
      {"ScoreRecord", Dump(score),
       R"({"StudentID":"S001","Class":"JHS 2","Subject":"Mathematics","TermKey":"2025-2026 Term 1",)"
       R"("ClassScore":30,"ExamScore":45.5,"ImportedBy":"Mr Ofori","ImportedAt":"2026-12-15T14:05:03.25Z"})"},
      {"StudentTermMeta", Dump(FullSummary().Meta),
       R"({"StudentID":"S001","TermKey":"2025-2026 Term 2","DaysPresent":58,"TotalSchoolDays":60,)"
       R"("Conduct":"Good","Attitude":"Keen","Interest":"Music","ClassTeacherRemark":"Can do better",)"
       R"("HeadteacherRemark":"Promising","PromotionStatus":"Promoted"})"},
      {"SubjectResult", Dump(FullSummary().Subjects[0]),
       R"({"Subject":"Mathematics","ClassScore":30,"ExamScore":45.5,"Total":75.5,"ClassAverage":61.2,)"
       R"("Grade":"2","Remark":"Very Good","Position":3,"GroupSize":40,"FixedGrade":2})"},
      {"PreviousTermSnapshot", Dump(*FullSummary().PreviousTerm),
       R"({"TermKey":"2025-2026 Term 1","TotalScore":99.5,"AverageScore":49.8,"Position":9,"Aggregate":14})"},
      {"ImportOutcome", Dump(ImportOutcome{12, 3}), R"({"Inserted":12,"Skipped":3})"},
      {"ImportBatch with a zero time", Dump(ImportBatch{"JHS 2", "French", "", Timestamp{}, 41}),
       R"({"Class":"JHS 2","Subject":"French","ImportedBy":"","ImportedAt":"0001-01-01T00:00:00Z","RowCount":41})"},
      {"AttendanceRecord", Dump(AttendanceRecord{"S001", 58, 60}),
       R"({"StudentID":"S001","DaysPresent":58,"TotalSchoolDays":60})"},
      {"DispositionRecord", Dump(DispositionRecord{"S001", "Good", "Keen", "Music"}),
       R"({"StudentID":"S001","Conduct":"Good","Attitude":"Keen","Interest":"Music"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.json, c.text) << c.record;
}

// Each nested part must encode just as it does on its own, so the parts are compared with Dump of
// the same member. The second summary lacks the optional record and has an empty subject list.
TEST(JsonForm, NestedRecordsListsAndOptionals) {
  StudentSummary with = FullSummary();
  StudentSummary without = FullSummary();
  without.PreviousTerm.reset();
  without.Subjects.clear();

  Json j = Encode(with);
  std::vector<std::string> keys;
  // Iteration gives the keys in the order they are stored, so this also checks that the JSON
  // object keeps declaration order instead of sorting its keys.
  for (const auto& [key, value] : j.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"Student", "TermKey", "Subjects", "TotalScore", "AverageScore",
                                            "OverallGrade", "OverallRemark", "Position", "ClassSize", "Meta",
                                            "Aggregate", "CoreRawScore", "PreviousTerm"}));
  EXPECT_EQ(j["Student"].dump(), Dump(with.Student));
  EXPECT_EQ(j["Meta"].dump(), Dump(with.Meta));
  EXPECT_EQ(j["Subjects"][1].dump(), Dump(with.Subjects[1]));
  EXPECT_EQ(j["PreviousTerm"].dump(), Dump(*with.PreviousTerm));

  Json k = Encode(without);
  EXPECT_TRUE(k["PreviousTerm"].is_null());
  EXPECT_EQ(k["Subjects"].dump(), "[]");  // a list that is always built is never null
}

// In this direction the two states are kept apart: an absent list is null, an empty one is [].
// Readers of the JSON can therefore tell "not set" from "set to nothing".
TEST(JsonForm, AbsentListIsNullAndEmptyListIsEmptyArray) {
  EXPECT_EQ(Dump(LevelSubjects{"JHS", std::nullopt, std::nullopt}),
            R"({"Level":"JHS","Subjects":null,"CoreSubjects":null})");
  EXPECT_EQ(Dump(LevelSubjects{"JHS", std::vector<std::string>{}, std::vector<std::string>{"Mathematics"}}),
            R"({"Level":"JHS","Subjects":[],"CoreSubjects":["Mathematics"]})");

  // Going back, null and a missing key both mean absent, and only [] gives an empty list. A null
  // inside a list doesn't vanish: it becomes an empty string, so ["French",null] still has two
  // entries.
  struct Case {
    const char* json;
    OptionalList subjects;
  } cases[] = {
      {R"({"Level":"JHS","Subjects":null})", std::nullopt},
      {R"({"Level":"JHS"})", std::nullopt},
      {R"({"Level":"JHS","Subjects":[]})", std::vector<std::string>{}},
      {R"({"Level":"JHS","Subjects":["French",null]})", std::vector<std::string>{"French", ""}},
  };
  for (const auto& c : cases) {
    auto back = Decode<LevelSubjects>(Json::parse(c.json));
    ASSERT_TRUE(back) << c.json << ": " << back.error().message();
    EXPECT_EQ(back->Subjects, c.subjects) << c.json;
    EXPECT_EQ(back->CoreSubjects, std::nullopt) << c.json;
  }
}

// A real with a whole value inside the int64 range is written as an integer. The range is
// lopsided: -2^63 fits and is written in full, while +2^63 is one too large and stays in exponent
// form.
TEST(JsonForm, WholeRealsHaveNoFraction) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {40.0, "40"},
      {45.5, "45.5"},
      {0.1, "0.1"},
      {-3.0, "-3"},
      {0.0, "0"},
      {-0.0, "0"},
      {1e15, "1000000000000000"},
      {-9223372036854775808.0, "-9223372036854775808"},
      {9223372036854775808.0, "9.223372036854776e+18"},  // past int64: stays a real
      {1e300, "1e+300"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Dump(c.value), c.text) << c.value;
    auto back = Decode<double>(Json::parse(c.text));
    ASSERT_TRUE(back) << c.text;
    // -0.0 is written as "0" and comes back as plain zero. The row still passes because the two
    // zeros compare equal; the sign itself is lost.
    EXPECT_EQ(*back, c.value) << c.text;
  }
}

// The values need the full precision of a double or sit at its edges. 9007199254740993 is 2^53 +
// 1, which a double can't hold, so the literal is already rounded to 9007199254740992 and that is
// what must return. The largest double is whole but far beyond int64, so it has to travel as a
// real.
TEST(JsonForm, RealsRoundTripExactly) {
  for (double v : {45.5, 0.1, 1.0 / 3, 123456789.125, 1e-7, -61.25, 9007199254740993.0,
                   std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min()}) {
    // Each value goes through with both signs in a single record.
    ScoreBand band{v, -v, "", ""};
    auto back = ThroughText(band);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(*back, band) << v;
  }
}

// The clock time shown is UTC plus the offset. With 3600, 14:05:03 becomes 15:05:03+01:00; with
// -19800, which is five and a half hours west, it becomes 08:35:03-05:30. A zero offset is written
// as Z, and a fraction appears only when there are nanoseconds, without trailing zeros.
TEST(JsonForm, TimesAreRFC3339Text) {
  struct Case {
    Timestamp t;
    const char* text;
  } cases[] = {
      {Timestamp{}, "0001-01-01T00:00:00Z"},
      {At(kSample, 0, 0), "2026-12-15T14:05:03Z"},
      {At(kSample, 123456789, 0), "2026-12-15T14:05:03.123456789Z"},
      {At(kSample, 500000000, 3600), "2026-12-15T15:05:03.5+01:00"},
      {At(kSample, 0, -(5 * 3600 + 30 * 60)), "2026-12-15T08:35:03-05:30"},
  };
  for (const auto& c : cases) {
    ScoreRecord r;
    r.ImportedAt = c.t;
    Json j = Encode(r);
    EXPECT_EQ(j["ImportedAt"], c.text);
    auto back = Decode<ScoreRecord>(j);
    ASSERT_TRUE(back) << c.text << ": " << back.error().message();
    // Compares the whole Timestamp, which works because these values have no zone name.
    EXPECT_EQ(back->ImportedAt, c.t) << c.text;
  }
}

// RFC 3339 text carries an offset but no name, so "GMT" is gone after the trip. The fields are
// compared one by one because the whole value isn't expected to match.
TEST(JsonForm, TimeZoneAbbreviationDoesNotTravel) {
  Timestamp t = At(kSample, 0, 0);
  t.zone = "GMT";
  auto back = ThroughText(ImportBatch{"JHS 1", "French", "", t, 3});
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(back->ImportedAt.seconds, t.seconds);
  EXPECT_EQ(back->ImportedAt.offset, 0);
  EXPECT_EQ(back->ImportedAt.zone, "");
}

// Fixes the JSON of untouched defaults. Subjects and CoreSubjects must be null but Classes must be
// [], since the first two are optional lists and Classes is a plain one.
TEST(JsonForm, DefaultSettings) {
  Json j = Encode(DefaultSettings());
  std::vector<std::string> keys;
  for (const auto& [key, value] : j.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"School", "ClassScoreMax", "ExamScoreMax", "ActiveSystem",
                                            "FixedBands", "NaCCABands", "StanineBands", "LevelSubjects",
                                            "Subjects", "CoreSubjects", "Classes", "PromotionMinAverage"}));
  EXPECT_EQ(j["Subjects"].dump(), "null");
  EXPECT_EQ(j["CoreSubjects"].dump(), "null");
  EXPECT_EQ(j["Classes"].dump(), "[]");
  EXPECT_EQ(j["ClassScoreMax"].dump(), "40");
  EXPECT_EQ(j["ExamScoreMax"].dump(), "60");
  EXPECT_EQ(j["PromotionMinAverage"].dump(), "40");
  EXPECT_EQ(j["ActiveSystem"], "Custom Score Bands");
  // Also shows the number form inside nested records: 0 and 39 are reals in the band, yet they
  // appear without a fraction.
  EXPECT_EQ(j["FixedBands"][0].dump(), R"({"MinScore":0,"MaxScore":39,"Grade":"9","Remark":"Fail"})");
  EXPECT_EQ(j["StanineBands"][8].dump(), R"({"CumPercent":100,"Grade":9,"Remark":"Failed"})");
  ASSERT_EQ(j["LevelSubjects"].size(), 3u);
  EXPECT_EQ(j["LevelSubjects"][0]["Level"], "Kindergarten");
  EXPECT_EQ(j["LevelSubjects"][0]["Subjects"].size(), 5u);
  EXPECT_EQ(j["LevelSubjects"][0]["CoreSubjects"].dump(), "null");
  EXPECT_EQ(j["LevelSubjects"][1]["Level"], "Primary");
  EXPECT_EQ(j["LevelSubjects"][1]["CoreSubjects"].dump(), "null");
  EXPECT_EQ(j["LevelSubjects"][2]["CoreSubjects"].dump(),
            R"(["English Language","Mathematics","Integrated Science","Social Studies"])");
}

// Three starting points: the defaults, a filled record and a bare Settings{}, whose fields are not
// the defaults. The checks after the loop name the optional lists one by one, so a mix-up of
// absent and empty is reported at the field concerned.
TEST(JsonRoundTrip, SettingsComeBackEqual) {
  for (const Settings& s : {DefaultSettings(), FullSettings(), Settings{}}) {
    auto back = ThroughText(s);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(*back, s);
  }
  auto defaults = ThroughText(DefaultSettings());
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->Subjects, std::nullopt);
  EXPECT_EQ(defaults->CoreSubjects, std::nullopt);
  EXPECT_EQ(defaults->LevelSubjects[0].CoreSubjects, std::nullopt);
  auto full = ThroughText(FullSettings());
  ASSERT_TRUE(full);
  EXPECT_EQ(full->CoreSubjects, std::vector<std::string>{});  // present-empty stays present
}

// Covers the optional record when present, when absent in an otherwise full summary, and in a
// summary with nothing set. The last one also sends the zero times, counts and empty strings of
// nested records through the text.
TEST(JsonRoundTrip, StudentSummaryWithAndWithoutPreviousTerm) {
  StudentSummary without = FullSummary();
  without.PreviousTerm.reset();
  for (const StudentSummary& s : {FullSummary(), without, StudentSummary{}}) {
    auto back = ThroughText(s);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(*back, s);
  }
}

TEST(JsonRoundTrip, TextIsKeptByteForByte) {
  // Picks text that tends to break in transit: quotes and backslashes that JSON must escape,
  // percent signs that a format function would interpret, control characters, and emoji built from
  // several code points. The space after \x01 has to stay, since the c of "control" would
  // otherwise be read as one more hex digit.
  const std::vector<std::string> texts = {
      R"(Kwame "Kay" Mensah)",
      "100% sure, 50%s %d %q",
      R"(C:\Users\Ɛsi\photo.png)",
      "Ɔkwan ɛyɛ ŋ — Ɛ ɛ Ɔ ɔ",
      "👩🏾‍🏫 teacher 🎓",
      "tab\tnew line\nnul-free \x01 control",
      "",
  };
  for (const auto& text : texts) {
    // The same text goes into every string field, so the comparison of the whole record checks
    // each of them.
    Student s{text, text, text, text, 0, text, text};
    const std::string dumped = Dump(s);
    auto back = Decode<Student>(Json::parse(dumped));
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(back->Name, text);
    EXPECT_EQ(*back, s);
  }
  // Non-ASCII letters travel as UTF-8, not as \u escapes.
  EXPECT_EQ(Encode(std::string("Ɛsi 👩🏾‍🏫")).dump(), "\"Ɛsi 👩🏾‍🏫\"");
}

// A gap is never an error: a missing key and a null both leave the field at its zero value, at the
// root, in nested records and inside lists.
TEST(JsonDecode, MissingKeysAndNullsGiveZeroValues) {
  auto empty = Decode<StudentSummary>(Json::object());
  ASSERT_TRUE(empty) << empty.error().message();
  EXPECT_EQ(*empty, StudentSummary{});

  // Every field null, nested records too.
  Json nulls = Encode(FullSummary());
  // The loop variable refers to the element inside the object, so this overwrites every value in
  // place and keeps the keys.
  for (auto& [key, value] : nulls.items()) value = nullptr;
  auto fromNulls = Decode<StudentSummary>(nulls);
  ASSERT_TRUE(fromNulls) << fromNulls.error().message();
  EXPECT_EQ(*fromNulls, StudentSummary{});

  // A null root gives a bare Settings{}, not DefaultSettings(). Code that wants the defaults has
  // to ask for them itself.
  auto root = Decode<Settings>(Json(nullptr));
  ASSERT_TRUE(root) << root.error().message();
  EXPECT_EQ(*root, Settings{});

  // Key stays empty although the year and label are given: decoding copies what is there and
  // doesn't derive one field from others.
  auto term = Decode<Term>(Json::parse(R"({"AcademicYear":"2025-2026","Label":"Term 1"})"));
  ASSERT_TRUE(term) << term.error().message();
  EXPECT_EQ(*term, (Term{"", "2025-2026", "Term 1", "", "", false}));

  // Within a list, null and {} each become a zero record, so the length stays 2 and later entries
  // keep their index.
  auto partial = Decode<StudentSummary>(Json::parse(R"({"Meta":{"DaysPresent":5},"Subjects":[null,{}]})"));
  ASSERT_TRUE(partial) << partial.error().message();
  EXPECT_EQ(partial->Meta.DaysPresent, 5);
  EXPECT_EQ(partial->Meta.StudentID, "");
  EXPECT_EQ(partial->Subjects, (std::vector<SubjectResult>{{}, {}}));
  EXPECT_EQ(partial->PreviousTerm, std::nullopt);
}

// "name" comes after "Name" in the text, so matching without regard to case would let "lower"
// overwrite "JHS 1". The null teacher name simply becomes an empty string.
TEST(JsonDecode, UnknownKeysAreIgnoredAndKeysAreCaseSensitive) {
  auto c = Decode<ClassInfo>(Json::parse(
      R"({"Extra":{"deep":[1,2]},"Name":"JHS 1","name":"lower","Level":"JHS","ClassTeacherName":null})"));
  ASSERT_TRUE(c) << c.error().message();
  EXPECT_EQ(*c, (ClassInfo{"JHS 1", "JHS", "", ""}));
}

// A real field takes integers as well. Decoding doesn't judge the meaning of a number either: a
// minimum average of -1 passes.
TEST(JsonDecode, NumbersOfEitherKindWhereTheyFit) {
  auto s =
      Decode<Settings>(Json::parse(R"({"ClassScoreMax":40,"ExamScoreMax":60.25,"PromotionMinAverage":-1})"));
  ASSERT_TRUE(s) << s.error().message();
  EXPECT_EQ(s->ClassScoreMax, 40.0);
  EXPECT_EQ(s->ExamScoreMax, 60.25);
  EXPECT_EQ(s->PromotionMinAverage, -1.0);

  // An integer field takes a real if it is whole, and the last two rows are the ends of the int64
  // range. The real 12.5 and numbers past those ends are refused in the next test.
  struct Case {
    const char* json;
    std::int64_t age;
  } cases[] = {
      {R"({"Age":12})", 12},
      {R"({"Age":-3})", -3},
      {R"({"Age":40.0})", 40},  // the page's numbers do not tell 40 from 40.0
      {R"({"Age":9223372036854775807})", std::numeric_limits<std::int64_t>::max()},
      {R"({"Age":-9223372036854775808})", std::numeric_limits<std::int64_t>::min()},
  };
  for (const auto& c : cases) {
    auto st = Decode<Student>(Json::parse(c.json));
    ASSERT_TRUE(st) << c.json << ": " << st.error().message();
    EXPECT_EQ(st->Age, c.age) << c.json;
  }
}

// The path starts with the type name, joins fields with dots and puts list positions in brackets,
// counted from 0. Lists, optionals and maps add no name of their own, so a bad second student
// reads "[1].Name", and a bare string has no path at all. A map key appears quoted in brackets.
TEST(JsonDecode, WrongTypeNamesTheFieldPath) {
  struct Case {
    const char* json;
    // A pointer to the ErrorOf instance for the row's type, so one loop can decode into many
    // different types.
    std::string (*decode)(const Json&);
    const char* message;
  } cases[] = {
      {R"({"ClassScoreMax":"40"})", ErrorOf<Settings>,
       "Settings.ClassScoreMax: expected a number, got string"},
      {R"({"School":{"Name":5}})", ErrorOf<Settings>, "Settings.School.Name: expected a string, got number"},
      {R"({"School":[]})", ErrorOf<Settings>, "Settings.School: expected an object, got array"},
      {R"({"Classes":[{},{},{"Name":true}]})", ErrorOf<Settings>,
       "Settings.Classes[2].Name: expected a string, got boolean"},
      {R"({"Classes":{}})", ErrorOf<Settings>, "Settings.Classes: expected an array, got object"},
      {R"({"Subjects":"Maths"})", ErrorOf<Settings>, "Settings.Subjects: expected an array, got string"},
      {R"({"LevelSubjects":[{"Subjects":["French",1]}]})", ErrorOf<Settings>,
       "Settings.LevelSubjects[0].Subjects[1]: expected a string, got number"},
      {R"({"StanineBands":[{"Grade":4.5}]})", ErrorOf<Settings>,
       "Settings.StanineBands[0].Grade: expected an integer, got 4.5"},
      {R"([])", ErrorOf<Settings>, "Settings: expected an object, got array"},
      {R"("Settings")", ErrorOf<Settings>, "Settings: expected an object, got string"},
      {R"({"Age":"12"})", ErrorOf<Student>, "Student.Age: expected an integer, got string"},
      {R"({"Age":12.5})", ErrorOf<Student>, "Student.Age: expected an integer, got 12.5"},
      {R"({"Age":1e19})", ErrorOf<Student>, "Student.Age: integer 10000000000000000000 out of range"},
      {R"({"Age":9223372036854775808})", ErrorOf<Student>,
       "Student.Age: integer 9223372036854775808 out of range"},
      {R"({"Current":1})", ErrorOf<Term>, "Term.Current: expected a boolean, got number"},
      {R"({"Current":"true"})", ErrorOf<Term>, "Term.Current: expected a boolean, got string"},
      {R"({"ImportedAt":"yesterday"})", ErrorOf<ScoreRecord>,
       R"(ScoreRecord.ImportedAt: parse RFC 3339 time "yesterday")"},
      {R"({"ImportedAt":"2026-12-15 14:05:03Z"})", ErrorOf<ScoreRecord>,
       R"(ScoreRecord.ImportedAt: parse RFC 3339 time "2026-12-15 14:05:03Z")"},
      {R"({"ImportedAt":0})", ErrorOf<ScoreRecord>,
       "ScoreRecord.ImportedAt: expected RFC 3339 time text, got number"},
      {R"({"PreviousTerm":{"Position":"1"}})", ErrorOf<StudentSummary>,
       "StudentSummary.PreviousTerm.Position: expected an integer, got string"},
      {R"({"PreviousTerm":5})", ErrorOf<StudentSummary>,
       "StudentSummary.PreviousTerm: expected an object, got number"},
      {R"({"Subjects":[{"Total":"75"}]})", ErrorOf<StudentSummary>,
       "StudentSummary.Subjects[0].Total: expected a number, got string"},
      {R"({"Meta":{"DaysPresent":true}})", ErrorOf<StudentSummary>,
       "StudentSummary.Meta.DaysPresent: expected an integer, got boolean"},
      {R"({"Student":{"ID":["S1"]}})", ErrorOf<StudentSummary>,
       "StudentSummary.Student.ID: expected a string, got array"},
      {R"([{},{"Name":1}])", ErrorOf<std::vector<Student>>, "[1].Name: expected a string, got number"},
      {R"(5)", ErrorOf<std::string>, "expected a string, got number"},
      {R"({"Name":{}})", ErrorOf<std::optional<ClassInfo>>, "ClassInfo.Name: expected a string, got object"},
      {R"({"Maths":"x"})", ErrorOf<std::map<std::string, double>>,
       R"(["Maths"]: expected a number, got string)"},
  };
  // For integer fields the message depends on the fault: a wrong kind names the kind, a fractional
  // number shows its value, and a whole number past int64 is called out of range. That is why 1e19
  // appears written out as 10000000000000000000.
  for (const auto& c : cases) EXPECT_EQ(c.decode(Json::parse(c.json)), c.message) << c.json;
}

TEST(JsonOtherValues, ScalarsListsOptionalsAndMaps) {
  EXPECT_EQ(Dump(std::vector<std::int64_t>{}), "[]");
  EXPECT_EQ(Dump(std::optional<Term>{}), "null");
  EXPECT_EQ(Dump(true), "true");
  EXPECT_EQ(Dump(std::int64_t{-7}), "-7");

  std::map<std::string, double> sorted{{"b", 2.5}, {"a", 1}};
  EXPECT_EQ(Dump(sorted), R"({"a":1,"b":2.5})");
  // An unordered map iterates in no fixed order, so its keys are sorted before writing. Without
  // that the same data could give different text from one run to another.
  std::unordered_map<std::string, std::int64_t> unordered{{"z", 1}, {"m", 2}, {"a", 3}, {"q", 4}};
  EXPECT_EQ(Dump(unordered), R"({"a":3,"m":2,"q":4,"z":1})");
  auto back = ThroughText(unordered);
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(*back, unordered);

  // "Primary" maps to an empty list, and the entry must survive the trip along with its key.
  std::map<std::string, std::vector<ClassInfo>> nested{{"JHS", {{"JHS 1", "JHS", "", ""}}}, {"Primary", {}}};
  auto nestedBack = ThroughText(nested);
  ASSERT_TRUE(nestedBack) << nestedBack.error().message();
  EXPECT_EQ(*nestedBack, nested);

  // The null entry becomes a zero Term in the middle, which keeps the third term in third place.
  auto terms = Decode<std::vector<Term>>(Json::parse(R"([{"Key":"a"},null,{"Current":true}])"));
  ASSERT_TRUE(terms) << terms.error().message();
  EXPECT_EQ(*terms, (std::vector<Term>{{"a", "", "", "", "", false}, {}, {"", "", "", "", "", true}}));
}

}  // namespace
}  // namespace ruro::models

// Records of other modules declare their table in their own namespace.
namespace ruro::elsewhere {
// Mixes a number, an optional list and a list of records from models, so the outer table has to
// work with a record type declared in another namespace. The comparison operator is there for
// EXPECT_EQ on the decoded value.
struct Preview {
  std::int64_t NewCount = 0;
  models::OptionalList Errors;
  std::vector<models::Student> Rows;
  friend bool operator==(const Preview&, const Preview&) = default;
};
// Lists the fields in the order of the struct, and the test below expects the keys in that same
// order. It stands after the struct, in the same namespace and outside the unnamed one.
RURO_JSON_RECORD(Preview, NewCount, Errors, Rows)

struct One {
  double Value = 0;
};
// The smallest table, with a single field.
RURO_JSON_RECORD(One, Value)

namespace {

// Encode and Decode are called with their models:: prefix, but the record's own table is found
// although it lives in this namespace.
TEST(JsonOtherModules, RecordDeclaredOutsideModels) {
  Preview p{3, std::vector<std::string>{"row 2: bad score"}, {{"S1", "Ama", "", "", 0, "", ""}}};
  EXPECT_EQ(models::Encode(p).dump(),
            R"({"NewCount":3,"Errors":["row 2: bad score"],"Rows":[{"ID":"S1","Name":"Ama","Class":"",)"
            R"("Sex":"","Age":0,"HouseSection":"","PhotoPath":""}]})");
  auto back = models::Decode<Preview>(models::Encode(p));
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(*back, p);
  // The path begins with "Preview" without its namespace and runs on into the Student record, so
  // errors read the same across module borders.
  EXPECT_EQ(models::Decode<Preview>(models::Json::parse(R"({"Rows":[{"Age":"x"}]})")).error().message(),
            "Preview.Rows[0].Age: expected an integer, got string");

  // This struct has no comparison operator, so only its text is checked.
  EXPECT_EQ(models::Encode(One{2.5}).dump(), R"({"Value":2.5})");
}

}  // namespace
}  // namespace ruro::elsewhere
