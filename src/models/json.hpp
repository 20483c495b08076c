// The JSON form of the records, as the page sees them on the bridge: one object
// per record, keys spelled as the fields and in field order, absent lists and
// optionals as null, whole reals without a fraction, times as RFC 3339 text.
//
//   Json j = Encode(settings);
//   Result<Settings> back = Decode<Settings>(j);
//
// Decoding is lenient about what is missing (a missing key or null gives the zero
// value, unknown keys are ignored) and strict about types: a wrong type fails with
// the field's path, "Settings.Classes[2].Name: expected a string, got number".
//
// A record becomes encodable by one line beside its definition, in its own namespace:
//   RURO_JSON_RECORD(ClassInfo, Name, Level, ClassTeacherName, ClassTeacherSignaturePath)
#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <exception>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/gofmt.hpp"
#include "base/time_text.hpp"
#include "error/error.hpp"
#include "models/models.hpp"

namespace ruro::models {

using Json = nlohmann::ordered_json;

namespace json_detail {

// One entry of a record's field table: the JSON key and the member it maps to.
template <class R, class M>
struct Field {
  const char* name;
  M R::*member;
};
template <class R, class M>
constexpr Field<R, M> MakeField(const char* name, M R::*member) {
  return {name, member};
}

// A record's name (the root of error paths) and its fields in declaration order.
template <class... F>
struct Table {
  const char* name;
  std::tuple<F...> fields;
};
template <class... F>
constexpr Table<F...> MakeTable(const char* name, F... fields) {
  return {name, std::tuple<F...>(fields...)};
}

// A record is any type for which RURO_JSON_RECORD declared a table (found by ADL).
template <class T>
concept Record = requires(const T* p) {
  RuroJsonTable(p);
};

// Why a value did not decode: where (relative, built on the way out) and what.
struct Problem {
  std::string path;
  std::string what;
  Problem&& Under(std::string_view segment) && {
    path.insert(0, segment);
    return std::move(*this);
  }
};
// No value on success.
using Status = std::optional<Problem>;

// "expected <expected>, got <JSON type>"
Problem Mismatch(std::string_view expected, const Json& got);
// "<root><path>: <what>", without a leading dot and without the colon when there is no path.
std::string Describe(std::string_view root, const Problem& problem);

// Codec<T>::Put(value) -> Json and Codec<T>::Read(non-null json, out) -> Status.
template <class T>
struct Codec;

// Null stands for the zero value everywhere: a list element, a field, the root.
template <class T>
Status ReadAny(const Json& j, T& out) {
  if (j.is_null()) {
    out = T{};
    return std::nullopt;
  }
  return Codec<T>::Read(j, out);
}

template <>
struct Codec<std::string> {
  static Json Put(const std::string& v) { return v; }
  static Status Read(const Json& j, std::string& out);
};

template <>
struct Codec<bool> {
  static Json Put(bool v) { return v; }
  static Status Read(const Json& j, bool& out);
};

template <>
struct Codec<double> {
  static Json Put(double v);
  static Status Read(const Json& j, double& out);
};

template <>
struct Codec<Timestamp> {
  static Json Put(const Timestamp& v) { return FormatRFC3339(v); }
  static Status Read(const Json& j, Timestamp& out);
};

// A whole JSON number (40, or 40.0 from a page that does not tell them apart) that fits.
Status ReadWhole(const Json& j, std::int64_t& out);

template <class T>
requires(std::integral<T> && !std::same_as<T, bool>) struct Codec<T> {
  static Json Put(T v) { return v; }
  static Status Read(const Json& j, T& out) {
    std::int64_t whole = 0;
    if (auto problem = ReadWhole(j, whole)) return problem;
    if (!std::in_range<T>(whole)) return Problem{"", "integer " + j.dump() + " out of range"};
    out = static_cast<T>(whole);
    return std::nullopt;
  }
};

template <class E>
struct Codec<std::vector<E>> {
  static Json Put(const std::vector<E>& v) {
    Json a = Json::array();
    for (const auto& e : v) a.push_back(Codec<E>::Put(e));
    return a;
  }
  static Status Read(const Json& j, std::vector<E>& out) {
    if (!j.is_array()) return Mismatch("an array", j);
    out.clear();
    out.reserve(j.size());
    for (std::size_t i = 0; i < j.size(); ++i) {
      E e{};
      if (auto problem = ReadAny(j[i], e)) return std::move(*problem).Under("[" + std::to_string(i) + "]");
      out.push_back(std::move(e));
    }
    return std::nullopt;
  }
};

// Absent is null; present-but-empty stays [] (the caller built it empty).
template <class T>
struct Codec<std::optional<T>> {
  static Json Put(const std::optional<T>& v) { return v ? Codec<T>::Put(*v) : Json(nullptr); }
  static Status Read(const Json& j, std::optional<T>& out) { return Codec<T>::Read(j, out.emplace()); }
};

// Maps keyed by text are objects; keys come out sorted so the text is stable.
template <class Map>
struct MapCodec {
  using V = typename Map::mapped_type;
  static Json Put(const Map& v) {
    std::vector<const typename Map::value_type*> entries;
    entries.reserve(v.size());
    for (const auto& entry : v) entries.push_back(&entry);
    std::sort(entries.begin(), entries.end(), [](auto* a, auto* b) { return a->first < b->first; });
    Json o = Json::object();
    for (const auto* entry : entries) o.emplace(entry->first, Codec<V>::Put(entry->second));
    return o;
  }
  static Status Read(const Json& j, Map& out) {
    if (!j.is_object()) return Mismatch("an object", j);
    out.clear();
    for (const auto& [key, value] : j.items()) {
      V v{};
      if (auto problem = ReadAny(value, v)) return std::move(*problem).Under("[" + Quote(key) + "]");
      out.insert_or_assign(key, std::move(v));
    }
    return std::nullopt;
  }
};
template <class V>
struct Codec<std::map<std::string, V>> : MapCodec<std::map<std::string, V>> {};
template <class V>
struct Codec<std::unordered_map<std::string, V>> : MapCodec<std::unordered_map<std::string, V>> {};

template <Record T>
struct Codec<T> {
  static constexpr auto kTable = RuroJsonTable(static_cast<const T*>(nullptr));

  static Json Put(const T& v) {
    Json o = Json::object();
    std::apply([&](const auto&... f) { (o.emplace(f.name, PutMember(v.*f.member)), ...); }, kTable.fields);
    return o;
  }

  static Status Read(const Json& j, T& out) {
    if (!j.is_object()) return Mismatch("an object", j);
    Status status;
    // Stops at the first field that fails.
    std::apply([&](const auto&... f) { (ReadField(j, f, out, status) && ...); }, kTable.fields);
    return status;
  }

 private:
  template <class M>
  static Json PutMember(const M& v) {
    return Codec<M>::Put(v);
  }

  static bool ReadField(const Json& j, const auto& f, T& out, Status& status) {
    const auto it = j.find(f.name);
    if (it == j.end()) return true;
    if (auto problem = ReadAny(*it, out.*f.member)) {
      status = std::move(*problem).Under(std::string(".") + f.name);
      return false;
    }
    return true;
  }
};

// The name error paths start with: the record's own name, or nothing for other values.
template <class T>
struct Root {
  static constexpr std::string_view kName = "";
};
template <Record T>
struct Root<T> {
  static constexpr std::string_view kName = Codec<T>::kTable.name;
};
template <class T>
struct Root<std::optional<T>> : Root<T> {};

}  // namespace json_detail

template <class T>
Json Encode(const T& value) {
  return json_detail::Codec<T>::Put(value);
}

template <class T>
Result<T> Decode(const Json& j) {
  T out{};
  try {
    if (auto problem = json_detail::ReadAny(j, out)) {
      return Fail(json_detail::Describe(json_detail::Root<T>::kName, *problem));
    }
  } catch (const std::exception& e) {
    return Fail(json_detail::Describe(json_detail::Root<T>::kName, {"", e.what()}));
  }
  return out;
}

}  // namespace ruro::models

// RURO_JSON_RECORD(Type, Field, ...) declares Type's field table, in Type's namespace.
// The helper macros below apply RURO_JSON_FIELD to each name (up to 64 fields): each
// RURO_JSON_EXPAND level rescans its argument, letting the deferred AGAIN call recurse.
#define RURO_JSON_RECORD(Type, ...)                                                              \
  constexpr auto RuroJsonTable(const Type*) {                                                    \
    using R = Type;                                                                              \
    return ::ruro::models::json_detail::MakeTable(#Type, RURO_JSON_FOR_EACH_FIELD(__VA_ARGS__)); \
  }
#define RURO_JSON_FIELD(name) ::ruro::models::json_detail::MakeField(#name, &R::name)

#define RURO_JSON_PARENS ()
#define RURO_JSON_EXPAND(...) \
  RURO_JSON_EXPAND3(RURO_JSON_EXPAND3(RURO_JSON_EXPAND3(RURO_JSON_EXPAND3(__VA_ARGS__))))
#define RURO_JSON_EXPAND3(...) \
  RURO_JSON_EXPAND2(RURO_JSON_EXPAND2(RURO_JSON_EXPAND2(RURO_JSON_EXPAND2(__VA_ARGS__))))
#define RURO_JSON_EXPAND2(...) \
  RURO_JSON_EXPAND1(RURO_JSON_EXPAND1(RURO_JSON_EXPAND1(RURO_JSON_EXPAND1(__VA_ARGS__))))
#define RURO_JSON_EXPAND1(...) __VA_ARGS__
#define RURO_JSON_FOR_EACH_FIELD(...) __VA_OPT__(RURO_JSON_EXPAND(RURO_JSON_FIELD_STEP(__VA_ARGS__)))
#define RURO_JSON_FIELD_STEP(first, ...) \
  RURO_JSON_FIELD(first) __VA_OPT__(, RURO_JSON_FIELD_AGAIN RURO_JSON_PARENS(__VA_ARGS__))
#define RURO_JSON_FIELD_AGAIN() RURO_JSON_FIELD_STEP

namespace ruro::models {

RURO_JSON_RECORD(SchoolInfo, Name, Motto, Address, Phone, GESLine, LogoPath, HeadteacherName,
                 HeadteacherSignaturePath, StampPath)
RURO_JSON_RECORD(ScoreBand, MinScore, MaxScore, Grade, Remark)
RURO_JSON_RECORD(PercentileBand, CumPercent, Grade, Remark)
RURO_JSON_RECORD(LevelSubjects, Level, Subjects, CoreSubjects)
RURO_JSON_RECORD(ClassInfo, Name, Level, ClassTeacherName, ClassTeacherSignaturePath)
RURO_JSON_RECORD(Settings, School, ClassScoreMax, ExamScoreMax, ActiveSystem, FixedBands, NaCCABands,
                 StanineBands, LevelSubjects, Subjects, CoreSubjects, Classes, PromotionMinAverage)
RURO_JSON_RECORD(Term, Key, AcademicYear, Label, VacationDate, ReopeningDate, Current)
RURO_JSON_RECORD(Student, ID, Name, Class, Sex, Age, HouseSection, PhotoPath)
RURO_JSON_RECORD(ScoreRecord, StudentID, Class, Subject, TermKey, ClassScore, ExamScore, ImportedBy,
                 ImportedAt)
RURO_JSON_RECORD(StudentTermMeta, StudentID, TermKey, DaysPresent, TotalSchoolDays, Conduct, Attitude,
                 Interest, ClassTeacherRemark, HeadteacherRemark, PromotionStatus)
RURO_JSON_RECORD(SubjectResult, Subject, ClassScore, ExamScore, Total, ClassAverage, Grade, Remark, Position,
                 GroupSize, FixedGrade)
RURO_JSON_RECORD(PreviousTermSnapshot, TermKey, TotalScore, AverageScore, Position, Aggregate)
RURO_JSON_RECORD(StudentSummary, Student, TermKey, Subjects, TotalScore, AverageScore, OverallGrade,
                 OverallRemark, Position, ClassSize, Meta, Aggregate, CoreRawScore, PreviousTerm)
RURO_JSON_RECORD(ImportOutcome, Inserted, Skipped)
RURO_JSON_RECORD(ImportBatch, Class, Subject, ImportedBy, ImportedAt, RowCount)
RURO_JSON_RECORD(HistoryLine, Class, Subject, ImportedBy, ImportedAt, RowCount, Source, Change)
RURO_JSON_RECORD(AttendanceRecord, StudentID, DaysPresent, TotalSchoolDays)
RURO_JSON_RECORD(DispositionRecord, StudentID, Conduct, Attitude, Interest)

}  // namespace ruro::models
