// The page issues calls in parallel; the bridge runs each on its own thread.
#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "fixture.hpp"

namespace ruro::app::testing {
namespace {

using ConcurrencyTest = AppTest;

// Two threads play each of the eight roles picked by t % 8. Threads 0 and 8 import scores, and 1
// and 9 save term records. The checks after the join rely on these numbers, and last[9] needs at
// least ten threads.
constexpr int kThreads = 16;

// Each writer owns one subject (scores) or one learner (term record), so the last
// value it wrote is the value that must remain; readers check what they see is whole.
TEST_F(ConcurrencyTest, MixedReadsAndWritesFromManyThreads) {
  UseTerm("2024/2025", "Term 1");
  Import(ScoreSheet({"S1,Ama,30,50", "S2,Kofi,20,40", "S3,Esi,25,45", "S4,Yaw,10,20"}), "JHS 1",
         "Mathematics");

  std::atomic<bool> stop{false};
  std::atomic<int> calls{0};
  std::mutex failures_mu;
  std::vector<std::string> failures;
  // Only roles 0 and 1 fill this in. Each thread writes its own element and the test reads them
  // after the join, so no lock is needed.
  std::vector<int> last(kThreads, -1);  // the last iteration each writer committed

  // Runs on the worker threads, so an error is noted in the list instead of ending the test, and
  // the caller gets a null Json to test for. The count can be relaxed because only its total is
  // read, after the join.
  const auto check = [&](int thread, const char* op, const Json& args) -> Json {
    auto result = Call(op, args);
    calls.fetch_add(1, std::memory_order_relaxed);
    if (!result) {
      std::lock_guard lock(failures_mu);
      failures.push_back(fmt::format("thread {} {}: {}", thread, op, result.error().message()));
      return nullptr;
    }
    return *result;
  };
  const auto fail = [&](std::string what) {
    std::lock_guard lock(failures_mu);
    failures.push_back(std::move(what));
  };

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // The flag is tested only between rounds. A round that has begun finishes its calls, which
      // keeps last[t] in step with what was stored.
      for (int i = 0; !stop.load(); ++i) {
        switch (t % 8) {
          case 0: {  // a subject of its own, rewritten each round
            // The remainders keep class scores within 0 to 40 and exam scores within 0 to 60.
            // Round 100, for example, writes 18 and 39.
            const std::string sheet = ScoreSheet(
                {fmt::format("S1,Ama,{},{}", i % 41, i % 61), fmt::format("S2,Kofi,{},1", i % 41)});
            if (check(t, "CommitImport",
                      Json::array({sheet, "JHS 1", fmt::format("Subject {}", t), "", true}))
                    .is_null()) {
              // Leaves the switch, not the loop. last[t] keeps the earlier round, since this one
              // was not committed.
              break;
            }
            last[t] = i;
            break;
          }
          case 1: {  // one learner's term record, read back at once
            // Thread 1 has S3 and thread 9 has S4. No other role saves a term record for these
            // two, so the read must return exactly this round's values.
            const std::string id = t == 1 ? "S3" : "S4";
            const Json meta = {
                {"StudentID", id}, {"DaysPresent", i}, {"Conduct", fmt::format("round {}", i)}};
            check(t, "SaveStudentTermMeta", Json::array({meta}));
            const Json got = check(t, "GetStudentTermMeta", Json::array({id}));
            if (got.is_null() || got["DaysPresent"] != i || got["Conduct"] != fmt::format("round {}", i)) {
              fail(fmt::format("thread {} read back {}", t, got.dump()));
            }
            last[t] = i;
            break;
          }
          case 2:
            // Threads 2 and 10 both write these learners, so the final text may be from either.
            // Both learners get the same text in one call, so the end check compares them with
            // each other.
            check(t, "BulkSaveDisposition",
                  Json::array({{{{"StudentID", "S1"}, {"Attitude", fmt::format("a{}", i)}},
                                {{"StudentID", "S2"}, {"Attitude", fmt::format("a{}", i)}}}}));
            break;
          case 3: {
            // Every import names only learners S1 to S4, so the class has four at any moment.
            const Json summary = check(t, "GetClassSummary", Json::array({"JHS 1"}));
            if (!summary.is_null() && summary.size() != 4) fail(fmt::format("class of {}", summary.size()));
            break;
          }
          case 4: {
            const Json card = check(t, "GetReportCard", Json::array({"S1"}));
            if (!card.is_null() && card["Summary"]["Student"]["ID"] != "S1") fail("card of another learner");
            break;
          }
          case 5:
            check(t, "GetSettings", Json::array());
            check(t, "ListTerms", Json::array());
            check(t, "CurrentTerm", Json::array());
            break;
          case 6:
            check(t, "GetRoster", Json::array({"JHS 1"}));
            check(t, "PreviewImport", Json::array({ScoreSheet({"S1,Ama,1,1"}), "JHS 1", "Mathematics"}));
            break;
          case 7:
            // Writes the same figures each round to learners whose attitude role 2 is changing. S1
            // must therefore end with 50 days present, whatever the order of the calls.
            check(t, "CommitAttendanceImport", Json::array({AttendanceSheet({"S1,50,64", "S2,60,64"})}));
            check(t, "GetImportHistory", Json::array());
            break;
        }
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  stop = true;
  // Joining makes the writes to last visible here and ensures no call is still running when the
  // stored values are read.
  for (auto& th : threads) th.join();

  EXPECT_EQ(failures, std::vector<std::string>{});
  EXPECT_GT(calls.load(), kThreads);

  // Every writer's last value is the one stored.
  const Json summary = Ok("GetClassSummary", Json::array({"JHS 1"}));
  ASSERT_EQ(summary.size(), 4u);
  const Json& ama = summary[0];
  for (int t = 0; t < kThreads; t += 8) {
    // Stops before a -1 could be used as a round number in the remainders below.
    ASSERT_GE(last[t], 0) << "writer " << t << " never committed";
    bool found = false;
    for (const auto& s : ama["Subjects"]) {
      if (s["Subject"] != fmt::format("Subject {}", t)) continue;
      found = true;
      EXPECT_EQ(s["ClassScore"], last[t] % 41) << t;
      EXPECT_EQ(s["ExamScore"], last[t] % 61) << t;
    }
    EXPECT_TRUE(found) << t;
  }
  EXPECT_EQ(Ok("GetStudentTermMeta", Json::array({"S3"}))["DaysPresent"], last[1]);
  EXPECT_EQ(Ok("GetStudentTermMeta", Json::array({"S4"}))["DaysPresent"], last[9]);
  const Json s1 = Ok("GetStudentTermMeta", Json::array({"S1"}));
  EXPECT_EQ(s1["DaysPresent"], 50);
  EXPECT_EQ(Ok("GetStudentTermMeta", Json::array({"S2"}))["Attitude"], s1["Attitude"])
      << "a disposition list is stored whole";
}

}  // namespace
}  // namespace ruro::app::testing
