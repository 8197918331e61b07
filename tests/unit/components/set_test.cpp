/*
 * Checks the order in which components::Set passes each step to its components, and that a kind
 * whose make function returns null is left out. Recording components append their steps to one
 * shared journal, which each test clears first and then compares or expects to be empty.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/set.hpp"

namespace {

// Global because the set makes the components itself through plain functions, which leaves a test
// no way to hand them a place to write to.
std::vector<std::string> journal;

// A component that writes each step it is asked for, under its name.
template <char Name>
class recorder final : public components::Component {
 public:
  void RequireTables() override { note("tables"); }
  void Wire(routes::Wiring& wiring, components::Services&) override {
    note("wire");
    // The null entry is there only to be counted: two entries at the end show that both components
    // were given the same wiring.
    wiring.links.inTransaction.statusChange.push_back(nullptr);
  }
  void Start(background::Runner&) override { note("start"); }
  void BeginStop() override { note("begin-stop"); }
  void Stop() override { note("stop"); }

 private:
  static void note(const std::string& step) { journal.push_back(std::string(1, Name) + " " + step); }
};

// The make function receives nothing but the settings, so the recorder's letter has to come in as
// a template argument.
template <char Name>
std::unique_ptr<components::Component> makeRecorder(const settings::Values&) {
  return std::make_unique<recorder<Name>>();
}

// Stands for a section that is switched off: a null result means that there is no component.
std::unique_ptr<components::Component> makeNone(const settings::Values&) { return nullptr; }

const components::Kind kA{"a", "a", makeRecorder<'a'>};
const components::Kind kOff{"off", "off", makeNone};
const components::Kind kB{"b", "b", makeRecorder<'b'>};

TEST(ComponentSet, StepsRunInTheListsOrderAndStopsInReverse) {
  journal.clear();
  const components::Kind* kinds[] = {&kA, &kOff, &kB};
  components::Set set(kinds, settings::Values{});
  routes::Wiring wiring;
  set.RequireTables();
  set.Wire(wiring);
  set.Start();
  set.BeginStop();
  set.Stop();
  // The kind that is off leaves no trace between a and b. BeginStop goes through the list forwards
  // and reaches every component before the first Stop, and only Stop runs backwards.
  EXPECT_EQ(journal, (std::vector<std::string>{"a tables", "b tables", "a wire", "b wire", "a start", "b start",
                                               "a begin-stop", "b begin-stop", "b stop", "a stop"}));
  EXPECT_EQ(wiring.links.inTransaction.statusChange.size(), 2u);
}

TEST(ComponentSet, SectionsOffMakeNoComponent) {
  journal.clear();
  const components::Kind* kinds[] = {&kOff};
  components::Set set(kinds, settings::Values{});
  routes::Wiring wiring;
  set.Wire(wiring);
  set.Start();
  set.Stop();
  EXPECT_TRUE(journal.empty());
  EXPECT_TRUE(wiring.operatorGroups.empty());
}

}  // namespace
