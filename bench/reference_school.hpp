// The reference school the benchmarks measure against: 2,000 learners in 20 JHS
// classes of 100, the 10 default JHS subjects, and 9 terms (three academic years)
// of scores and term records (attendance, ratings, remarks, promotion statuses).
// The same school on every run: the data come from a fixed seed. It is built once
// per version into a folder under the temporary folder and reused by later runs,
// so only the first run pays for it.
// Not thread-safe: call ReferenceSchool() before starting threads.
#pragma once

#include <string>
#include <vector>

namespace ruro::bench {

struct School {
  std::string data_dir;              // a data folder: radaruv-ruro.db inside
  std::vector<std::string> classes;  // "JHS 1A" … in creation order
  std::vector<std::string> terms;    // term keys, oldest first; the last is the current term
  double build_seconds = 0;          // time this process spent building it; 0 when reused

  // The id of the n-th learner (0-based) of the class at class_index.
  static std::string LearnerID(std::size_t class_index, int n);
};

inline constexpr int kLearnersPerClass = 100;

// The school, built on the first call. A school that cannot be built stops the
// program with a message: no benchmark means anything without it.
const School& ReferenceSchool();

}  // namespace ruro::bench
