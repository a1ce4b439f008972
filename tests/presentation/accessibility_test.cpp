/*
 * Checks what a screen reader gets from the panel: the pieces of text around an offset, the
 * input's text and editing queries, and the tree of nodes with their roles, names and actions. The
 * `textSpan` function is tested first, against a table and against general rules, and then serves
 * as the measure for the input's own answers. The later tests start the panel in one of the
 * fixture's rate states, often type an amount, and then walk the accessible tree afresh to look
 * nodes up by role and name. Loops over offsets run under a watchdog, so that a query that never
 * returns ends the program with a message.
 */
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "panel_fixture.h"
#include "presentation/accessibility/text_boundaries.h"
#include "presentation/widgets/badge.h"
#include "presentation/widgets/icon_view.h"
#include "presentation/widgets/key_cap.h"

namespace orvanta::testing {
namespace {

// Ends the test program if a query does not return in time: a hang in a
// screen reader's query is the fault these tests look for.
class Watchdog {
 public:
  // The wait begins as soon as the object is built and is called off by its destructor, so the
  // guarded calls are those made during its lifetime.
  Watchdog(std::chrono::seconds limit, std::string what)
      : _thread([this, limit, what = std::move(what)] {
          std::unique_lock lock(_mutex);
          // The predicate is tested before sleeping and after every wake-up, so a `_done` set
          // before this thread gets here is not missed, and a stray wake-up does not count as an
          // answer.
          if (!_woken.wait_for(lock, limit, [this] { return _done; })) {
            std::fprintf(stderr, "no answer within %llds: %s\n", static_cast<long long>(limit.count()),
                         what.c_str());
            // The hung call cannot be unwound from this thread, so the process ends at once,
            // without destructors or exit handlers that might wait on it too.
            std::_Exit(3);
          }
        }) {}
  ~Watchdog() {
    {
      // The flag changes under the mutex, so it cannot slip in between the waiter's test and its
      // sleep, where the notification would be lost. The lock is released before the join, because
      // the waiter needs it to wake.
      std::lock_guard lock(_mutex);
      _done = true;
    }
    _woken.notify_one();
    _thread.join();
  }

 private:
  std::mutex _mutex;
  std::condition_variable _woken;
  bool _done = false;
  // Declared last because members are built in this order: the thread starts running in the
  // constructor and uses the mutex, the condition and the flag straight away.
  std::thread _thread;
};

const char* nameOf(QAccessible::TextBoundaryType type) {
  switch (type) {
    case QAccessible::CharBoundary: return "char";
    case QAccessible::WordBoundary: return "word";
    case QAccessible::SentenceBoundary: return "sentence";
    case QAccessible::ParagraphBoundary: return "paragraph";
    case QAccessible::LineBoundary: return "line";
    case QAccessible::NoBoundary: return "none";
  }
  return "?";
}

const QAccessible::TextBoundaryType kBoundaries[] = {QAccessible::CharBoundary,      QAccessible::WordBoundary,
                                                     QAccessible::SentenceBoundary,  QAccessible::ParagraphBoundary,
                                                     QAccessible::LineBoundary,      QAccessible::NoBoundary};
// Covers an empty text, a lone number, an operator without spaces, a grouped number with spaces,
// blanks at both ends, and two sentences.
const QString kTexts[] = {"", "100", "100+200", "1.280,00 × 3", "  12 + 3 ", "Hola. 2 × 3"};

// The end is exclusive: 3 to 4 of "100+200" gives "+". A negative start means no span and gives a
// null string, which compares equal to "", so a table entry of "" accepts both that and an empty
// span.
QString pieceOf(const QString& text, TextSpan span) {
  return span.start < 0 ? QString() : text.mid(span.start, span.end - span.start);
}

// --------------------------------------------------------------------------
// Characters, words and sentences of the input, as a screen reader asks

struct SpanCase {
  const char* name;
  QString text;
  QAccessible::TextBoundaryType boundary;
  TextSide side;
  // What each offset from 0 to the text's length gives.
  std::vector<QString> pieces;
};

// GoogleTest finds this by argument lookup and prints the case's name in failures instead of the
// raw bytes of the struct.
void PrintTo(const SpanCase& c, std::ostream* os) { *os << c.name; }

class TextSpans : public ::testing::TestWithParam<SpanCase> {};

TEST_P(TextSpans, EveryOffsetGivesItsPiece) {
  const SpanCase& c = GetParam();
  // The offset after the last character counts too, so 7 characters need 8 pieces. Stopping here
  // keeps the loop from indexing past a table row that is too short.
  ASSERT_EQ(c.pieces.size(), static_cast<std::size_t>(c.text.size()) + 1);
  for (int offset = 0; offset <= c.text.size(); ++offset) {
    SCOPED_TRACE(offset);
    EXPECT_EQ(pieceOf(c.text, textSpan(c.text, offset, c.boundary, c.side)), c.pieces[static_cast<std::size_t>(offset)]);
  }
}

// Each list is read by offset. For "word_at", offsets 0 to 2 lie in "100", 3 is "+", and 4 to 6
// lie in "200"; offset 7, past the last character, still gives "200", while "char_at" gives
// nothing there. The names become part of the test names, so they must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, TextSpans,
    ::testing::Values(
        SpanCase{"word_at", "100+200", QAccessible::WordBoundary, TextSide::at,
                 {"100", "100", "100", "+", "200", "200", "200", "200"}},
        SpanCase{"word_before", "100+200", QAccessible::WordBoundary, TextSide::before,
                 {"", "", "", "100", "+", "+", "+", "+"}},
        SpanCase{"word_after", "100+200", QAccessible::WordBoundary, TextSide::after,
                 {"+", "+", "+", "200", "", "", "", ""}},
        SpanCase{"char_at", "100+200", QAccessible::CharBoundary, TextSide::at,
                 {"1", "0", "0", "+", "2", "0", "0", ""}},
        SpanCase{"char_before", "100+200", QAccessible::CharBoundary, TextSide::before,
                 {"", "1", "0", "0", "+", "2", "0", "0"}},
        SpanCase{"char_after", "100+200", QAccessible::CharBoundary, TextSide::after,
                 {"0", "0", "+", "2", "0", "0", "", ""}},
        SpanCase{"grouped_number_word", "1.280,00 × 3", QAccessible::WordBoundary, TextSide::at,
                 {"1.280,00", "1.280,00", "1.280,00", "1.280,00", "1.280,00", "1.280,00", "1.280,00", "1.280,00",
                  " ", "×", " ", "3", "3"}},
        SpanCase{"sentence_at", "Hola. 2 × 3", QAccessible::SentenceBoundary, TextSide::at,
                 {"Hola. ", "Hola. ", "Hola. ", "Hola. ", "Hola. ", "Hola. ", "2 × 3", "2 × 3", "2 × 3", "2 × 3",
                  "2 × 3", "2 × 3"}},
        SpanCase{"line_at", "100+200", QAccessible::LineBoundary, TextSide::at,
                 {"100+200", "100+200", "100+200", "100+200", "100+200", "100+200", "100+200", "100+200"}},
        SpanCase{"line_before", "100+200", QAccessible::LineBoundary, TextSide::before,
                 {"", "", "", "", "", "", "", ""}},
        SpanCase{"empty_word", "", QAccessible::WordBoundary, TextSide::at, {""}}),
    [](const auto& info) { return std::string(info.param.name); });

// Every offset of every text, for every boundary: the pieces lie inside the
// text, the one at an offset holds it, and the ones before and after are
// its neighbours.
TEST(TextSpanShape, PiecesHoldTheirOffsetAndMeetTheirNeighbours) {
  for (const QString& text : kTexts) {
    const int length = static_cast<int>(text.size());
    for (const auto boundary : kBoundaries) {
      // Goes one step beyond the text at both ends, where every side has to answer with a default
      // span.
      for (int offset = -1; offset <= length + 1; ++offset) {
        SCOPED_TRACE(text.toStdString() + " " + nameOf(boundary) + " @" + std::to_string(offset));
        // One watchdog for the three calls of this offset; it is called off at the end of each
        // round, also by the `continue` below.
        const Watchdog watchdog(std::chrono::seconds(10), "textSpan");
        const TextSpan at = textSpan(text, offset, boundary, TextSide::at);
        const TextSpan before = textSpan(text, offset, boundary, TextSide::before);
        const TextSpan after = textSpan(text, offset, boundary, TextSide::after);
        if (offset < 0 || offset > length) {
          EXPECT_EQ(at, TextSpan{});
          EXPECT_EQ(before, TextSpan{});
          EXPECT_EQ(after, TextSpan{});
          continue;
        }
        // For an offset within the text, even a side with no neighbour must give a span inside the
        // text. It may be empty, so start and end may be equal.
        for (const TextSpan span : {at, before, after}) {
          EXPECT_LE(0, span.start);
          EXPECT_LE(span.start, span.end);
          EXPECT_LE(span.end, length);
        }
        // Three cases. Inside the text the piece holds the offset, end excluded. At the very end a
        // character query gives an empty span, {7, 7} for "100+200", but the larger units still
        // give the last piece, so the word there is {4, 7}. An empty text has only the empty span.
        if (offset < length) {
          EXPECT_LE(at.start, offset);
          EXPECT_LT(offset, at.end);
        } else if (boundary == QAccessible::CharBoundary || length == 0) {
          EXPECT_EQ(at, (TextSpan{length, length}));
        } else {
          EXPECT_EQ(at.end, length) << "the last piece, not nothing";
          EXPECT_LT(at.start, length);
        }
        // Neighbours must touch without gap or overlap: the word at offset 3 of "100+200" is 3 to
        // 4, so the one before ends at 3 and the one after starts at 4. A piece that touches an
        // edge of the text has no neighbour to check on that side.
        if (at.start > 0) {
          EXPECT_EQ(before.end, at.start);
        }
        if (at.end < length) {
          EXPECT_EQ(after.start, at.end);
        }
      }
    }
  }
}

// --------------------------------------------------------------------------
// The input as a screen reader reads it

class InputReader : public PanelTest {};

TEST_F(InputReader, EveryQueryOfEveryOffsetAnswers) {
  start(Rates::loading);
  // The interface belongs to Qt's accessibility cache and must not be deleted here. It is fetched
  // once and reused for every text, so its answers have to follow the input's current content.
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&input());
  ASSERT_NE(node, nullptr);
  QAccessibleTextInterface* reader = node->textInterface();
  ASSERT_NE(reader, nullptr);
  for (const QString& text : kTexts) {
    input().setText(text);
    const int length = static_cast<int>(text.size());
    EXPECT_EQ(reader->characterCount(), length);
    for (const auto boundary : kBoundaries) {
      for (int offset = 0; offset <= length; ++offset) {
        SCOPED_TRACE(text.toStdString() + " " + nameOf(boundary) + " @" + std::to_string(offset));
        // The message spells out the query because the watchdog ends the process before GoogleTest
        // could print the trace above.
        const Watchdog watchdog(std::chrono::seconds(10),
                                "the input's text query, " + std::string(nameOf(boundary)) + " at " +
                                    std::to_string(offset) + " of '" + text.toStdString() + "'");
        // Neither value is a valid offset. If the call left them untouched, the check against
        // `text.mid` would cut an empty piece and fail wherever the returned text is not empty.
        int start = -2;
        int end = -2;
        const QString at = reader->textAtOffset(offset, boundary, &start, &end);
        EXPECT_EQ(at, pieceOf(text, textSpan(text, offset, boundary, TextSide::at)));
        EXPECT_EQ(at, text.mid(start, end - start));
        const QString before = reader->textBeforeOffset(offset, boundary, &start, &end);
        EXPECT_EQ(before, pieceOf(text, textSpan(text, offset, boundary, TextSide::before)));
        const QString after = reader->textAfterOffset(offset, boundary, &start, &end);
        EXPECT_EQ(after, pieceOf(text, textSpan(text, offset, boundary, TextSide::after)));
      }
    }
  }
}

TEST_F(InputReader, EditsThroughTheReaderReachTheCalculator) {
  start(Rates::snapshot);
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&input());
  ASSERT_NE(node->editableTextInterface(), nullptr);
  // The edits go through the interface alone, and the result is read right after each one, so the
  // calculation must follow within the same call.
  node->editableTextInterface()->insertText(0, "100+200");
  EXPECT_EQ(state().resultRow().result().text(), "300,00");
  // The end is exclusive: removing 3 to 7 from "100+200" takes "+200" away and leaves "100".
  node->editableTextInterface()->deleteText(3, 7);
  EXPECT_EQ(state().resultRow().result().text(), "100,00");
  node->textInterface()->setCursorPosition(1);
  EXPECT_EQ(input().cursorPosition(), 1);
  EXPECT_EQ(node->text(QAccessible::Value), "100");
}

// --------------------------------------------------------------------------
// The panel's tree: every part with a role, a name and its action

struct Node {
  QAccessibleInterface* node;
  int depth;
};

// The tree under `root`, depth first, with every parent and child link
// checked both ways on the way.
std::vector<Node> walk(QAccessibleInterface* root) {
  std::vector<Node> nodes;
  // Used as a stack: the node added last is visited next, which makes the walk depth first.
  std::vector<Node> pending{{root, 0}};
  // The limit ends the walk if a faulty tree links back into itself, where it would otherwise go
  // on for ever.
  while (!pending.empty() && nodes.size() < 500) {
    const Node current = pending.back();
    pending.pop_back();
    nodes.push_back(current);
    // Children are pushed from last to first, so they come off the stack in their own order and
    // the result reads as the tree does from top to bottom.
    for (int i = current.node->childCount() - 1; i >= 0; --i) {
      QAccessibleInterface* child = current.node->child(i);
      // Recorded as a failure without stopping, so that the rest of the tree is still checked.
      if (!child) {
        ADD_FAILURE() << "no child " << i << " of " << current.node->text(QAccessible::Name).toStdString();
        continue;
      }
      EXPECT_EQ(current.node->indexOfChild(child), i);
      // Compares the objects behind the interfaces, and a child without a parent counts as null
      // rather than being dereferenced.
      EXPECT_EQ(child->parent() ? child->parent()->object() : nullptr, current.node->object())
          << child->text(QAccessible::Name).toStdString();
      pending.push_back({child, current.depth + 1});
    }
  }
  return nodes;
}

class PanelTree : public PanelTest {
 protected:
  // The title is set first so that the window node has something to be named by. Each call walks
  // the tree anew and repeats the link checks of `walk`, so the result shows the panel at that
  // moment; ask again after a change.
  std::vector<Node> tree() {
    window->setWindowTitle("Orvanta");
    return walk(QAccessible::queryAccessibleInterface(window.get()));
  }

  std::vector<QAccessibleInterface*> withRole(QAccessible::Role role) {
    std::vector<QAccessibleInterface*> found;
    for (const Node& n : tree()) {
      if (n.node->role() == role) found.push_back(n.node);
    }
    return found;
  }

  // Returns the first match in walk order. A missing name is recorded as a failure here, so a bare
  // call serves as a check by itself, and `press` accepts the null that comes back.
  QAccessibleInterface* named(QAccessible::Role role, const QString& name) {
    for (auto* node : withRole(role)) {
      if (node->text(QAccessible::Name) == name) return node;
    }
    ADD_FAILURE() << "no node named " << name.toStdString();
    return nullptr;
  }

  // Presses only if the node offers the press action, because `doAction` returns nothing that
  // would tell whether it did anything. True means the action was asked for, not that it had an
  // effect.
  static bool press(QAccessibleInterface* node) {
    if (!node || !node->actionInterface()) return false;
    if (!node->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction())) return false;
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    return true;
  }
};

TEST_F(PanelTree, EveryNodeHasARoleAndAName) {
  for (const auto rates : {Rates::loading, Rates::snapshot, Rates::failed}) {
    for (const QString& typed : {QString(), QString("100")}) {
      SCOPED_TRACE(std::string(nameOf(rates)) + " '" + typed.toStdString() + "'");
      start(rates);
      if (!typed.isEmpty()) type(typed);
      for (const Node& n : tree()) {
        const QString name = n.node->text(QAccessible::Name);
        // Client is the role Qt gives a plain widget by default, so it marks a widget whose role
        // nobody chose.
        EXPECT_NE(n.node->role(), QAccessible::Client) << name.toStdString();
        if (n.node->role() != QAccessible::Separator) {
          EXPECT_FALSE(name.isEmpty()) << "a nameless node of role " << n.node->role();
        }
      }
      // Ends this round's panel, so that the next combination of rates and text starts from a
      // fresh one.
      stop();
    }
  }
}

TEST_F(PanelTree, DecorationsAreLeftOut) {
  start(Rates::snapshot);
  type("100");
  std::vector<QObject*> inTree;
  for (const Node& n : tree()) inTree.push_back(n.node->object());
  const auto absent = [&](QObject* object) { return std::find(inTree.begin(), inTree.end(), object) == inTree.end(); };
  for (auto* part : panel->findChildren<QWidget*>()) {
    if (dynamic_cast<Badge*>(part)) {
      EXPECT_TRUE(absent(part)) << "a badge";
    }
    // The banner's close control is an `IconView` as well, but it is something to press and not a
    // decoration, so it is exempt.
    if (auto* icon = dynamic_cast<IconView*>(part); icon && icon != &state().bannerClose()) {
      EXPECT_TRUE(absent(icon)) << "the magnifier";
    }
    if (auto* cap = dynamic_cast<KeyCap*>(part); cap && cap->text() == "ESC") {
      EXPECT_TRUE(absent(cap)) << "ESC";
    }
  }
  EXPECT_TRUE(absent(&state().resultRow().equalsSign()));
  // A loose upper bound: it catches a whole group of inner widgets leaking into the tree without
  // fixing the exact number of nodes.
  EXPECT_LT(tree().size(), 40u);
}

TEST_F(PanelTree, InputIsAnEditableTextNamedForWhatItDoes) {
  start(Rates::snapshot);
  const auto inputs = withRole(QAccessible::EditableText);
  ASSERT_EQ(inputs.size(), 1u);
  EXPECT_EQ(inputs.front()->object(), &input());
  EXPECT_EQ(inputs.front()->text(QAccessible::Name), "Cálculo o importe");
  const QString keys = inputs.front()->text(QAccessible::Description);
  for (const char* key : {"Enter copia", "Tab cambia la moneda base", "Esc cierra"}) {
    EXPECT_TRUE(keys.contains(key)) << key;
  }
  EXPECT_TRUE(inputs.front()->state().editable);
  EXPECT_TRUE(inputs.front()->state().focused);
}

TEST_F(PanelTree, ResultIsReadWithItsCurrency) {
  start(Rates::snapshot);
  // Fetched once, before typing, so the second name check also proves that the name is worked out
  // anew and not kept from the first query.
  QAccessibleInterface* result = QAccessible::queryAccessibleInterface(&state().resultRow());
  EXPECT_EQ(result->role(), QAccessible::Notification);
  EXPECT_EQ(result->text(QAccessible::Name), "0 USDT");
  type("100+200");
  EXPECT_EQ(result->text(QAccessible::Name), "300,00 USDT");
  ASSERT_NE(result->textInterface(), nullptr);
  EXPECT_EQ(result->textInterface()->text(0, result->textInterface()->characterCount()), "300,00 USDT");
}

struct RowsCase {
  Rates rates;
  QString typed;
  // One name for each row, in the order of the list; the test reads five of them.
  std::vector<QString> names;
  bool copyable;
};

void PrintTo(const RowsCase& c, std::ostream* os) { *os << nameOf(c.rates) << " '" << c.typed.toStdString() << "'"; }

// `PanelTree` brings the fixture and the tree lookups, and the second base adds only `GetParam`,
// so there is a single GoogleTest fixture underneath.
class PanelTreeRows : public PanelTree, public ::testing::WithParamInterface<RowsCase> {};

TEST_P(PanelTreeRows, RowsAreItemsOfOneListNamedAsShown) {
  const RowsCase& c = GetParam();
  start(c.rates);
  if (!c.typed.isEmpty()) type(c.typed);
  const auto lists = withRole(QAccessible::List);
  ASSERT_EQ(lists.size(), 1u);
  QAccessibleInterface* list = lists.front();
  ASSERT_EQ(list->childCount(), 5);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    QAccessibleInterface* item = list->child(i);
    EXPECT_EQ(item->role(), QAccessible::ListItem);
    EXPECT_EQ(item->text(QAccessible::Name), c.names[static_cast<std::size_t>(i)]);
    EXPECT_EQ(item->state().selected, i == 0);
    ASSERT_EQ(item->childCount(), 1);
    QAccessibleInterface* copy = item->child(0);
    EXPECT_EQ(copy->role(), QAccessible::Button);
    // The row's title is what comes before the first comma followed by a space: "BCV Dolar,
    // 109,59, Tasa oficial" gives "Copiar BCV Dolar". A decimal comma has no space after it and
    // does not split.
    EXPECT_EQ(copy->text(QAccessible::Name), "Copiar " + c.names[static_cast<std::size_t>(i)].section(", ", 0, 0));
    // With nothing to copy the button stays in the tree as the row's child, but it is marked
    // invisible and offers no press action.
    EXPECT_EQ(copy->state().invisible, !c.copyable);
    EXPECT_EQ(copy->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()), c.copyable);
  }
}

// The typed 100 is in USDT, worth 40 Bs each, so it comes to 4.000,00 Bs. Dividing by each row's
// rate gives the rest: 4000 / 36,50 = 109,59, 4000 / 50 = 80,00, 4000 / 40 = 100,00 and 4000 /
// 100.000 = 0,0400. Without rates a dash stands in place of the figure.
INSTANTIATE_TEST_SUITE_P(
    States, PanelTreeRows,
    ::testing::Values(
        RowsCase{Rates::snapshot,
                 "",
                 {"Bolivares, 1,00 Bs, Bolívares · por 1 Bs", "BCV Dolar, 36,50 Bs, Tasa oficial · por 1 $",
                  "Dolar Monitor, 50,00 Bs, Paralelo · por 1 $", "BCV Euro, 40,00 Bs, Tasa oficial · por 1 €",
                  "Ethereum, 100.000,00 Bs, Binance P2P · por 1 Ξ"},
                 true},
        RowsCase{Rates::snapshot,
                 "100",
                 {"Bolivares, 4.000,00, Bolívares", "BCV Dolar, 109,59, Tasa oficial", "Dolar Monitor, 80,00, Paralelo",
                  "BCV Euro, 100,00, Tasa oficial", "Ethereum, 0,0400, Binance P2P"},
                 true},
        RowsCase{Rates::failed,
                 "100",
                 {"Bolivares, —, Bolívares", "BCV Dolar, —, Tasa oficial", "Dolar Monitor, —, Paralelo",
                  "BCV Euro, —, Tasa oficial", "Ethereum, —, Binance P2P"},
                 false}));

// A screen reader hears the date a sighted user reads, the old one too.
TEST_F(PanelTree, RowNamesCarryTheRatesDates) {
  using namespace std::chrono_literals;
  // The clock stands at 14:00 UTC on 17/12, with local time four hours behind. The BCV rate, ten
  // hours old, falls at 00:00 local time on 17/12, and the MON rate, thirty hours old, at 04:00 on
  // 16/12.
  const Rate::Time now = std::chrono::sys_days{std::chrono::year{2026} / 12 / 17} + 14h;
  wallClock = WallClock{[now] { return now; }, [](Rate::Time) { return std::chrono::seconds(-4h); }};
  RateTable table;
  table.set("BCV", Rate{36.5, 36.5, 36.5, now - 10h, RateTimeKind::valueDate, now - 1h});
  table.set("MON", Rate{50, 50, 50, now - 30h, RateTimeKind::sourceUpdate, now - 1h});
  table.set("USDT", Rate{40, 40, 40, now - 5min, RateTimeKind::sourceUpdate, now - 1min});
  // The clock and the snapshot are both replaced before `start`, so that the panel is built with
  // them.
  snapshot = RatesSnapshot(table);
  start(Rates::snapshot);
  named(QAccessible::ListItem, "BCV Dolar, 36,50 Bs, Tasa oficial · por 1 $ · 17/12");
  named(QAccessible::ListItem, "Dolar Monitor, 50,00 Bs, Paralelo · por 1 $ · 16/12");
  type("100");
  // Once an amount is typed, today's date leaves the name, while the date of the day before stays,
  // to show that the rate is old.
  named(QAccessible::ListItem, "BCV Dolar, 109,59, Tasa oficial");
  named(QAccessible::ListItem, "Dolar Monitor, 80,00, Paralelo · 16/12");
}

TEST_F(PanelTree, PressActionsDoWhatAClickDoes) {
  start(Rates::snapshot);
  type("100");
  EXPECT_TRUE(press(named(QAccessible::Button, "Copiar BCV Dolar")));
  // Compares the whole list, so the press must cause exactly one write, and that write holds the
  // bare figure without a unit.
  EXPECT_EQ(clipboard.writes, std::vector<std::string>{"109,59"});
  EXPECT_TRUE(row("BCV").copyButton().isCopied());

  EXPECT_TRUE(press(named(QAccessible::Button, "Copiar resultado")));
  EXPECT_EQ(clipboard.writes.back(), "100,00");

  // The row itself can be pressed too and copies its own value, just as its button does.
  EXPECT_TRUE(press(named(QAccessible::ListItem, "Dolar Monitor, 80,00, Paralelo")));
  EXPECT_EQ(clipboard.writes.back(), "80,00");

  EXPECT_TRUE(press(named(QAccessible::Button, "Cambiar moneda base, ahora USDT")));
  EXPECT_EQ(state().resultRow().baseSelector().code(), "EUR");
  // The button's name carries the current base, so after the change it has to be looked up under
  // the new one.
  named(QAccessible::Button, "Cambiar moneda base, ahora EUR");

  EXPECT_TRUE(press(named(QAccessible::Button, "Cerrar aviso")));
  // Lets work queued by the press run before the banner's visibility is read.
  QApplication::processEvents();
  EXPECT_FALSE(state().banner().isVisible());
  // Closing the notice must not count as closing the panel.
  EXPECT_EQ(closes, 0);
}

}  // namespace
}  // namespace orvanta::testing
