// What the history says of the rates, as the panel draws and speaks it: each
// rate's change under its amount, and the official rows' next rate until its
// day begins.

#include <QAccessible>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>

#include "panel_fixture.h"
#include "presentation/accessibility/panel_tree.h"
#include "presentation/providers/history_provider.h"
#include "presentation/theme/qt_theme.h"

namespace orvanta::testing {
namespace {

using namespace std::chrono_literals;
using std::chrono::December;

// Midnight in Caracas that begins `date`.
Rate::Time valueDate(std::chrono::year_month_day date) { return std::chrono::sys_days{date} + 4h; }

const Rate::Time kThursday = valueDate(2026y / December / 17);
const Rate::Time kFriday = valueDate(2026y / December / 18);

WallClock caracasClock(const Rate::Time& now) {
  return WallClock{[&now] { return now; }, [](Rate::Time) { return std::chrono::seconds(-4h); }};
}

// The fixture's rates went up for the official dollar (36,00 → 36,50) and
// down for the parallel one (52,00 → 50,00); of the others nothing earlier
// is known.
HistoryLookup risingAndFalling() {
  HistoryLookup history;
  history.earlier.set("BCV", HistoryPoint{valueDate(2026y / December / 16), RateTimeKind::valueDate, 36});
  history.earlier.set("MON", HistoryPoint{kThursday - 10h, RateTimeKind::sourceUpdate, 52});
  return history;
}

// A history that answers when the test says so.
class AnsweringLater final : public HistoryNotifier {
 public:
  HistoryLookup build() override { return {}; }
  void answer(HistoryLookup lookup) { publish(std::move(lookup)); }
};

// The panel over the fixture's rates, with a history.
class HistoryRows : public PanelTest {
 protected:
  void startWith(HistoryLookup history) {
    start({ratesOverride(Rates::snapshot), historyAnswering(std::move(history))});
  }
  AnsweringLater& laterHistory() { return static_cast<AnsweringLater&>(container().notifier(historyProvider)); }
  Override answeringLater() {
    return historyProvider.replacedBy([] { return std::make_unique<AnsweringLater>(); });
  }
};

TEST_F(HistoryRows, ChangeShowsInTheRatesViewInTheThemesNeutralTone) {
  startWith(risingAndFalling());
  EXPECT_EQ(row("BCV").change().text(), "▲ 1,39 %");
  EXPECT_EQ(row("MON").change().text(), "▼ 3,85 %");
  const QColor neutral = qColor(style.theme.text.rowChange.color);
  EXPECT_EQ(neutral, qColor(style.theme.panel.soft));
  for (const char* code : {"BCV", "MON"}) {
    SCOPED_TRACE(code);
    EXPECT_TRUE(row(code).change().isVisible());
    // The same colour up or down: neither is good news for every reader.
    EXPECT_EQ(row(code).change().color(), neutral);
    EXPECT_EQ(row(code).value().text(), code == std::string("BCV") ? "36,50 Bs" : "50,00 Bs");
  }
  for (const char* code : {"BS", "EUR", "ETH"}) {
    SCOPED_TRACE(code);
    EXPECT_TRUE(row(code).change().text().isEmpty());
    EXPECT_FALSE(row(code).change().isVisible());
  }

  type("100");
  for (auto* r : state().rows()) {
    SCOPED_TRACE(r->code().toStdString());
    EXPECT_TRUE(r->change().text().isEmpty());
    EXPECT_FALSE(r->change().isVisible());
  }
  type("");
  EXPECT_EQ(row("BCV").change().text(), "▲ 1,39 %");
}

TEST_F(HistoryRows, AnAnswerOfTheHistoryRedrawsTheRows) {
  start({ratesOverride(Rates::snapshot), answeringLater()});
  EXPECT_TRUE(row("BCV").change().text().isEmpty());
  laterHistory().answer(risingAndFalling());
  EXPECT_EQ(row("BCV").change().text(), "▲ 1,39 %");
  EXPECT_EQ(row("MON").change().text(), "▼ 3,85 %");
  EXPECT_TRUE(row("BCV").spokenName().endsWith(", sube 1,39 % desde el 16/12"));
  // A history that can no longer be used answers nothing: the changes go.
  laterHistory().answer({});
  EXPECT_TRUE(row("BCV").change().text().isEmpty());
  EXPECT_EQ(row("BCV").spokenName(), "BCV Dolar, 36,50 Bs, Tasa oficial · por 1 $");
}

// A history that cannot be had at all leaves the rows as they are without
// one.
TEST_F(HistoryRows, AHistoryThatFailsLeavesTheRowsWithoutChange) {
  start({ratesOverride(Rates::snapshot), historyProvider.replacedBy([]() -> std::unique_ptr<HistoryNotifier> {
           throw std::runtime_error("no history");
         })});
  EXPECT_EQ(row("BCV").value().text(), "36,50 Bs");
  EXPECT_EQ(row("BCV").subtitle().text(), "Tasa oficial · por 1 $");
  EXPECT_TRUE(row("BCV").change().text().isEmpty());
  type("100");
  EXPECT_EQ(row("BCV").value().text(), "109,59");
}

// Nothing of the history stands before the panel's first frame: it is
// asked for with the rates, once that frame is out.
TEST_F(HistoryRows, TheHistoryIsAskedForWithTheRates) {
  int built = 0;
  start({ratesOverride(Rates::snapshot), historyProvider.replacedBy([&built] {
           ++built;
           return std::make_unique<AnsweringLater>();
         })},
        Mount::intoShownWindow);
  EXPECT_EQ(built, 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return built > 0; }, 3000));
  EXPECT_EQ(built, 1);
}

// Every part of every row whole and apart from the others at the panel's
// size, with the widest amounts and changes the rates view shows.
TEST_F(HistoryRows, EveryRowFitsWithItsChange) {
  RateTable table;
  table.set("BCV", Rate{254.55, 254.55, 254.55, kThursday, RateTimeKind::valueDate, kThursday + 10h});
  table.set("MON", Rate{361.4, 361.4, 361.4, kThursday + 9h, RateTimeKind::sourceUpdate, kThursday + 10h});
  table.set("EUR", Rate{296.1, 296.1, 296.1, kThursday, RateTimeKind::valueDate, kThursday + 10h});
  table.set("USDT", Rate{385.2, 385.2, 385.2, kThursday + 10h, RateTimeKind::sourceUpdate, kThursday + 10h});
  table.set("ETH", Rate{12520000, 12520000, 12520000, kThursday + 10h, RateTimeKind::sourceUpdate, kThursday + 10h});
  snapshot = RatesSnapshot(table);
  Rate::Time now = kThursday + 17h;
  wallClock = caracasClock(now);
  HistoryLookup history;
  history.earlier.set("BCV", HistoryPoint{kThursday - 24h, RateTimeKind::valueDate, 25.3});
  history.earlier.set("MON", HistoryPoint{kThursday - 24h, RateTimeKind::sourceUpdate, 400});
  history.earlier.set("EUR", HistoryPoint{kThursday - 24h, RateTimeKind::valueDate, 290});
  history.earlier.set("USDT", HistoryPoint{kThursday - 24h, RateTimeKind::sourceUpdate, 380});
  history.earlier.set("ETH", HistoryPoint{kThursday - 24h, RateTimeKind::sourceUpdate, 1230000});
  history.newestAhead.set("EUR", HistoryPoint{kFriday, RateTimeKind::valueDate, 1234567.89});
  for (const std::string base : {"USDT", "BS"}) {
    SCOPED_TRACE(base);
    if (base != "USDT") (void)store->writeString("base_code", base);
    startWith(history);
    QApplication::processEvents();
    for (auto* r : state().rows()) {
      SCOPED_TRACE(r->code().toStdString());
      const QRect inside = r->rect();
      const QRect copy = r->copyButton().geometry();
      for (TextLine* line : {&r->title(), &r->subtitle(), &r->value(), &r->change()}) {
        if (line->text().isEmpty()) continue;
        SCOPED_TRACE(line->text().toStdString());
        EXPECT_EQ(line->shownText(), line->text()) << "cut";
        EXPECT_GE(line->width(), line->sizeHint().width());
        EXPECT_TRUE(inside.contains(line->geometry())) << "outside the row";
        EXPECT_FALSE(line->geometry().intersects(copy)) << "under the copy control";
      }
      EXPECT_LT(r->title().geometry().right(), r->value().geometry().left());
      EXPECT_FALSE(r->value().geometry().intersects(r->subtitle().geometry()));
      if (r->change().text().isEmpty()) continue;
      EXPECT_LT(r->subtitle().geometry().right(), r->change().geometry().left());
      EXPECT_LE(r->value().geometry().bottom(), r->change().geometry().top());
      EXPECT_EQ(r->change().geometry().right(), r->value().geometry().right());
      // Each on the baseline of the text beside it.
      EXPECT_NEAR(r->value().y() + r->value().ascent(), r->title().y() + r->title().ascent(), 1);
      EXPECT_NEAR(r->change().y() + r->change().ascent(), r->subtitle().y() + r->subtitle().ascent(), 1);
    }
    EXPECT_EQ(row("ETH").change().text(), "▲ 917,89 %");
    if (base == "USDT") {
      EXPECT_EQ(row("EUR").subtitle().text(), "Tasa oficial · vie 18/12: 1.234.567,89");
    }
    stop();
  }
}

// --------------------------------------------------------------------------
// Tomorrow's official rate

class NextOfficialRow : public HistoryRows {
 protected:
  // Thursday at 17:30 in Caracas; today's official dollar, and Friday's
  // in the history.
  void SetUp() override {
    RateTable table = fixtureRates();
    table.set("BCV", Rate{36.5, 36.5, 36.5, kThursday, RateTimeKind::valueDate, kThursday + 17h});
    snapshot = RatesSnapshot(table);
    wallClock = caracasClock(now);
    HistoryLookup history = risingAndFalling();
    history.newestAhead.set("BCV", HistoryPoint{kFriday, RateTimeKind::valueDate, 36.9});
    startWith(history);
  }
  Rate::Time now = kThursday + 17h + 30min;
};

TEST_F(NextOfficialRow, NamedUntilItsDayBeginsWhileThePanelStaysOpen) {
  EXPECT_EQ(row("BCV").value().text(), "36,50 Bs");
  EXPECT_EQ(row("BCV").subtitle().text(), "Tasa oficial · vie 18/12: 36,90");
  EXPECT_EQ(row("BCV").spokenName(),
            "BCV Dolar, 36,50 Bs, Tasa oficial · vie 18/12: 36,90, sube 1,39 % desde el 16/12");

  now = kFriday - 1s;
  scheduler.advanceBy(6h + 30min - 1s);
  EXPECT_EQ(row("BCV").subtitle().text(), "Tasa oficial · vie 18/12: 36,90");
  now = kFriday;
  scheduler.advanceBy(1s);
  EXPECT_EQ(row("BCV").subtitle().text(), "Tasa oficial · por 1 $ · 17/12");
  EXPECT_EQ(row("BCV").value().text(), "36,50 Bs");
}

// The hidden program sleeps: the panel is drawn anew when shown instead.
TEST_F(NextOfficialRow, AHiddenPanelWaitsForItsShowToDropIt) {
  window->hide();
  now = kFriday + 8h;
  scheduler.advanceBy(15h);
  EXPECT_EQ(row("BCV").subtitle().text(), "Tasa oficial · vie 18/12: 36,90") << "drawn while hidden";
  window->show();
  QApplication::processEvents();
  EXPECT_EQ(row("BCV").subtitle().text(), "Tasa oficial · por 1 $ · 17/12");
}

TEST_F(NextOfficialRow, ShownAgainBeforeMidnightItStillGoesAtMidnight) {
  window->hide();
  now += 1h;
  scheduler.advanceBy(1h);
  window->show();
  QApplication::processEvents();
  EXPECT_EQ(row("BCV").subtitle().text(), "Tasa oficial · vie 18/12: 36,90");
  now = kFriday;
  scheduler.advanceBy(5h + 30min);
  EXPECT_EQ(row("BCV").subtitle().text(), "Tasa oficial · por 1 $ · 17/12");
}

// --------------------------------------------------------------------------
// A screen reader reads the one spoken text of each row: the one the row
// announces changes of

TEST_F(HistoryRows, TheTreeReadsEachRowsSpokenTextWithItsChange) {
  installPanelAccessibility();
  startWith(risingAndFalling());
  const auto treeName = [this](const char* code) {
    return QAccessible::queryAccessibleInterface(&row(code))->text(QAccessible::Name);
  };
  EXPECT_EQ(treeName("BCV"), "BCV Dolar, 36,50 Bs, Tasa oficial · por 1 $, sube 1,39 % desde el 16/12");
  EXPECT_EQ(treeName("MON"), "Dolar Monitor, 50,00 Bs, Paralelo · por 1 $, baja 3,85 % desde el 16/12");
  EXPECT_EQ(treeName("EUR"), "BCV Euro, 40,00 Bs, Tasa oficial · por 1 €");
  for (auto* r : state().rows()) EXPECT_EQ(treeName(r->code().toLatin1().constData()), r->spokenName());
  type("100");
  EXPECT_EQ(treeName("BCV"), "BCV Dolar, 109,59, Tasa oficial");
  EXPECT_EQ(treeName("MON"), "Dolar Monitor, 80,00, Paralelo");
}

}  // namespace
}  // namespace orvanta::testing
