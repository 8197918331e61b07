/*
 * Drives the pause for a failing receiver through scripted outcomes on made-up times, so nothing
 * waits on a real clock. Each case records its steps in order, checking after each whether waiting
 * rows may go at once, and then asks at chosen seconds whether the pause still holds. Steps and
 * probes are seconds from one shared start.
 */
#include "notify/receiver_pause.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using notify::ReceiverPause;
using outbound::Outcome;

struct step {
  Outcome outcome;
  int atSecond;
  bool resumes = false;  // Record says the waiting rows may go at once
};

// Probes come in pairs around an edge where a pause ends: the last paused second and the first
// free one.
struct probe {
  int atSecond;
  bool paused;
};

struct pauseCase {
  const char* name;
  std::vector<step> steps;
  std::vector<probe> probes;  // after the last step
};

// The expected edges in the cases follow from this length, so changing it means changing them too.
constexpr auto kLength = std::chrono::seconds(60);

class NotifyReceiverPause : public testing::TestWithParam<pauseCase> {};

TEST_P(NotifyReceiverPause, FollowsTheOutcomes) {
  const ReceiverPause::Clock::time_point start{std::chrono::hours(1)};
  ReceiverPause pause(kLength);
  for (const step& s : GetParam().steps) {
    // Record changes the pause's state, so it is called exactly once per step; the message names
    // the outcome and the second that failed.
    EXPECT_EQ(pause.Record(s.outcome, start + std::chrono::seconds(s.atSecond)), s.resumes)
        << outbound::OutcomeWord(s.outcome) << " at " << s.atSecond;
  }
  for (const probe& p : GetParam().probes) {
    EXPECT_EQ(pause.Paused(start + std::chrono::seconds(p.atSecond)), p.paused) << "at " << p.atSecond;
  }
}

// Three failures in a row, of any mix of timeout, connect and TLS, start a pause of 60 s from the
// last: failures at 0, 10 and 20 pause through 79 and free 80. An HTTP status, a refused mail or a
// delivery ends the run. A failure after the pause needs no new run of three, so one at 70 pauses
// until 130, and one at 10 during a pause moves its end from 60 to 70. Only the first delivery
// after a pause resumes, even when a mere answer came between.
INSTANTIATE_TEST_SUITE_P(
    Cases, NotifyReceiverPause,
    testing::Values(
        pauseCase{"NothingYet", {}, {{0, false}}},
        pauseCase{"TwoTimeOutsAreNotEnough", {{Outcome::kTimeout, 0}, {Outcome::kTimeout, 10}}, {{10, false}}},
        pauseCase{"ThreeTimeOutsPauseForTheLength",
                  {{Outcome::kTimeout, 0}, {Outcome::kTimeout, 10}, {Outcome::kTimeout, 20}},
                  {{20, true}, {79, true}, {80, false}}},
        pauseCase{"ConnectAndTlsCountAlike",
                  {{Outcome::kConnect, 0}, {Outcome::kTls, 1}, {Outcome::kConnect, 2}},
                  {{2, true}, {62, false}}},
        pauseCase{"AnHttpStatusEndsTheRun",
                  {{Outcome::kTimeout, 0},
                   {Outcome::kTimeout, 1},
                   {Outcome::kHttpStatus, 2},
                   {Outcome::kTimeout, 3},
                   {Outcome::kTimeout, 4}},
                  {{4, false}}},
        pauseCase{"ARefusedMailEndsTheRun",
                  {{Outcome::kConnect, 0}, {Outcome::kConnect, 1}, {Outcome::kRejected, 2}, {Outcome::kConnect, 3}},
                  {{3, false}}},
        pauseCase{"AnswersNeverPause",
                  {{Outcome::kHttpStatus, 0},
                   {Outcome::kHttpStatus, 1},
                   {Outcome::kHttpStatus, 2},
                   {Outcome::kRejected, 3},
                   {Outcome::kRejected, 4},
                   {Outcome::kRejected, 5}},
                  {{5, false}}},
        pauseCase{"ADeliveryEndsTheRunWithoutResuming",
                  {{Outcome::kTimeout, 0}, {Outcome::kTimeout, 1}, {Outcome::kOk, 2}, {Outcome::kTimeout, 3}},
                  {{3, false}}},
        pauseCase{"OneMoreFailureAfterThePausePausesAgain",
                  {{Outcome::kTimeout, 0}, {Outcome::kTimeout, 1}, {Outcome::kTimeout, 2}, {Outcome::kTimeout, 70}},
                  {{129, true}, {130, false}}},
        pauseCase{"TriesEndingDuringThePauseLengthenIt",
                  {{Outcome::kConnect, 0}, {Outcome::kConnect, 0}, {Outcome::kConnect, 0}, {Outcome::kTimeout, 10}},
                  {{69, true}, {70, false}}},
        pauseCase{"TheFirstDeliveryAfterAPauseResumes",
                  {{Outcome::kTimeout, 0},
                   {Outcome::kTimeout, 1},
                   {Outcome::kTimeout, 2},
                   {Outcome::kOk, 70, true},
                   {Outcome::kOk, 71},
                   {Outcome::kTimeout, 72},
                   {Outcome::kTimeout, 73}},
                  {{73, false}}},
        pauseCase{"AnAnswerAfterAPauseDoesNotResumeButTheNextDeliveryDoes",
                  {{Outcome::kTls, 0},
                   {Outcome::kTls, 1},
                   {Outcome::kTls, 2},
                   {Outcome::kHttpStatus, 70},
                   {Outcome::kOk, 71, true}},
                  {{71, false}}}),
    [](const testing::TestParamInfo<pauseCase>& info) { return std::string(info.param.name); });

}  // namespace
