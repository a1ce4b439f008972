/*
 * Mounts the launcher panel in a test window, drives it with typed text, keys and clicks, and
 * compares what its widgets show, what reaches a fake clipboard and what the calculator's state
 * holds. Tests fill the fixture's rates, clock or store before start(), since the panel reads them
 * as it mounts, and call stop() before mounting again. Layout, painting and arriving rates need
 * the event loop, so many checks follow processEvents() or a bounded wait. The copied mark runs on
 * a virtual scheduler that tests advance by hand. Text layout and painting are compared with plain
 * reference measurements and freshly made widgets.
 */
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <tuple>

#include "panel_fixture.h"
#include "data/sources/rates_cache_file.h"
#include "presentation/key_commands.h"
#include "presentation/theme/qt_theme.h"
#include "presentation/widgets/card_view.h"
#include "presentation/widgets/icon_view.h"
#include "presentation/widgets/key_cap.h"
#include "presentation/widgets/tabular_text.h"

namespace orvanta::testing {
namespace {

QColor colour(Argb argb) {
  return qColor(argb);
}

// --------------------------------------------------------------------------
// What the rows and the header show, by rates state and presence of a result

struct RowStateCase {
  Rates rates;
  bool withResult;
  QString header;
  // Values of BS, BCV, MON, EUR, ETH for the base USDT.
  std::vector<QString> values;
  bool copyable;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of the
// case type; a failure then names the state instead of dumping the struct's bytes.
void PrintTo(const RowStateCase& c, std::ostream* os) {
  *os << nameOf(c.rates) << (c.withResult ? " with result" : " without result");
}

class RowStates : public PanelTest, public ::testing::WithParamInterface<RowStateCase> {};

TEST_P(RowStates, HeaderValuesSubtitlesAndCopyControlsFollowRatesAndResult) {
  const auto& c = GetParam();
  start(c.rates);
  // Typing is what switches the view: without a result the rows give the price of one unit in Bs,
  // with one they give the equivalent of the amount.
  if (c.withResult) type("100");

  EXPECT_EQ(state().header().text(), c.header);
  const std::vector<std::string> codes{"BS", "BCV", "MON", "EUR", "ETH"};
  const std::vector<QString> kinds{"Bolívares", "Tasa oficial", "Paralelo", "Tasa oficial", "Binance P2P"};
  const std::vector<QString> symbols{"Bs", "$", "$", "€", "Ξ"};
  // An ASSERT, because the loop indexes rows() by position and must not start with fewer rows than
  // codes.
  ASSERT_EQ(state().rows().size(), codes.size());
  for (std::size_t i = 0; i < codes.size(); ++i) {
    SCOPED_TRACE(codes[i]);
    auto& r = *state().rows()[i];
    EXPECT_EQ(r.code(), QString::fromStdString(codes[i]));
    EXPECT_EQ(r.value().text(), c.values[i]);
    // Only the rates view names the unit, as in "Paralelo · por 1 $". With a result the kind
    // stands alone.
    EXPECT_EQ(r.subtitle().text(), c.withResult ? kinds[i] : kinds[i] + " · por 1 " + symbols[i]);
    EXPECT_EQ(r.hasCopyControl(), c.copyable);
    // Emphasis goes by position, so it falls on the first row even while nothing has loaded.
    EXPECT_EQ(r.isEmphasised(), i == 0);
  }
}

// The two marks are kept apart: dots while rates may still arrive, a dash when there is no amount
// to show. Neither can be copied.
const QString kLoading = QStringLiteral("···");
const QString kDash = QStringLiteral("—");

INSTANTIATE_TEST_SUITE_P(
    EachRatesState, RowStates,
    ::testing::Values(
        RowStateCase{Rates::loading, false, "TASAS DE HOY", {kLoading, kLoading, kLoading, kLoading, kLoading}, false},
        RowStateCase{Rates::loading, true, "EQUIVALE A", {kLoading, kLoading, kLoading, kLoading, kLoading}, false},
        RowStateCase{Rates::snapshot,
                     false,
                     "TASAS DE HOY",
                     {"1,00 Bs", "36,50 Bs", "50,00 Bs", "40,00 Bs", "100.000,00 Bs"},
                     true},
        // 100 USDT at 40 Bs is 4.000 Bs.
        RowStateCase{Rates::snapshot, true, "EQUIVALE A", {"4.000,00", "109,59", "80,00", "100,00", "0,0400"}, true},
        RowStateCase{Rates::failed, false, "TASAS DE HOY", {kDash, kDash, kDash, kDash, kDash}, false},
        RowStateCase{Rates::failed, true, "EQUIVALE A", {kDash, kDash, kDash, kDash, kDash}, false}),
    [](const ::testing::TestParamInfo<RowStateCase>& info) {
      // The name becomes part of the test's name, where GoogleTest accepts only letters, digits
      // and underscores.
      return std::string(nameOf(info.param.rates)) + (info.param.withResult ? "_withResult" : "_withoutResult");
    });

// --------------------------------------------------------------------------
// The rows' dates read the container's clock and zone, and a rate no longer
// current has its subtitle in the accent colour

TEST_F(PanelTest, RowsDateTheirRatesByTheClockAndMarkTheOldOnes) {
  using namespace std::chrono_literals;
  // 10:00 on 17 December in Caracas (UTC-4).
  const Rate::Time now = std::chrono::sys_days{std::chrono::year{2026} / 12 / 17} + 14h;
  // The clock gives UTC and the second function the zone's offset, here four hours back, so 14:00
  // UTC reads as 10:00 on the panel.
  wallClock = WallClock{[now] { return now; }, [](Rate::Time) { return std::chrono::seconds(-4h); }};
  RateTable table;
  // A value date six days back, and a parallel rate of ten minutes ago.
  const Rate::Time oldValueDate = std::chrono::sys_days{std::chrono::year{2026} / 12 / 11} + 4h;
  // 04:00 UTC less four hours is midnight on 11 December, so the subtitle says 11/12. An offset
  // applied wrongly could push the date to a neighbouring day.
  table.set("BCV", Rate{36.5, 36.5, 36.5, oldValueDate, RateTimeKind::valueDate, now - 1h});
  // 13:50 UTC is 09:50 local and on the same day as now, so this rate shows a time instead of a
  // date and keeps the muted colour.
  table.set("MON", Rate{50, 50, 50, now - 10min, RateTimeKind::sourceUpdate, now - 1min});
  snapshot = RatesSnapshot(table);
  start(Rates::snapshot);

  const QColor accent = colour(style.theme.panel.accent);
  const QColor muted = colour(style.theme.text.rowSubtitle.color);
  EXPECT_EQ(row("BCV").subtitle().text(), "Tasa oficial · por 1 $ · 11/12");
  EXPECT_EQ(row("BCV").subtitle().color(), accent);
  // Old, and still there to read and copy.
  EXPECT_EQ(row("BCV").value().text(), "36,50 Bs");
  EXPECT_TRUE(row("BCV").hasCopyControl());
  EXPECT_EQ(row("MON").subtitle().text(), "Paralelo · por 1 $ · 09:50");
  EXPECT_EQ(row("MON").subtitle().color(), muted);

  // With a result the subtitle gets shorter: the time of a current rate goes, while the date of an
  // old one stays, so an amount made from an old rate is still marked.
  type("100");
  EXPECT_EQ(row("BCV").subtitle().text(), "Tasa oficial · 11/12");
  EXPECT_EQ(row("BCV").subtitle().color(), accent);
  EXPECT_EQ(row("MON").subtitle().text(), "Paralelo");
  EXPECT_EQ(row("MON").subtitle().color(), muted);
}

// Nothing but time changes while the panel is hidden overnight; shown again,
// it dates the rate anew.
TEST_F(PanelTest, RowsAreDatedAgainWhenThePanelIsShown) {
  using namespace std::chrono_literals;
  Rate::Time now = std::chrono::sys_days{std::chrono::year{2026} / 12 / 17} + 14h;
  // now is captured by reference, so moving the variable moves the panel's clock. The variable has
  // to outlive the panel's use of it.
  wallClock = WallClock{[&now] { return now; }, [](Rate::Time) { return std::chrono::seconds(-4h); }};
  RateTable table;
  table.set("MON", Rate{50, 50, 50, now - 10min, RateTimeKind::sourceUpdate, now - 1min});
  snapshot = RatesSnapshot(table);
  start(Rates::snapshot);
  EXPECT_EQ(row("MON").subtitle().text(), "Paralelo · por 1 $ · 09:50");

  window->hide();
  // 25 hours on, it is 11:00 local time on 18 December. The rate itself has not changed, but it
  // now belongs to the day before, so 09:50 turns into 17/12 in the accent colour.
  now += 25h;
  window->show();
  QApplication::processEvents();
  EXPECT_EQ(row("MON").subtitle().text(), "Paralelo · por 1 $ · 17/12");
  EXPECT_EQ(row("MON").subtitle().color(), colour(style.theme.panel.accent));
}

// --------------------------------------------------------------------------
// Rows whose own rate, or in the equivalents view the base's rate, is
// missing or zero have no amount: a dash and nothing to copy

struct MissingRateCase {
  const char* name;
  std::string base;
  QString typed;  // empty: the rates view
  std::string dropped;  // left out of the fixture's rates
  std::string zeroed;   // rate set to 0
  // Code and shown value of each row, top to bottom.
  std::vector<std::pair<std::string, QString>> rows;
};

void PrintTo(const MissingRateCase& c, std::ostream* os) {
  *os << c.name;
}

// Rebuilds the fixture's table entry by entry. A dropped code is left out altogether, while a
// zeroed one stays in the table with a default Rate, so both kinds of gap reach the panel.
RatesSnapshot fixtureWithout(const std::string& dropped, const std::string& zeroed) {
  const RatesSnapshot full = fixtureSnapshot();
  RateTable table;
  for (const auto& [code, rate] : full.rates().entries()) {
    if (code == dropped) continue;
    table.set(code, code == zeroed ? Rate{} : rate);
  }
  return RatesSnapshot(table);
}

class MissingRates : public PanelTest, public ::testing::WithParamInterface<MissingRateCase> {};

TEST_P(MissingRates, RowWithoutAUsableRateShowsADashAndCopiesNothing) {
  const auto& c = GetParam();
  snapshot = fixtureWithout(c.dropped, c.zeroed);
  start(Rates::snapshot, c.base);
  // The rates view needs nothing typed; any text here turns the rows into equivalents, where the
  // base's own rate matters too.
  if (!c.typed.isEmpty()) type(c.typed);

  ASSERT_EQ(state().rows().size(), c.rows.size());
  for (std::size_t i = 0; i < c.rows.size(); ++i) {
    const auto& [code, value] = c.rows[i];
    SCOPED_TRACE(code);
    auto& r = *state().rows()[i];
    EXPECT_EQ(r.code(), QString::fromStdString(code));
    EXPECT_EQ(r.value().text(), value);
    // The expected text also decides what may be copied: a row whose value is the dash must have
    // neither a copy control nor an effect when clicked.
    const bool hasAmount = value != kDash;
    EXPECT_EQ(r.hasCopyControl(), hasAmount);
    if (!hasAmount) {
      // The point lies on the row itself, away from the copy control at its right end, so this
      // tries the row's own click.
      QTest::mouseClick(&r, Qt::LeftButton, Qt::NoModifier, QPoint(60, 20));
      EXPECT_TRUE(clipboard.writes.empty());
    }
  }
  if (!c.typed.isEmpty()) {
    // The result is the value of the expression alone and needs no rate, so 100 stays readable and
    // can be copied even when the base has no rate.
    EXPECT_EQ(state().resultRow().result().text(), "100,00") << "the result row is unchanged";
    EXPECT_FALSE(state().resultRow().copyButton().isHidden());
  }
}

// Equivalents go through bolívares: amount times the base's rate, divided by the row's. With 100
// USDT at 40 Bs that is 4.000 Bs, and at 36,50 Bs each it makes 109,59 BCV. A gap in the base
// therefore empties all rows, a gap in one row only that row.
INSTANTIATE_TEST_SUITE_P(
    EachGap, MissingRates,
    ::testing::Values(
        MissingRateCase{"SourceMissingInRatesView", "USDT", "", "MON", "",
                        {{"BS", "1,00 Bs"}, {"BCV", "36,50 Bs"}, {"MON", kDash}, {"EUR", "40,00 Bs"},
                         {"ETH", "100.000,00 Bs"}}},
        MissingRateCase{"ZeroRateInRatesView", "USDT", "", "", "ETH",
                        {{"BS", "1,00 Bs"}, {"BCV", "36,50 Bs"}, {"MON", "50,00 Bs"}, {"EUR", "40,00 Bs"},
                         {"ETH", kDash}}},
        MissingRateCase{"BaseMissingInEquivalents", "USDT", "100", "USDT", "",
                        {{"BS", kDash}, {"BCV", kDash}, {"MON", kDash}, {"EUR", kDash}, {"ETH", kDash}}},
        MissingRateCase{"BaseZeroInEquivalents", "EUR", "100", "", "EUR",
                        {{"BS", kDash}, {"BCV", kDash}, {"MON", kDash}, {"USDT", kDash}, {"ETH", kDash}}},
        MissingRateCase{"RowMissingInEquivalents", "USDT", "100", "MON", "",
                        {{"BS", "4.000,00"}, {"BCV", "109,59"}, {"MON", kDash}, {"EUR", "100,00"},
                         {"ETH", "0,0400"}}},
        MissingRateCase{"RowZeroInEquivalentsOfBolivares", "BS", "100", "", "BCV",
                        {{"BCV", kDash}, {"MON", "2,00"}, {"EUR", "2,50"}, {"USDT", "2,50"}, {"ETH", "0,0010"}}}),
    [](const ::testing::TestParamInfo<MissingRateCase>& info) { return std::string(info.param.name); });

// --------------------------------------------------------------------------
// The row list for each base currency

struct BaseCase {
  std::string base;
  std::vector<std::string> rows;
  QString firstBadge;
};

void PrintTo(const BaseCase& c, std::ostream* os) {
  *os << "base " << c.base;
}

class RowsForBase : public PanelTest, public ::testing::WithParamInterface<BaseCase> {};

TEST_P(RowsForBase, ListDropsTheBaseAndEmphasisesWhicheverRowIsFirst) {
  const auto& c = GetParam();
  start(Rates::snapshot, c.base);
  EXPECT_EQ(state().resultRow().baseSelector().code(), QString::fromStdString(c.base));
  // Codes are collected first and compared as a whole list, so a failure prints the order shown
  // beside the order expected.
  std::vector<std::string> shown;
  for (auto* r : state().rows()) shown.push_back(r->code().toStdString());
  EXPECT_EQ(shown, c.rows);
  for (auto* r : state().rows()) {
    SCOPED_TRACE(r->code().toStdString());
    const bool first = r == state().rows().front();
    EXPECT_EQ(r->isEmphasised(), first);
    EXPECT_EQ(r->badge().isEmphasised(), first);
  }
  EXPECT_EQ(state().rows().front()->badge().text(), c.firstBadge);
}

// The rows keep one order, BS, BCV, MON, EUR, USDT, ETH, with the base taken out. BS leads unless
// it is the base itself; then BCV moves up and the first badge is "$".
INSTANTIATE_TEST_SUITE_P(EachBase, RowsForBase,
                         ::testing::Values(BaseCase{"USDT", {"BS", "BCV", "MON", "EUR", "ETH"}, "Bs"},
                                           BaseCase{"BS", {"BCV", "MON", "EUR", "USDT", "ETH"}, "$"},
                                           BaseCase{"BCV", {"BS", "MON", "EUR", "USDT", "ETH"}, "Bs"},
                                           BaseCase{"EUR", {"BS", "BCV", "MON", "USDT", "ETH"}, "Bs"}),
                         [](const ::testing::TestParamInfo<BaseCase>& info) { return info.param.base; });

class PanelRows : public PanelTest {};

TEST_F(PanelRows, TitlesAreCatalogueNamesAndBadgesTheSymbols) {
  start(Rates::snapshot);
  EXPECT_EQ(row("BS").title().text(), "Bolivares");
  EXPECT_EQ(row("MON").title().text(), "Dolar Monitor");
  EXPECT_EQ(row("ETH").title().text(), "Ethereum");
  EXPECT_EQ(row("EUR").badge().text(), "€");
  EXPECT_EQ(row("ETH").badge().text(), "Ξ");
}

TEST_F(PanelRows, ChangingTheBaseMovesTheEmphasis) {
  start(Rates::snapshot);
  EXPECT_EQ(state().rows().front()->code(), "BS");
  // Each click steps the base once, so two clicks bring BS from the starting USDT.
  state().resultRow().baseSelector().click();  // USDT → EUR
  state().resultRow().baseSelector().click();  // EUR → BS
  EXPECT_EQ(state().resultRow().baseSelector().code(), "BS");
  EXPECT_EQ(state().rows().front()->code(), "BCV");
  EXPECT_TRUE(row("BCV").isEmphasised());
  EXPECT_FALSE(row("USDT").isEmphasised());
}

TEST_F(PanelRows, ArrivingRatesRedrawLoadingRows) {
  start(Rates::loading);
  EXPECT_EQ(row("BCV").value().text(), kLoading);
  // The gate holds the fetch back. Emitting the signal lets it go on, and the rows are redrawn
  // once the events behind it are handled.
  emit gate->opened();
  QApplication::processEvents();
  EXPECT_EQ(row("BCV").value().text(), "36,50 Bs");
  EXPECT_TRUE(row("BCV").hasCopyControl());
}

TEST_F(PanelRows, RatesAreRequestedOnlyAfterTheFirstFrameOfAPanelMountedIntoAShownWindow) {
  int fetches = 0;
  // The count goes up when the rates are asked for, so it tells a request apart from the arrival
  // of its answer.
  start({ratesFetchedBy([&fetches]() -> QCoro::Task<RatesSnapshot> {
          ++fetches;
          co_return fixtureSnapshot();
        })},
        Mount::intoShownWindow);
  // No events have been handled since mounting that could let a request out, and the rows still
  // show the loading mark.
  EXPECT_EQ(fetches, 0);
  EXPECT_EQ(row("BCV").value().text(), kLoading);

  // Runs the event loop until the condition holds, for three seconds at most. The frame comes at a
  // moment the test cannot fix, so a fixed number of event rounds would be fragile.
  EXPECT_TRUE(QTest::qWaitFor([&] { return fetches > 0; }, 3000));
  EXPECT_EQ(fetches, 1);
  EXPECT_EQ(row("BCV").value().text(), "36,50 Bs");
  // Further rounds give a second, unwanted request time to appear before the count is checked
  // again.
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  EXPECT_EQ(fetches, 1) << "requested once";
}

// Rates fetched from the test's gate, counted.
class GatedRepository final : public RatesRepository {
 public:
  explicit GatedRepository(Gate& gate) : _gate(gate) {}
  // Counts on being called and then waits for the next emission of opened. A signal is not
  // remembered, so the gate has to be opened after the request; the test below checks the count
  // before it emits.
  QCoro::Task<RatesSnapshot> fetchLatest() override {
    ++fetches;
    co_await qCoro(&_gate, &Gate::opened);
    co_return fixtureSnapshot();
  }
  int fetches = 0;

 private:
  // Held by reference: the gate belongs to the fixture and has to outlive every fetch still
  // waiting on it.
  Gate& _gate;
};

TEST_F(PanelRows, TheFirstFrameShowsTheRatesKeptFromAnEarlierRunAndFreshOnesReplaceThem) {
  QTemporaryDir dir;
  auto cache = std::make_shared<RatesCacheFile>(dir.filePath("rates.json"));
  // Thirty hours old, to show that age alone does not keep a stored rate from being shown or
  // copied.
  const auto received = Rate::Clock::now() - std::chrono::hours(30);
  RateTable kept;
  kept.set("BCV", Rate{35, 35, 35, received, RateTimeKind::received, received});
  // Asking for the write's result makes sure the file is there before the panel mounts and reads
  // it.
  ASSERT_TRUE(cache->write(kept).result());
  auto repository = std::make_shared<GatedRepository>(*gate);
  start({ratesRepositoryProvider.fixedTo(repository), ratesCacheProvider.fixedTo(cache)}, Mount::intoShownWindow);
  EXPECT_EQ(repository->fetches, 0) << "nothing asked yet";
  EXPECT_EQ(row("BCV").value().text(), "35,00 Bs") << "the kept rate, before any request";
  EXPECT_TRUE(row("BCV").hasCopyControl());
  // Kept rates count row by row: BCV is in the cache and has its value, MON is not and keeps the
  // loading mark.
  EXPECT_EQ(row("MON").value().text(), kLoading) << "nothing kept: still loading";
  EXPECT_FALSE(row("MON").hasCopyControl());

  EXPECT_TRUE(QTest::qWaitFor([&] { return repository->fetches > 0; }, 3000));
  ASSERT_EQ(repository->fetches, 1);
  // The request is out but unanswered, and asking must not blank the rate already on show.
  EXPECT_EQ(row("BCV").value().text(), "35,00 Bs");
  emit gate->opened();
  EXPECT_TRUE(QTest::qWaitFor([&] { return row("BCV").value().text() == "36,50 Bs"; }, 3000));
  EXPECT_EQ(row("MON").value().text(), "50,00 Bs");
  // The fresh rates are stored apart from being shown, so the test waits for that write before it
  // reads the cache back.
  cache->waitForWritten();
  EXPECT_EQ(cache->read(Rate::Clock::now()).find("BCV")->mid, 36.5) << "and kept for the next run";
}

TEST_F(PanelRows, WorkLeftForAfterTheFirstFrameRunsOnceItIsOut) {
  // Assembled by hand instead of through start(), because the callback has to be registered after
  // the panel exists and before it is shown.
  _container = std::make_unique<ProviderContainer>(
      scheduler, std::vector<Override>{sharedPreferencesProvider.fixedTo(store), ratesOverride(Rates::snapshot)});
  window = std::make_unique<QWidget>();
  window->resize(440, 540);
  window->show();
  QApplication::processEvents();
  // A child added to a window that is already visible stays hidden until its own show(), so no
  // frame can come before the check of runs below.
  panel = new LauncherPanel(style, container(), scheduler, clipboard, [] {}, window.get());
  panel->resize(440, 540);
  int runs = 0;
  panel->whenFirstFrameIsOut([&runs] { ++runs; });
  EXPECT_EQ(runs, 0) << "before any frame";
  panel->show();

  EXPECT_TRUE(QTest::qWaitFor([&] { return runs > 0; }, 3000));
  EXPECT_EQ(runs, 1);
  // Forces another paint at once, and the event rounds after it would run anything that paint had
  // queued by mistake.
  panel->repaint();
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  EXPECT_EQ(runs, 1) << "later frames run nothing";

  bool late = false;
  // Checked right away without handling events: once the first frame is out the call is made
  // directly and not posted.
  panel->whenFirstFrameIsOut([&late] { late = true; });
  EXPECT_TRUE(late) << "asked for after the first frame, it runs at once";
}

TEST_F(PanelRows, ValuesEndAtTheSamePlaceWithOrWithoutACopyControl) {
  // While loading there is no copy control, with the snapshot there is one; the space for it has
  // to be kept in both, or values would jump sideways when rates arrive.
  for (const auto rates : {Rates::loading, Rates::snapshot}) {
    SCOPED_TRACE(nameOf(rates));
    start(rates);
    QApplication::processEvents();
    auto& value = row("BCV").value();
    const int copyLeft = row("BCV").width() - 10 - 30;
    // QRect::right() is the last pixel inside, hence the + 1. The value has to end 46 pixels
    // before the row's right edge: 10 of margin, 30 of control and a gap of 6.
    EXPECT_EQ(value.geometry().right() + 1, copyLeft - 6);
    stop();
  }
}

// --------------------------------------------------------------------------
// The result row

class ResultLine : public PanelTest {};

TEST_F(ResultLine, EmptyInputShowsMutedZeroWithoutCopyControl) {
  start(Rates::snapshot);
  auto& result = state().resultRow().result();
  // The zero is a placeholder and no result: it has the muted colour and nothing to copy.
  EXPECT_EQ(result.text(), "0");
  EXPECT_EQ(result.color(), colour(style.theme.panel.muted));
  EXPECT_TRUE(state().resultRow().copyButton().isHidden());
}

TEST_F(ResultLine, ValueOfTheExpressionInTextWithCopyControl) {
  start(Rates::snapshot);
  // The signs and spaces are those a user sees, and the calculator's expression keeps them as
  // typed. 100 × 3 + 980 gives 1280, shown as 1.280,00.
  type(QStringLiteral("100 × 3 + 980"));
  auto& result = state().resultRow().result();
  EXPECT_EQ(result.text(), "1.280,00");
  EXPECT_EQ(result.color(), colour(style.theme.panel.text));
  EXPECT_FALSE(state().resultRow().copyButton().isHidden());
  EXPECT_EQ(container().read(calcProvider).expression, "100 × 3 + 980");
}

TEST_F(ResultLine, HalfWrittenExpressionKeepsTheLastValue) {
  start(Rates::snapshot);
  // The value 12 was reached on the way to this text, and the trailing plus leaves it standing.
  type("12+");
  EXPECT_EQ(state().resultRow().result().text(), "12,00");
}

TEST_F(ResultLine, TooLongResultIsCutWhileTheOtherPartsStayWhole) {
  start(Rates::snapshot);
  type("999999999999999999");
  QApplication::processEvents();
  auto& row = state().resultRow();
  const QString shown = row.result().shownText();
  EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
  // shownText() is what is painted and text() the whole value, so the cut affects the display
  // alone.
  EXPECT_LT(shown.size(), row.result().text().size());
  const QRect result = row.result().geometry();
  const QRect copy = row.copyButton().geometry();
  const QRect base = row.baseSelector().geometry();
  EXPECT_LE(result.right(), copy.left());
  EXPECT_LT(copy.right(), base.left());
  EXPECT_LE(base.right(), row.width());
  // The selector and the equals sign keep the full width they ask for, so the result is the part
  // that gives way.
  EXPECT_EQ(base.width(), row.baseSelector().sizeHint().width());
  EXPECT_EQ(row.equalsSign().width(), row.equalsSign().sizeHint().width());
}

TEST_F(ResultLine, PartsShareOneBaseline) {
  start(Rates::snapshot);
  type("42");
  auto& row = state().resultRow();
  // A part's baseline in the row is its top plus its ascent. The fonts differ in size, so equal
  // tops would not do; one pixel is allowed for rounding positions.
  const qreal equals = row.equalsSign().y() + row.equalsSign().ascent();
  const qreal result = row.result().y() + row.result().ascent();
  const qreal base = row.baseSelector().y() + row.baseSelector().ascent();
  EXPECT_NEAR(equals, result, 1.0);
  EXPECT_NEAR(base, result, 1.0);
}

TEST_F(ResultLine, InputCaretAndSelectionFollowTheTabularLayout) {
  start(Rates::snapshot);
  type("1181");
  // An independent layout of the same text in the same font, against which the input's caret
  // positions are measured.
  const TabularText line(style.input, "1181");
  EXPECT_DOUBLE_EQ(input().caretX(), line.width());
  QTest::keyClick(&input(), Qt::Key_Left);
  // The caret stands between the third and fourth digit, which is boundary 3 of the line.
  EXPECT_DOUBLE_EQ(input().caretX(), line.edgeAt(3));
  // A click lands on the nearest boundary of what is painted.
  QTest::mouseClick(&input(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(static_cast<int>(line.edgeAt(1) + 2), input().height() / 2));
  // The click was two pixels right of boundary 1, nearer to it than to the next one, so the caret
  // goes there. Selecting to the end from it takes "181".
  EXPECT_EQ(input().cursorPosition(), 1);
  QTest::keyClick(&input(), Qt::Key_End, Qt::ShiftModifier);
  EXPECT_EQ(input().selectedText(), "181");
  QTest::keyClick(&input(), Qt::Key_Backspace);
  EXPECT_EQ(container().read(calcProvider).expression, "1") << "deleting is an edit like typing";
}

// The program types into one line for as long as it runs; its undo history
// must not keep every edit, yet recent edits stay undoable and a restart of
// the history leaves the text and caret where they were.
TEST_F(ResultLine, TheUndoHistoryKeepsRecentEditsNotAllOfThem) {
  start(Rates::snapshot);
  // The limit comes from the input itself, so the test follows if it is changed.
  constexpr int limit = ExpressionInput::undoHistoryLimit;
  // One key at a time, each handled before the next as the event loop does.
  const auto typeKey = [&](const QString& text, int key = 0) {
    // A key code of 0 is enough for a digit, since the line edit inserts the event's text.
    // Backspace is the reverse: no text, only the key.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(&input(), &press);
    QApplication::processEvents();
  };
  // Typing and erasing, each key an edit, the line never long: the last
  // restart of the history comes ten edits before the end.
  for (int i = 0; i < 3 * limit + 10; ++i) {
    if (i % 4 == 3) typeKey(QString(), Qt::Key_Backspace);
    else typeKey(QString(QChar(u'1' + i % 3)));
  }
  const QString typed = input().text();
  ASSERT_FALSE(typed.isEmpty());
  EXPECT_EQ(input().cursorPosition(), typed.size()) << "a restart keeps the caret where it was";
  EXPECT_EQ(container().read(calcProvider).expression, typed.toStdString()) << "a restart is no edit";

  int undone = 0;
  // The second condition ends the loop even if undo stayed available for ever.
  while (input().isUndoAvailable() && undone < 10 * limit) {
    input().undo();
    ++undone;
  }
  EXPECT_GE(undone, 1) << "the edits since the restart are undoable";
  // One undo may take back several keys, so the number of steps lies between one and the ten edits
  // since the last restart.
  EXPECT_LE(undone, 10) << "the history reached back past the restart";
  EXPECT_FALSE(input().text().isEmpty()) << "the history reached back to the empty line";
  EXPECT_EQ(container().read(calcProvider).expression, input().text().toStdString()) << "an undo is an edit";
}

// --------------------------------------------------------------------------
// A long pasted line: measured in one pass, it must put every boundary where
// measuring each run of non-digits whole up to it does

// A line with kerned pairs, accents, typographic signs and a long run
// without digits, then an expression, some 2 000 characters in all.
QString longLine() {
  // The first part is 40 pieces of 40 characters without a digit, so the words end at boundary
  // 1600; 20 pieces of 26 follow, which makes 2120 characters. The tests below use 1600 as the
  // join between the two.
  QString line;
  for (int i = 0; i < 40; ++i) line += QStringLiteral("AVANTE fijo, office: Tú ¿Ya? Wo—LT «yo» ");
  for (int i = 0; i < 20; ++i) line += QStringLiteral("1.234,56 × 7 − (89 / 3) + ");
  return line;
}

// The boundary before `index` as the line was laid out before: digits in
// cells of the widest digit, each run of other characters measured whole.
qreal prefixMeasuredEdge(const QFont& font, const QString& text, int index) {
  // Follows the layout rule the slow and obvious way, to serve as the reference. For "12+3" the
  // last boundary is two digit cells, the measured width of "+" and one more cell.
  const QFontMetricsF metrics(font);
  qreal cell = 0;
  for (char16_t d = u'0'; d <= u'9'; ++d) cell = std::max(cell, metrics.horizontalAdvance(QString(QChar(d))));
  const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
  qreal x = 0;
  // -1 means that no run is open. Otherwise it is where the run starts, and runX is the x at which
  // it starts.
  int runBegin = -1;
  qreal runX = 0;
  for (int i = 0; i < index; ++i) {
    if (isDigit(text[i])) {
      // A digit closes the run. The run is measured as one string, because kerning makes the whole
      // differ from the sum of its characters.
      if (runBegin >= 0) x = runX + metrics.horizontalAdvance(text.mid(runBegin, i - runBegin));
      runBegin = -1;
      x += cell;
    } else if (runBegin < 0) {
      runBegin = i;
      runX = x;
    }
  }
  // The boundary asked for may lie inside a run, which is then measured only as far as index.
  if (runBegin >= 0) x = runX + metrics.horizontalAdvance(text.mid(runBegin, index - runBegin));
  return x;
}

class LongLine : public PanelTest {};

TEST_F(LongLine, EveryBoundaryIsWhereMeasuringItsPrefixPutsIt) {
  const QString text = longLine();
  const TabularText line(style.input, text);
  // Each boundary up to 60 is checked, then every 37th, which keeps the slow reference affordable
  // on a long line. The end does not fall on that step, so the width is compared separately below.
  for (int index = 0; index <= text.size(); index += index < 60 ? 1 : 37) {
    SCOPED_TRACE(index);
    EXPECT_DOUBLE_EQ(line.edgeAt(index), prefixMeasuredEdge(style.input, text, index));
  }
  EXPECT_DOUBLE_EQ(line.width(), prefixMeasuredEdge(style.input, text, static_cast<int>(text.size())));
}

TEST_F(LongLine, DrawnThroughAWindowItLooksAsDrawnWhole) {
  const TabularText line(style.input, longLine());
  const QSize window(360, 40);
  // Paints the same stretch twice, once telling the line which span is visible and once letting
  // the image clip it. Leaving out what lies outside must not shift or lose a pixel inside.
  const auto paint = [&](qreal scroll, bool onlyTheWindow) {
    QImage image(window, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setPen(Qt::white);
    if (onlyTheWindow) {
      line.draw(painter, QPointF(-scroll, 30), 0, window.width());
    } else {
      line.draw(painter, QPointF(-scroll, 30));
    }
    return image;
  };
  // At the start, inside the long run of words, across its end and in the
  // expression.
  for (const qreal scroll : {0.0, 1234.5, 9000.0, line.edgeAt(1600) - 100, line.width() - window.width()}) {
    SCOPED_TRACE(scroll);
    EXPECT_EQ(paint(scroll, true), paint(scroll, false));
  }
}

// Lines keep the glyphs they lay out and draw them again without shaping;
// the pixels must be those of QPainter::drawText, drawn again or not, on a
// widget's offset in its window and under a screen's scale (where the line
// draws its text afresh).
TEST_F(LongLine, KeptGlyphsLookAsDrawText) {
  struct Case {
    const char* name;
    const QFont& font;
    QString text;
  };
  // Between them the fonts and texts cover digits, accents, typographic signs and letter spacing.
  const Case cases[] = {
      {"hint", style.inputHint, QStringLiteral("100 × 3 + 980")},
      {"input", style.input, QStringLiteral("(12,5 − 3) ÷ 4")},
      {"spaced header", style.sectionHeader, QStringLiteral("EQUIVALE A")},
      {"row title", style.rowTitle, QStringLiteral("Bolívares")},
  };
  for (const Case& c : cases) {
    for (const qreal scale : {1.0, 2.0}) {
      // Fractional origins matter: glyphs kept from one place and drawn at another must still
      // round to the pixels drawText would give.
      for (const QPointF origin : {QPointF(0, 28), QPointF(3.3, 27.6), QPointF(17.87, 21.1234), QPointF(5.999, 30)}) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(scale) + "x, x " + std::to_string(origin.x()));
        const auto paint = [&](const std::function<void(QPainter&)>& draw) {
          // The image has scale times as many pixels and says so through its pixel ratio, so both
          // scales cover the same 220 by 44 logical area.
          QImage image(QSize(220, 44) * scale, QImage::Format_RGB32);
          image.setDevicePixelRatio(scale);
          image.fill(QColor(0x20, 0x20, 0x22));
          QPainter painter(&image);
          // Stands for a widget's place in its window: the line sees an origin relative to a
          // painter that is already shifted.
          painter.translate(7, 5);
          painter.setPen(QColor(0xE8, 0xE8, 0xEA));
          painter.setFont(c.font);
          draw(painter);
          return image;
        };
        const QImage expected = paint([&](QPainter& painter) { painter.drawText(origin, c.text); });
        // Made with false, unlike the lines measured above, since it has to match drawText, which
        // knows nothing of digit cells.
        const TabularText line(c.font, c.text, false);
        // The same line object is drawn twice: the first time lays out its glyphs, the second
        // draws what was kept.
        for (int time = 0; time < 2; ++time) {
          EXPECT_EQ(paint([&](QPainter& painter) { line.draw(painter, origin); }), expected) << "drawn " << time + 1;
        }
      }
    }
  }
}

TEST_F(LongLine, AfterAPasteCaretAndClicksAgreeWithTheMeasuredLine) {
  start(Rates::snapshot);
  const QString text = longLine();
  // The real clipboard and not the fixture's fake one, because pasting is done by the line edit
  // itself.
  QGuiApplication::clipboard()->setText(text);
  QTest::keyClick(&input(), Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(input().text(), text);
  EXPECT_EQ(container().read(calcProvider).expression, text.toStdString()) << "a paste is an edit";

  // The positions cover both ends, the middle of the words and either side of the join at 1600.
  for (const int position : {0, 1, 17, 400, 1234, 1600, 1601, 1700, static_cast<int>(text.size()) - 1,
                             static_cast<int>(text.size())}) {
    SCOPED_TRACE(position);
    input().setCursorPosition(position);
    (void)input().grab();  // a paint scrolls the caret into view
    const qreal caret = input().caretX();
    EXPECT_GE(caret, 0);
    EXPECT_LE(caret, input().width());
    if (position < text.size()) {
      // The next boundary lies as far on as the line measures, before any
      // paint scrolls again.
      input().setCursorPosition(position + 1);
      // Without a paint in between the scroll stays as it was, so the difference of the two caret
      // positions is the width of one character. That lets scrolled positions be checked without
      // knowing the scroll.
      EXPECT_DOUBLE_EQ(input().caretX() - caret, prefixMeasuredEdge(style.input, text, position + 1) -
                                                     prefixMeasuredEdge(style.input, text, position));
    }
    // The caret's x is rounded to a whole pixel for the click, and has to lead back to the same
    // boundary.
    QTest::mouseClick(&input(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(static_cast<int>(std::lround(caret)), input().height() / 2));
    EXPECT_EQ(input().cursorPosition(), position) << "a click on the caret lands on its boundary";
  }
}

// --------------------------------------------------------------------------
// Keys

class PanelKeys : public PanelTest {};

TEST_F(PanelKeys, AfterEscapeTheNextShowFindsEverythingAsItWas) {
  start(Rates::snapshot);
  state().resultRow().baseSelector().click();  // USDT → EUR
  type("7");
  press(Qt::Key_Escape);
  // The panel only reports that it wants to close. The fixture counts this and leaves the window
  // open, so the test hides it by itself.
  EXPECT_EQ(closes, 1);
  // What onClose does in the program.
  window->hide();
  QApplication::processEvents();
  window->show();
  QApplication::processEvents();

  EXPECT_EQ(input().text(), "7");
  EXPECT_EQ(state().resultRow().result().text(), "7,00");
  EXPECT_EQ(state().resultRow().baseSelector().code(), "EUR");
  // The unrounded value and the base are checked in the calculator's state too, so the screen
  // cannot look right over a state that was reset.
  EXPECT_EQ(container().read(calcProvider).result, 7.0);
  EXPECT_EQ(container().read(calcProvider).baseCode, "EUR");
  EXPECT_EQ(state().header().text(), "EQUIVALE A");
  EXPECT_EQ(row("BCV").value().text(), "7,67") << "7 EUR at 40 Bs, in BCV at 36,50 Bs";
  EXPECT_TRUE(clipboard.writes.empty());
}

TEST_F(PanelKeys, AfterEachSummonTypingReplacesTheTextWhileEnterCopiesTheShownResult) {
  start(Rates::snapshot);
  // One summon is a hide and a show with events handled after each, so the panel sees both
  // changes.
  const auto summon = [&] {
    window->hide();
    QApplication::processEvents();
    window->show();
    QApplication::processEvents();
  };
  // Keys as the user types them, not the fixture's type(), which clears
  // the input first.
  QTest::keyClicks(&input(), "12");
  summon();
  EXPECT_EQ(input().text(), "12") << "the text stays as it was left";
  // The old text stays visible but is selected, so the next key replaces it while Enter still
  // finds its result.
  EXPECT_EQ(input().selectedText(), "12");
  QTest::keyClicks(&input(), "12");
  EXPECT_EQ(input().text(), "12") << "not appended to the old text";
  EXPECT_EQ(container().read(calcProvider).expression, "12");

  summon();
  press(Qt::Key_Return);
  EXPECT_EQ(clipboard.writes, std::vector<std::string>{"12,00"}) << "Enter copies the result shown";
  summon();
  QTest::keyClicks(&input(), "7");
  EXPECT_EQ(input().text(), "7");
  EXPECT_EQ(container().read(calcProvider).result, 7.0);
}

TEST_F(PanelKeys, EnterAndKeypadEnterCopyTheResultAndClose) {
  // Qt reports the main key as Key_Return and the keypad's as Key_Enter with the keypad flag, so
  // both pairs have to lead to the same command.
  for (const auto& [key, modifiers] :
       {std::pair{Qt::Key_Return, Qt::KeyboardModifiers(Qt::NoModifier)},
        std::pair{Qt::Key_Enter, Qt::KeyboardModifiers(Qt::KeypadModifier)}}) {
    SCOPED_TRACE(key);
    start(Rates::snapshot);
    closes = 0;
    clipboard.writes.clear();
    type("1234.5");
    press(key, modifiers);
    EXPECT_EQ(clipboard.writes, std::vector<std::string>{"1.234,50"});
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(state().copiedKey()) << "Enter shows no copied mark";
    stop();
  }
}

TEST_F(PanelKeys, EnterWithoutResultDoesNothingButIsStillConsumed) {
  start(Rates::snapshot);
  bool returnPressed = false;
  // A line edit emits returnPressed when it handles Enter itself, so silence here shows that the
  // panel took the key first.
  QObject::connect(&input(), &QLineEdit::returnPressed, [&] { returnPressed = true; });
  press(Qt::Key_Return);
  // A lone parenthesis is text without a value, the other way to have no result besides an empty
  // line.
  type("(");
  press(Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_TRUE(clipboard.writes.empty());
  EXPECT_EQ(closes, 0);
  EXPECT_FALSE(returnPressed) << "the input must never see Enter";
}

TEST_F(PanelKeys, EnterAfterTheTextTurnedInvalidCopiesTheLastResult) {
  start(Rates::snapshot);
  type("5/0");  // 5, then no value for 5/0
  type("5");
  type("5/");
  press(Qt::Key_Return);
  // "5/" has no value of its own, so the 5 from before stands and is copied as 5,00.
  EXPECT_EQ(clipboard.writes, std::vector<std::string>{"5,00"});
  EXPECT_EQ(closes, 1);
}

TEST_F(PanelKeys, TabStepsTheBaseWithoutMovingTheFocus) {
  struct Case {
    std::string from;
    int key;
    Qt::KeyboardModifiers modifiers;
    std::string to;
  };
  // Shift + Tab may arrive as Key_Backtab or as Key_Tab with the Shift modifier; both have to step
  // backwards.
  for (const auto& c : {Case{"USDT", Qt::Key_Tab, Qt::NoModifier, "EUR"},
                        Case{"EUR", Qt::Key_Tab, Qt::NoModifier, "BS"},
                        Case{"BS", Qt::Key_Backtab, Qt::ShiftModifier, "EUR"},
                        Case{"BCV", Qt::Key_Tab, Qt::ShiftModifier, "BS"}}) {
    SCOPED_TRACE(c.from + " → " + c.to);
    // A new store for each case, so that nothing kept by the one before reaches this one.
    store = std::make_shared<MemoryPreferenceStore>();
    start(Rates::snapshot, c.from);
    type("3");
    input().setFocus();
    press(c.key, c.modifiers);
    EXPECT_EQ(container().read(calcProvider).baseCode, c.to);
    EXPECT_EQ(state().resultRow().baseSelector().code(), QString::fromStdString(c.to));
    EXPECT_EQ(input().text(), "3");
    // Tab would normally move the focus to the next widget; as a command it must leave it on the
    // input.
    EXPECT_EQ(window->focusWidget(), &input());
    stop();
  }
}

TEST_F(PanelKeys, HeldTabStepsOnEveryRepeat) {
  start(Rates::snapshot);  // USDT
  press(Qt::Key_Tab);
  // The last argument marks an auto-repeat, which steps the base like a fresh press does.
  press(Qt::Key_Tab, Qt::NoModifier, true);
  press(Qt::Key_Tab, Qt::NoModifier, true);
  EXPECT_EQ(container().read(calcProvider).baseCode, "BCV") << "three steps from USDT: EUR, BS, BCV";
}

TEST_F(PanelKeys, OtherModifiersMatchNothing) {
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
  };
  start(Rates::snapshot);
  type("9");
  for (const auto& c : {Case{Qt::Key_Return, Qt::ControlModifier}, Case{Qt::Key_Return, Qt::ShiftModifier},
                        Case{Qt::Key_Escape, Qt::AltModifier}, Case{Qt::Key_Escape, Qt::ShiftModifier},
                        Case{Qt::Key_Tab, Qt::ControlModifier}}) {
    SCOPED_TRACE(c.key);
    // The lookup is tested alone and then through the panel, so a key that some other handler
    // acted on would show in the checks after the loop.
    EXPECT_FALSE(keyCommandFor(c.key, c.modifiers));
    press(c.key, c.modifiers);
  }
  EXPECT_EQ(closes, 0);
  EXPECT_TRUE(clipboard.writes.empty());
  EXPECT_EQ(container().read(calcProvider).baseCode, "USDT");
}

TEST_F(PanelKeys, KeypadFlagDoesNotChangeWhatAKeyMeans) {
  EXPECT_TRUE(keyCommandFor(Qt::Key_Escape, Qt::KeypadModifier));
  EXPECT_TRUE(keyCommandFor(Qt::Key_Enter, Qt::KeypadModifier));
  // The keypad flag is ignored, but it must not hide another modifier: Ctrl together with it still
  // matches nothing.
  EXPECT_FALSE(keyCommandFor(Qt::Key_Enter, Qt::KeypadModifier | Qt::ControlModifier));
}

TEST_F(PanelKeys, BoundKeysWinTheShortcutOverride) {
  start(Rates::snapshot);
  for (const int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Tab}) {
    SCOPED_TRACE(key);
    // Qt asks the focused widget with this event before it tries shortcuts; accepting it makes the
    // key arrive as an ordinary press.
    QKeyEvent override(QEvent::ShortcutOverride, key, Qt::NoModifier);
    // Cleared first, since a new key event starts out accepted and the check would pass without
    // anyone answering it.
    override.ignore();
    QApplication::sendEvent(&input(), &override);
    EXPECT_TRUE(override.isAccepted());
  }
  EXPECT_EQ(closes, 0) << "the override alone runs no action";
}

// --------------------------------------------------------------------------
// Copying amounts and the copied mark

class PanelCopy : public PanelTest {
 protected:
  // Clicks the row's left part, away from its copy control, so the row itself does the copying.
  void clickRow(const std::string& code) {
    QTest::mouseClick(&row(code), Qt::LeftButton, Qt::NoModifier, QPoint(60, 20));
  }
  // Reads the mark off the buttons, which is what the user sees, and not off the panel's
  // copiedKey(). An empty optional means that nothing is marked.
  std::optional<std::string> marked() {
    std::optional<std::string> key;
    for (auto* r : state().rows()) {
      if (r->copyButton().isCopied()) key = r->code().toStdString();
    }
    if (state().resultRow().copyButton().isCopied()) key = "result";
    return key;
  }
};

TEST_F(PanelCopy, RowInRatesViewCopiesTheFigureWithoutBs) {
  start(Rates::snapshot);
  clickRow("BCV");
  // The row shows "36,50 Bs" in this view; the unit is left off so that the figure can be pasted
  // as a number.
  EXPECT_EQ(clipboard.writes, std::vector<std::string>{"36,50"});
  EXPECT_EQ(marked(), "BCV");
  EXPECT_EQ(closes, 0);
}

TEST_F(PanelCopy, RowCopyControlInEquivalentsViewCopiesTheShownText) {
  start(Rates::snapshot);
  type("100");
  QTest::mouseClick(&row("BCV").copyButton(), Qt::LeftButton);
  EXPECT_EQ(clipboard.writes, std::vector<std::string>{"109,59"});
  EXPECT_EQ(row("BCV").value().text(), "109,59");
  EXPECT_EQ(marked(), "BCV");
}

TEST_F(PanelCopy, ResultCopyControlMarksTheResultAndKeepsThePanelOpen) {
  start(Rates::snapshot);
  type("2/3");
  QTest::mouseClick(&state().resultRow().copyButton(), Qt::LeftButton);
  // 2/3 is copied with the four decimals shown, and not at full precision.
  EXPECT_EQ(clipboard.writes, std::vector<std::string>{"0,6667"});
  EXPECT_EQ(marked(), "result");
  EXPECT_EQ(closes, 0);
}

TEST_F(PanelCopy, RowsWithoutAmountCopyNothing) {
  for (const auto rates : {Rates::loading, Rates::failed}) {
    SCOPED_TRACE(nameOf(rates));
    start(rates);
    clickRow("BCV");
    EXPECT_TRUE(clipboard.writes.empty());
    EXPECT_FALSE(marked());
    stop();
  }
}

TEST_F(PanelCopy, MarkMovesAtOnceAndLastsFromTheLatestCopy) {
  using namespace std::chrono_literals;
  start(Rates::snapshot);
  clickRow("BCV");
  // The second copy comes at 600 ms and its mark lasts 1100 ms, until 1700 ms. A first timer left
  // running would have cleared it at 1100 ms, before the check at 1600 ms.
  scheduler.advanceBy(600ms);
  clickRow("EUR");
  EXPECT_EQ(marked(), "EUR");
  scheduler.advanceBy(1000ms);  // 1600 ms after the first copy
  EXPECT_EQ(marked(), "EUR");
  scheduler.advanceBy(100ms);
  EXPECT_FALSE(marked());
  EXPECT_FALSE(state().copiedKey());
  EXPECT_EQ(scheduler.pending(), 0u) << "one timer at a time";
}

TEST_F(PanelCopy, SameRowTwiceRestartsTheMark) {
  using namespace std::chrono_literals;
  start(Rates::snapshot);
  clickRow("MON");
  scheduler.advanceBy(1000ms);
  // Copied again at 1000 ms, the mark has to hold at 2000 ms and go at 2100 ms. Copying the same
  // row is no reason to keep the old timer.
  clickRow("MON");
  scheduler.advanceBy(1000ms);
  EXPECT_EQ(marked(), "MON");
  scheduler.advanceBy(100ms);
  EXPECT_FALSE(marked());
}

TEST_F(PanelCopy, CopyHandsTheFocusBackToTheInput) {
  start(Rates::snapshot);
  // Owned by the window, which deletes it together with its other children. It takes the focus
  // away so that its return can be seen.
  auto* elsewhere = new QLineEdit(window.get());
  elsewhere->show();
  elsewhere->setFocus();
  // Asks the window and not the application, since a window remembers its focus widget even while
  // it is not the active one.
  ASSERT_EQ(window->focusWidget(), elsewhere);
  clickRow("ETH");
  EXPECT_EQ(window->focusWidget(), &input());
}

// Clicks that copy nothing: on the card they hand the focus back to the
// input, on a control of their own they leave it where it is.
TEST_F(PanelCopy, ClicksThatCopyNothingFocusTheInputUnlessOnAControl) {
  struct Case {
    const char* target;
    Rates rates;
    // A function and not a reference, because the widgets come into being with start(), which runs
    // inside the loop for each case.
    std::function<QWidget&()> widget;
    bool focusesTheInput;
  };
  const auto rowBcv = [this]() -> QWidget& { return row("BCV"); };
  for (const Case& c : std::vector<Case>{
           {"the base selector", Rates::snapshot,
            [this]() -> QWidget& { return state().resultRow().baseSelector(); }, false},
           {"the banner's close control", Rates::snapshot, [this]() -> QWidget& { return state().bannerClose(); },
            false},
           {"the header", Rates::snapshot, [this]() -> QWidget& { return state().header(); }, true},
           {"the banner", Rates::snapshot, [this]() -> QWidget& { return state().banner(); }, true},
           {"a row while the rates load", Rates::loading, rowBcv, true},
           {"a row after the rates failed", Rates::failed, rowBcv, true},
       }) {
    SCOPED_TRACE(c.target);
    start(c.rates);
    auto* elsewhere = new QLineEdit(window.get());
    elsewhere->show();
    elsewhere->setFocus();
    ASSERT_EQ(window->focusWidget(), elsewhere);
    QWidget& target = c.widget();
    // Clear of the banner's close control at its right end.
    QTest::mouseClick(&target, Qt::LeftButton, Qt::NoModifier, QPoint(target.width() / 3, target.height() / 2));
    EXPECT_EQ(window->focusWidget(), c.focusesTheInput ? static_cast<QWidget*>(&input()) : elsewhere);
    EXPECT_TRUE(clipboard.writes.empty());
    stop();
  }
}

TEST_F(PanelCopy, RowCopiesTheAmountOfTheLatestDraw) {
  start(Rates::snapshot);
  type("100");
  state().resultRow().baseSelector().click();  // USDT → EUR
  state().resultRow().baseSelector().click();  // EUR → BS
  clickRow("BCV");
  // 100 Bs at 36,50 Bs make 2,74. A row still holding the amount drawn for USDT would have copied
  // 109,59.
  EXPECT_EQ(clipboard.writes, std::vector<std::string>{"2,74"}) << "100 Bs, not 100 USDT";
  type("73");
  clickRow("BCV");
  // 73 Bs are exactly two at 36,50, so a copy after another edit must give 2,00.
  EXPECT_EQ(clipboard.writes.back(), "2,00");
}

TEST_F(PanelCopy, FocusReturnsToTheInputRightAfterTheFirstFrame) {
  // Built by hand so that another widget can hold the focus before the first frame is painted;
  // start() leaves no room for that.
  _container = std::make_unique<ProviderContainer>(
      scheduler, std::vector<Override>{sharedPreferencesProvider.fixedTo(store), ratesOverride(Rates::snapshot)});
  window = std::make_unique<QWidget>();
  window->resize(440, 540);
  auto* elsewhere = new QLineEdit(window.get());
  panel = new LauncherPanel(style, *_container, scheduler, clipboard, [] {}, window.get());
  panel->resize(440, 540);
  window->show();
  elsewhere->setFocus();
  ASSERT_EQ(window->focusWidget(), elsewhere);
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  EXPECT_EQ(window->focusWidget(), &input());
}

TEST_F(PanelCopy, TearDownCancelsThePendingMark) {
  start(Rates::snapshot);
  clickRow("BCV");
  // The pending timer is the copied mark's, and it has to exist before its removal can mean
  // anything.
  ASSERT_EQ(scheduler.pending(), 1u);
  stop();
  EXPECT_EQ(scheduler.pending(), 0u);
}

// A scheduler whose cancel does nothing: the timer fires after tear-down.
class UncancellingScheduler final : public Scheduler {
 public:
  // Passes everything on to a virtual scheduler, so time still moves by hand while cancellation
  // has no effect.
  TimerId schedule(std::chrono::milliseconds delay, std::function<void()> task) override {
    return _inner.schedule(delay, std::move(task));
  }
  void cancel(TimerId) override {}
  VirtualScheduler& inner() { return _inner; }

 private:
  VirtualScheduler _inner;
};

TEST(PanelTearDown, MarkTimerFiringAfterTearDownChangesNothing) {
  using namespace std::chrono_literals;
  UncancellingScheduler scheduler;
  auto store = std::make_shared<MemoryPreferenceStore>();
  FakeClipboard clipboard;
  ProviderContainer container(
      scheduler.inner(),
      {sharedPreferencesProvider.fixedTo(store),
       ratesFetchedBy([]() -> QCoro::Task<RatesSnapshot> { co_return fixtureSnapshot(); })});
  {
    // Lives in a scope of its own: the panel is destroyed at its end, while scheduler, container
    // and clipboard go on.
    LauncherPanel panel(PanelStyle::make(AppTheme::dark()), container, scheduler, clipboard, [] {});
    panel.resize(440, 540);
    QApplication::processEvents();  // the rates arrive
    for (auto* row : panel.state().rows()) {
      if (row->code() == "BCV") row->copyButton().click();
    }
  }
  // The timer survived the panel, which sets up the situation under test; 2000 ms then takes it
  // well past the 1100 ms of the mark.
  EXPECT_EQ(scheduler.inner().pending(), 1u);
  scheduler.inner().advanceBy(2000ms);  // must neither crash nor touch the gone panel
  EXPECT_EQ(clipboard.writes.size(), 1u);
}

// The fade is driven here by hand, frame by frame, instead of waited for.
TEST_F(PanelRows, FadesInOnceOver220msAtConstantSpeedThenDropsTheVeil) {
  start(Rates::snapshot);
  // No caret, which blinks between two grabs.
  if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
  auto& card = dynamic_cast<CardView&>(state().card());
  const auto animations = state().findChildren<QVariantAnimation*>();
  // There must be just one animation, or the one driven below might not be the fade.
  ASSERT_EQ(animations.size(), 1);
  QVariantAnimation& fade = *animations.front();
  EXPECT_TRUE(state().isFadingIn());
  EXPECT_EQ(fade.duration(), 220);
  EXPECT_EQ(fade.easingCurve().type(), QEasingCurve::Linear);
  EXPECT_EQ(fade.startValue().toReal(), 0.0);
  EXPECT_EQ(fade.endValue().toReal(), 1.0);
  EXPECT_EQ(fade.direction(), QAbstractAnimation::Forward);

  // Stops the running clock, so that each frame is set by setCurrentTime alone. Setting the full
  // duration still ends the animation.
  fade.pause();
  const auto frameAt = [&](int ms) {
    fade.setCurrentTime(ms);
    return window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  };
  const QImage first = frameAt(0);
  const QImage halfway = frameAt(110);
  EXPECT_TRUE(card.isVeiled());
  const QImage last = frameAt(220);
  EXPECT_FALSE(state().isFadingIn());
  EXPECT_FALSE(card.isVeiled()) << "the finished fade leaves no veil";
  // Halfway in time, halfway in every pixel.
  int worst = 0;
  for (int y = 0; y < last.height(); ++y) {
    for (int x = 0; x < last.width(); ++x) {
      const QRgb a = first.pixel(x, y), m = halfway.pixel(x, y), b = last.pixel(x, y);
      // Twice the middle value less both ends avoids halves: with ends 32 and 200 the midpoint is
      // 116, and a pixel of 117 counts as 2. The limit of 3 is thus one and a half levels.
      worst = std::max({worst, std::abs(2 * qRed(m) - qRed(a) - qRed(b)),
                        std::abs(2 * qGreen(m) - qGreen(a) - qGreen(b)), std::abs(2 * qBlue(m) - qBlue(a) - qBlue(b))});
    }
  }
  EXPECT_LE(worst, 3) << "twice the greatest distance from the midpoint, rounding included";
  // Without this a card that never changed would pass as perfectly linear.
  EXPECT_NE(first, last);

  window->hide();
  window->show();
  QApplication::processEvents();
  EXPECT_FALSE(state().isFadingIn()) << "showing the window again does not replay it";
  EXPECT_FALSE(card.isVeiled());
}

// The veil must give the pixels of the card itself drawn at that opacity
// over the page, outline, text and corners included: the opaque card's
// pixels blended with the page colour.
TEST_F(PanelRows, TheFadesVeilLooksAsTheCardDrawnAtThatOpacity) {
  start(Rates::snapshot);
  const QColor page(0x20, 0x20, 0x22);
  QPalette palette = window->palette();
  // A known page colour makes the expected blend computable.
  palette.setColor(QPalette::Window, page);
  window->setPalette(palette);
  // The fade sets the card's opacity as well, so it has to be over before the test sets its own.
  endFadeIn();
  // No caret, which blinks between two grabs.
  if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
  QApplication::processEvents();
  auto& card = dynamic_cast<CardView&>(state().card());
  const QImage opaque = window->grab().toImage().convertToFormat(QImage::Format_ARGB32);

  for (const qreal opacity : {0.0, 0.25, 0.5, 0.8}) {
    SCOPED_TRACE(opacity);
    card.setOpacityOver(opacity, page);
    const QImage veiled = window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // Back to opaque before comparing, so that each opacity starts from the same state and the
    // last check sees the card without a veil.
    card.setOpacityOver(1, page);
    ASSERT_EQ(veiled.size(), opaque.size());
    int worst = 0;
    // At opacity 0,25 a card pixel of 200 over a page of 32 gives 50 + 24 = 74. Outside the card
    // both are the page colour and the blend gives it back, so the whole window can be compared.
    const auto blend = [opacity](int card, int behind) { return opacity * card + (1 - opacity) * behind; };
    for (int y = 0; y < opaque.height(); ++y) {
      // A scan line of a 32-bit ARGB image is an array of QRgb, which is much quicker to walk than
      // pixel() for each point.
      const auto* shown = reinterpret_cast<const QRgb*>(veiled.constScanLine(y));
      const auto* full = reinterpret_cast<const QRgb*>(opaque.constScanLine(y));
      for (int x = 0; x < opaque.width(); ++x) {
        worst = std::max({worst, int(std::lround(std::abs(qRed(shown[x]) - blend(qRed(full[x]), page.red())))),
                          int(std::lround(std::abs(qGreen(shown[x]) - blend(qGreen(full[x]), page.green())))),
                          int(std::lround(std::abs(qBlue(shown[x]) - blend(qBlue(full[x]), page.blue()))))});
      }
    }
    // The veil's alpha is rounded to 8 bits.
    EXPECT_LE(worst, 1);
  }
  EXPECT_EQ(window->grab().toImage().convertToFormat(QImage::Format_ARGB32), opaque) << "at 1 the veil is gone";
}

// Fully veiled, the card costs no drawing: nothing under the veil is
// painted, so the first frame is as cheap as the page.
TEST_F(PanelRows, AFullyVeiledCardIsNotDrawn) {
  start(Rates::snapshot);
  auto& card = dynamic_cast<CardView&>(state().card());
  card.setOpacityOver(0, QColor(0x20, 0x20, 0x22));
  // Counts paint events on their way to the widgets and returns false, so that they are still
  // delivered and painting goes on as usual.
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++paints;
      return false;
    }
  } counter;
  card.installEventFilter(&counter);
  int watched = 0;
  for (QWidget* part : card.findChildren<QWidget*>()) {
    // The veil itself is the one part that paints.
    if (part->testAttribute(Qt::WA_TransparentForMouseEvents) && part->testAttribute(Qt::WA_OpaquePaintEvent))
      continue;
    part->installEventFilter(&counter);
    ++watched;
  }
  // Zero paints would mean nothing if hardly any parts were being watched.
  ASSERT_GT(watched, 10);
  // repaint() paints before it returns, so the counter can be read on the next line.
  window->repaint();
  EXPECT_EQ(counter.paints, 0);

  card.setOpacityOver(0.5, QColor(0x20, 0x20, 0x22));
  window->repaint();
  // The same counter has to rise at half opacity, which shows that the filters work and that zero
  // was due to the full veil.
  EXPECT_GT(counter.paints, 10) << "partly veiled, the card is drawn";
}

// --------------------------------------------------------------------------
// The hotkey hint

class HotkeyHint : public PanelTest {};

// The panel's painted widgets are plain C++ classes without meta-objects,
// so findChildren cannot tell them apart.
template <class W>
std::vector<W*> descendants(QWidget& root) {
  std::vector<W*> found;
  for (auto* child : root.findChildren<QWidget*>()) {
    if (auto* w = dynamic_cast<W*>(child)) found.push_back(w);
  }
  return found;
}

TEST_F(HotkeyHint, ShowsUntilDismissedThenNeverAgain) {
  start(Rates::snapshot);
  EXPECT_TRUE(state().showsHotkeyHint());
  EXPECT_TRUE(state().banner().isVisible());
  // Taken in window coordinates, since the input's own position is relative to its parent and need
  // not change when a section above it goes.
  const int inputTop = input().mapTo(window.get(), QPoint(0, 0)).y();

  QTest::mouseClick(&state().bannerClose(), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_FALSE(state().banner().isVisible());
  // Compared with true as an optional, so a value never written fails as well.
  EXPECT_EQ(store->readBool("seen_hotkey_hint"), true);
  EXPECT_LT(input().mapTo(window.get(), QPoint(0, 0)).y(), inputTop) << "the sections move up";

  // A second start on the same store plays the next run of the program.
  stop();
  start(Rates::snapshot);  // the next run, same store
  EXPECT_FALSE(state().showsHotkeyHint());
  EXPECT_FALSE(state().banner().isVisible());
}

TEST_F(HotkeyHint, BannerTexts) {
  start(Rates::snapshot);
  const auto caps = descendants<KeyCap>(state().banner());
  ASSERT_EQ(caps.size(), 1u);
  EXPECT_EQ(caps.front()->text(), "Ctrl + Alt + Espacio");
  const auto lines = descendants<TextLine>(state().banner());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines.front()->text(), "así lo abres o lo ocultas cuando quieras");
}

TEST_F(HotkeyHint, FooterAndPillTexts) {
  start(Rates::snapshot);
  QStringList caps;
  for (auto* cap : descendants<KeyCap>(state().card())) caps << cap->text();
  // The lookup is case-sensitive, so "ESC" and "Esc" are two different caps and both have to be
  // there.
  EXPECT_TRUE(caps.contains("ESC"));
  EXPECT_TRUE(caps.contains("Tab"));
  EXPECT_TRUE(caps.contains("⏎"));
  EXPECT_TRUE(caps.contains("Esc"));
  QStringList labels;
  for (auto* line : descendants<TextLine>(state().card())) labels << line->text();
  for (const auto* label : {"moneda base", "copiar", "cerrar"}) EXPECT_TRUE(labels.contains(label)) << label;
  EXPECT_EQ(input().hint(), "100 × 3 + 980");
}

// --------------------------------------------------------------------------
// Tabular digits

TEST(TabularDigits, AmountsOfEqualShapeHaveEqualWidth) {
  const auto style = PanelStyle::make(AppTheme::dark());
  for (const auto& [name, font] : {std::pair{"row value", style.rowValue}, std::pair{"result", style.result},
                                   std::pair{"input", style.input}}) {
    SCOPED_TRACE(name);
    // Inter, the family that resolves on Debian, has proportional digits
    // by default: there the plain widths differ by several pixels.
    EXPECT_DOUBLE_EQ(TabularText(font, "1.111,11").width(), TabularText(font, "8.888,88").width());
  }
}

// The painted widgets keep what they painted; after any change they must
// look exactly like a widget made afresh with the new content.
template <class W>
QImage shotOf(W& widget) {
  // Brings each picture into one pixel format, so that comparing two of them compares pixels and
  // not formats.
  return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

TEST_F(PanelRows, RepaintsShowTheCurrentContentNotAKeptOne) {
  start(Rates::snapshot);

  TextLine line(window.get());
  line.setElide(true);
  line.setContent("Tasa oficial", style.rowTitle, Qt::white);
  line.resize(line.sizeHint());
  // This shot makes the widget paint once, so there is a kept picture that the next content has to
  // replace.
  const QImage before = shotOf(line);
  line.setContent("Binance P2P", style.rowTitle, Qt::white);
  line.resize(line.sizeHint());
  TextLine fresh(window.get());
  fresh.setElide(true);
  fresh.setContent("Binance P2P", style.rowTitle, Qt::white);
  fresh.resize(fresh.sizeHint());
  // The two texts must look different, or the comparison with the fresh widget could pass on a
  // stale picture.
  EXPECT_NE(shotOf(line), before);
  EXPECT_EQ(shotOf(line), shotOf(fresh));

  line.setContent("Binance P2P", style.rowTitle, Qt::red);
  fresh.setContent("Binance P2P", style.rowTitle, Qt::red);
  EXPECT_EQ(shotOf(line), shotOf(fresh)) << "a new colour";

  // Both are cut to the same half width. The colour and text stay, so the width is the one thing
  // that can make the kept picture out of date.
  line.resize(line.width() / 2, line.height());
  fresh.resize(fresh.width() / 2, fresh.height());
  // Confirms that the text is really cut at this width, so the comparison covers an elided line.
  EXPECT_EQ(fresh.shownText().back(), QChar(0x2026));
  EXPECT_EQ(shotOf(line), shotOf(fresh)) << "cut to a new width";

  // The same pattern for the other painted widgets: paint once and discard the picture, change the
  // content, then compare with a widget that was never painted before.
  Badge badge(style, window.get());
  badge.setContent("$", false);
  (void)shotOf(badge);
  badge.setContent("€", true);
  Badge freshBadge(style, window.get());
  freshBadge.setContent("€", true);
  EXPECT_EQ(shotOf(badge), shotOf(freshBadge));

  CopyButton copy(style, window.get());
  (void)shotOf(copy);
  copy.setCopied(true);
  CopyButton freshCopy(style, window.get());
  freshCopy.setCopied(true);
  EXPECT_EQ(shotOf(copy), shotOf(freshCopy));

  BaseSelector selector(style, window.get());
  selector.setCode("USDT");
  // No layout manages these widgets, so each takes its own preferred size, again after the code
  // has changed its width.
  selector.resize(selector.sizeHint());
  (void)shotOf(selector);
  selector.setCode("BCV");
  selector.resize(selector.sizeHint());
  BaseSelector freshSelector(style, window.get());
  freshSelector.setCode("BCV");
  freshSelector.resize(freshSelector.sizeHint());
  EXPECT_EQ(shotOf(selector), shotOf(freshSelector));
}

TEST_F(PanelRows, RenderedValuesAndInputAlignDigitForDigit) {
  start(Rates::snapshot);
  TextLine a(window.get());
  TextLine b(window.get());
  // The last argument asks for digits of equal width, without which ones and eights could differ
  // in Inter.
  a.setContent("1.111,11", style.rowValue, Qt::white, true);
  b.setContent("8.888,88", style.rowValue, Qt::white, true);
  EXPECT_EQ(a.sizeHint(), b.sizeHint());

  type("1111");
  // The caret stands after the fourth digit, so its x is the width of the typed text; four eights
  // have to end where four ones did.
  const qreal ones = input().caretX();
  type("8888");
  EXPECT_DOUBLE_EQ(input().caretX(), ones);
}

}  // namespace
}  // namespace orvanta::testing
