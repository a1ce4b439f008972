/*
 * Checks the calculator state kept in a provider container: the typed expression, its result and
 * the base code. The fixture's tests change it through the notifier and read it back through
 * state(), while the base is also written to a preference store under "base_code". That store
 * outlives the container, so dropping the container and reading again stands for a new start of
 * the program. The remaining tests need no fixture: they cover the missing preferences override,
 * copyWith and stepThrough.
 */
#include "presentation/providers/calc_provider.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string_view>

#include "app/prefs.h"
#include "domain/failures.h"
#include "platform/scheduling/virtual_scheduler.h"

namespace orvanta {
namespace {

class CalcProviderTest : public ::testing::Test {
 protected:
  ProviderContainer& container() {
    // Built on first use, so a test can write to the store beforehand and have the first read
    // start from it.
    if (!_container) {
      _container = std::make_unique<ProviderContainer>(
          _scheduler, std::vector<Override>{sharedPreferencesProvider.fixedTo(_store)});
    }
    return *_container;
  }
  // Call this anew for each check instead of holding the reference across restart(), which
  // destroys the container it was read from.
  const CalcState& state() { return container().read(calcProvider); }
  CalcNotifier& notifier() { return container().notifier(calcProvider); }
  // A fresh container on the same store: the next start of the program.
  void restart() { _container.reset(); }

  VirtualScheduler _scheduler;
  std::shared_ptr<MemoryPreferenceStore> _store = std::make_shared<MemoryPreferenceStore>();
  // Declared last so that it is destroyed first, while the scheduler it was built with still
  // exists.
  std::unique_ptr<ProviderContainer> _container;
};

TEST(SharedPreferencesProvider, WithoutTheOverrideUseIsADefectThatIsNotRetried) {
  VirtualScheduler scheduler;
  ProviderContainer container(scheduler);
  try {
    container.read(sharedPreferencesProvider);
    FAIL() << "expected a failure";
  } catch (const ProgramDefect& defect) {
    EXPECT_STREQ(defect.what(), "Override en main() con la instancia real");
  }
  // A retry would wait on the scheduler as pending work.
  EXPECT_EQ(scheduler.pending(), 0u);
}

TEST(CalcState, CopyWithTellsLeftOutFromClearedResult) {
  const CalcState base{"1+1", 2.0, "BS"};
  EXPECT_EQ(base.copyWith({}).result, 2.0);
  // Naming the field with nullopt clears the 2.0, whereas the empty argument above keeps it.
  EXPECT_EQ(base.copyWith({.result = std::nullopt}).result, std::nullopt);
  EXPECT_EQ(base.copyWith({.result = 5.0}).result, 5.0);
  const auto renamed = base.copyWith({.expression = "x", .baseCode = "EUR"});
  EXPECT_EQ(renamed.expression, "x");
  EXPECT_EQ(renamed.baseCode, "EUR");
  EXPECT_EQ(renamed.result, 2.0);
  EXPECT_EQ(base.expression, "1+1") << "the original is unchanged";
}

TEST_F(CalcProviderTest, FirstStartHasEmptyInputNoResultAndBaseUsdt) {
  EXPECT_EQ(state().expression, "");
  EXPECT_FALSE(state().result);
  EXPECT_EQ(state().baseCode, "USDT");
}

TEST_F(CalcProviderTest, StoredBaseIsUsedOnlyWhenItIsACycleCode) {
  // ETH and MON fall back to USDT because they are outside the cycle, and "usdt" because case
  // counts.
  const std::vector<std::pair<std::string, std::string>> rows{
      {"EUR", "EUR"}, {"BS", "BS"}, {"BCV", "BCV"}, {"ETH", "USDT"}, {"MON", "USDT"}, {"usdt", "USDT"}, {"", "USDT"},
  };
  for (const auto& [stored, expected] : rows) {
    SCOPED_TRACE(stored);
    _store->writeString("base_code", stored);
    // Without a fresh container, state() would still answer from the previous row's start.
    restart();
    EXPECT_EQ(state().baseCode, expected);
    EXPECT_EQ(_store->readString("base_code"), stored) << "an invalid code stays until the next change";
  }
}

TEST_F(CalcProviderTest, CycleStepsThroughTheFourBasesAndStoresEachStep) {
  // The start is USDT, so four steps go once round and end where they began.
  const std::vector<std::string> forward{"EUR", "BS", "BCV", "USDT"};
  for (const auto& expected : forward) {
    notifier().cycleBase();
    EXPECT_EQ(state().baseCode, expected);
    EXPECT_EQ(_store->readString("base_code"), expected);
  }
  const std::vector<std::pair<std::string, std::string>> backward{{"BS", "EUR"}, {"BCV", "BS"}, {"USDT", "BCV"}, {"EUR", "USDT"}};
  for (const auto& [from, expected] : backward) {
    SCOPED_TRACE(from);
    _store->writeString("base_code", from);
    restart();
    notifier().cycleBase(/*reverse=*/true);
    EXPECT_EQ(state().baseCode, expected);
  }
}

// On a cycle of five, unlike the four bases, a step fixed to four places
// lands on the wrong code or skips the fifth.
TEST(StepThrough, WrapsAtTheCyclesOwnLength) {
  const std::array<std::string_view, 5> cycle{"A", "B", "C", "D", "E"};
  struct Row {
    std::string_view from;
    bool reverse;
    std::string_view to;
  };
  // Going back from A, index 0, must give (0 + 5 - 1) % 5 = 4, which is E; adding four instead
  // would give 3, which is D. Z is not in the cycle, and a step on from it gives the first code.
  const std::vector<Row> rows{
      {"A", false, "B"}, {"D", false, "E"}, {"E", false, "A"}, {"C", true, "B"},
      {"A", true, "E"},  {"E", true, "D"},  {"Z", false, "A"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.from) + (row.reverse ? " back" : " on"));
    EXPECT_EQ(stepThrough(cycle, row.from, row.reverse), row.to);
  }
}

TEST_F(CalcProviderTest, ChosenBaseSurvivesARestart) {
  notifier().cycleBase();
  notifier().cycleBase();
  // Two steps from USDT give BS, which differs from the default, so a base lost in the restart
  // would show.
  ASSERT_EQ(state().baseCode, "BS");
  restart();
  EXPECT_EQ(state().baseCode, "BS");
}

TEST_F(CalcProviderTest, ResultFollowsTheInputAndKeepsTheLastValueWhileHalfWritten) {
  struct Step {
    const char* typed;
    std::optional<double> result;
  };
  // The order matters, since all steps run on one notifier: "-" gives no result after blank input
  // but keeps 7 after "7".
  const std::vector<Step> steps{
      {"1", 1.0},     {"12", 12.0},  {"12+", 12.0}, {"12+a", 12.0}, {"", std::nullopt},
      {"(", std::nullopt}, {"5", 5.0}, {"5/0", 5.0}, {"   ", std::nullopt}, {"-", std::nullopt},
      {"7", 7.0},     {"-", 7.0},    {"\t", std::nullopt},
      // Wider white space clears the result just as the ASCII space does.
      {"8", 8.0},     {"\u00A0\u3000\u2003", std::nullopt},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.typed);
    notifier().setExpression(step.typed);
    EXPECT_EQ(state().expression, step.typed) << "kept exactly as typed";
    EXPECT_EQ(state().result, step.result);
  }
}

TEST_F(CalcProviderTest, BaseStepKeepsTheSameResultAndExpression) {
  notifier().setExpression("100 × 3 + 980");
  notifier().cycleBase();
  EXPECT_EQ(state().expression, "100 × 3 + 980");
  // The product comes first, 300 + 980, and the step to EUR does not convert the result.
  EXPECT_EQ(state().result, 1280.0);
  EXPECT_EQ(state().baseCode, "EUR");
}

TEST_F(CalcProviderTest, NegativeZeroIsAResult) {
  notifier().setExpression("-0");
  ASSERT_TRUE(state().result);
  // -0.0 compares equal to 0.0, so only the sign bit tells them apart.
  EXPECT_TRUE(std::signbit(*state().result));
}

TEST_F(CalcProviderTest, EveryAssignmentNotifiesEvenWithTheSameText) {
  int notified = 0;
  auto subscription = container().listen(calcProvider, [&] { ++notified; });
  notifier().setExpression("12");
  notifier().setExpression("12");
  notifier().cycleBase();
  // Two assignments and one base step make three, so registering the listener must not call it.
  EXPECT_EQ(notified, 3);
}

}  // namespace
}  // namespace orvanta
