// Benchmarks of the pure core next to established libraries doing the same
// job, with a side-by-side summary of the ratios after the usual table.
//
// The baselines get the already normalised text (they know neither the
// typographic signs nor the decimal comma) and parse it afresh on every call,
// as the panel would on every keystroke. They do no forgiving retry; failed
// parses of half-written text are counted at whatever they cost.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "core/calc/expression_evaluator.h"
#include "core/conversion/convert.h"
#include "core/format/number_formatters.h"
#include "domain/entities/currency.h"
#include "domain/entities/rates_snapshot.h"

#ifdef ORVANTA_BENCH_MUPARSER
#include <muParser.h>
#endif
#ifdef ORVANTA_BENCH_QALCULATE
#include <libqalculate/qalculate.h>
#endif
#ifdef ORVANTA_BENCH_ICU
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#endif

namespace orvanta {
namespace {

// Every prefix of the text, cut at character boundaries: what the input
// reports while the text is typed one character at a time.
std::vector<std::string> typedPrefixes(std::string_view text) {
  std::vector<std::string> prefixes;
  for (std::size_t i = 1; i <= text.size(); ++i) {
    if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      prefixes.emplace_back(text.substr(0, i));
    }
  }
  return prefixes;
}

const std::vector<std::string>& keystrokes() {
  // Built on the first call and kept until the program ends. registerAll hands out the vector's
  // address, so it has to outlive the benchmark runs.
  static const auto texts = typedPrefixes("100 \u00D7 3 + 980");
  return texts;
}

const std::vector<std::string>& finished() {
  static const std::vector<std::string> texts = {
      "100 \u00D7 3 + 980", "1,5 \u00B7 2",     "10 \u00F7 4",         "36,5 * 1 000",
      "(2+3)*(4-1)",        "12/4/3",           "0,1+0,2",             "-(1200 \u2212 80) \u00F7 4,5",
      "2*3+4*5",            "1234567,891",      "(100+20)*3-(50/2)",   "250 \u00D7 38,9 \u2212 1 000",
  };
  return texts;
}

// The baselines call this before their timed loop, so their figures leave normalising out, while
// evaluateOrvanta passes the raw text and pays for whatever evaluate does with it.
std::vector<std::string> normalised(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  for (const auto& t : texts) out.push_back(ExpressionEvaluator::normalize(t));
  return out;
}

// Amounts a panel shows: rates, results, tiny and huge conversions.
const std::vector<double>& amounts() {
  // Values on both sides of 1 exercise both precisions, four decimals below and two from 1 up;
  // negative ones exercise the sign. The "nf over 20 magnitudes" title in Finalize states the
  // count, so keep the two in step.
  static const std::vector<double> values = {
      0.000123, 0.5,     1.0 / 3.0, 0.99995,     1.0,          36.5,        39.87,
      999.999,  1234.5,  -1500.25,  1280.0,      47830.125,    1234567.891, 36500000.0,
      2.675,    -0.0042, 114321.5,  9876543.21,  123456789.75, 9007199254740992.0};
  return values;
}

// Times one call of f per iteration, going round the texts, so the reported figure is an average
// over short and long ones. The list must not be empty: texts[0] is read before the wrap-around
// test.
template <class F>
void cycle(benchmark::State& state, const std::vector<std::string>& texts, F&& f) {
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f(texts[i]));
    if (++i == texts.size()) i = 0;
  }
}

void evaluateOrvanta(benchmark::State& state, const std::vector<std::string>* texts) {
  cycle(state, *texts, [](const std::string& t) { return ExpressionEvaluator::evaluate(t); });
}

#ifdef ORVANTA_BENCH_MUPARSER
// Gives the same kind of answer as our evaluator, an optional: a parse error, which muParser
// throws, and a non-finite result both become nullopt. The cost of the throw stays in the
// measurement.
std::optional<double> muparserValue(mu::Parser& parser, const std::string& text) {
  try {
    parser.SetExpr(text);
    const double v = parser.Eval();
    if (std::isfinite(v)) return v;
  } catch (const mu::Parser::exception_type&) {
  }
  return std::nullopt;
}

void evaluateMuparser(benchmark::State& state, const std::vector<std::string>* texts) {
  const auto plain = normalised(*texts);
  // One parser serves the whole run, so its construction is not timed; SetExpr gives it a new
  // expression on every call.
  mu::Parser parser;
  cycle(state, plain, [&](const std::string& t) { return muparserValue(parser, t); });
}
#endif

#ifdef ORVANTA_BENCH_QALCULATE
Calculator& qalculate() {
  // Created on first use and never deleted. printAgreement makes that first use before the
  // benchmarks start, so the set-up does not fall into a timed iteration.
  static Calculator* calculator = new Calculator();  // sets the library's global
  return *calculator;
}

std::optional<double> qalculateValue(const std::string& text) {
  static const EvaluationOptions options = [] {
    EvaluationOptions o;
    o.approximation = APPROXIMATION_APPROXIMATE;
    return o;
  }();
  Calculator& calc = qalculate();
  const MathStructure result = calc.calculate(text, options);
  // The calculator queues its errors and warnings. Without this, half-written texts would pile up
  // messages over the many iterations.
  calc.clearMessages();
  // An expression the library cannot reduce to a number comes back as some other structure, which
  // counts as no value.
  if (!result.isNumber()) return std::nullopt;
  const double v = result.number().floatValue();
  if (std::isfinite(v)) return v;
  return std::nullopt;
}

void evaluateQalculate(benchmark::State& state, const std::vector<std::string>* texts) {
  const auto plain = normalised(*texts);
  cycle(state, plain, qalculateValue);
}
#endif

template <class F>
void cycleAmounts(benchmark::State& state, F&& f) {
  const auto& values = amounts();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f(values[i]));
    if (++i == values.size()) i = 0;
  }
}

void nfOrvanta(benchmark::State& state) { cycleAmounts(state, [](double x) { return NumberFormatters::nf(x); }); }

// The obvious alternative: the standard library's correctly rounded fixed
// form, then separators. Sign, grouping and comma as in nf.
std::string toCharsGrouped(double x) {
  const double m = std::fabs(x);
  char digits[64];
  // The precision follows the magnitude without its sign: 1234.5 gets two decimals, -0.0042 gets
  // four. As at least two are asked for, the output has a point for the search below to find.
  const char* end = std::to_chars(digits, digits + sizeof digits, m, std::chars_format::fixed, m >= 1 ? 2 : 4).ptr;
  const char* point = std::find(static_cast<const char*>(digits), end, '.');
  char text[96];
  char* o = text;
  if (std::signbit(x)) *o++ = '-';
  const auto integerDigits = static_cast<std::size_t>(point - digits);
  for (std::size_t i = 0; i < integerDigits; ++i) {
    // A separator goes in wherever the digits still to come are a multiple of three. 1234567.891
    // has 7 integer digits, so points precede i = 1 (6 left) and i = 4 (3 left), giving
    // "1.234.567,89". Excluding i = 0 keeps 999 from starting with a point.
    if (i != 0 && (integerDigits - i) % 3 == 0) *o++ = '.';
    *o++ = digits[i];
  }
  *o++ = ',';
  o = std::copy(point + 1, end, o);
  return std::string(text, static_cast<std::size_t>(o - text));
}

void nfToChars(benchmark::State& state) { cycleAmounts(state, toCharsGrouped); }

#ifdef ORVANTA_BENCH_ICU
// Holds both precisions ready-made, so nfIcu times formatting alone and not the building of
// formatters. format picks between them at magnitude 1, as toCharsGrouped does.
struct IcuFormatters {
  icu::number::LocalizedNumberFormatter two;
  icu::number::LocalizedNumberFormatter four;

  IcuFormatters() {
    auto base = icu::number::NumberFormatter::withLocale(icu::Locale("es", "VE"))
                    .roundingMode(UNUM_ROUND_HALFUP)
                    .grouping(UNUM_GROUPING_ON_ALIGNED);  // es groups from five digits by default
    two = base.precision(icu::number::Precision::fixedFraction(2));
    four = base.precision(icu::number::Precision::fixedFraction(4));
  }

  std::string format(double x) const {
    UErrorCode status = U_ZERO_ERROR;
    std::string out;
    (std::fabs(x) >= 1 ? two : four).formatDouble(x, status).toString(status).toUTF8String(out);
    return out;
  }
};

void nfIcu(benchmark::State& state) {
  const IcuFormatters icu;
  cycleAmounts(state, [&](double x) { return icu.format(x); });
}
#endif

RatesSnapshot sampleSnapshot() {
  RateTable table;
  table.set("BCV", Rate{36.5, 36.5, 36.5});
  table.set("EUR", Rate{39.8, 39.8, 39.8});
  table.set("MON", Rate{40.2, 40.2, 40.2});
  table.set("USDT", Rate{39.1, 38.7, 38.9});
  table.set("ETH", Rate{114500.0, 114100.0, 114300.0});
  return RatesSnapshot(table);
}

// One keystroke as the panel handles it: a value for the new text (the last
// one kept while it is half-written), the result row and the five others.
// With freshMap, the rate map is also rebuilt from the snapshot each time.
void keystroke(benchmark::State& state, bool freshMap) {
  const RatesSnapshot snapshot = sampleSnapshot();
  const RateMap kept = snapshot.asRateMap();
  const std::string_view base = "USDT";
  std::vector<std::string_view> others;
  for (auto code : displayOrder)
    if (code != base) others.push_back(code);
  const auto& texts = keystrokes();
  std::optional<double> last;
  std::size_t i = 0;
  for (auto _ : state) {
    if (auto value = ExpressionEvaluator::evaluate(texts[i])) last = value;
    // Zero stands in until a first text has evaluated. After that, last also survives the
    // wrap-around from the finished text to the first prefix.
    const double result = last.value_or(0.0);
    // Declared inside the loop so that, with freshMap, building and destroying the map are both
    // timed. Otherwise it stays empty, and the reference below binds to kept without copying it.
    RateMap fresh;
    if (freshMap) fresh = snapshot.asRateMap();
    const RateMap& rates = freshMap ? fresh : kept;
    benchmark::DoNotOptimize(NumberFormatters::nf(result));
    for (auto code : others) benchmark::DoNotOptimize(NumberFormatters::nf(convert(base, rates, code, result)));
    if (++i == texts.size()) i = 0;
  }
}

// Console table as usual, then the comparisons the figures are read for.
class SideBySide : public benchmark::ConsoleReporter {
 public:
  explicit SideBySide(OutputOptions options) : ConsoleReporter(options) {}

  // CPU time rather than wall time: other jobs on the machine then inflate
  // the figures less. With repetitions the median aggregate wins.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      // The adjusted time is per iteration in the run's own unit. Dividing by the units per second
      // gives seconds: 0.15 in microseconds is 0.15 / 1e6 * 1e9 = 150 ns.
      const double ns = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
      // Both maps are keyed by the run name without the aggregate's suffix, so at() finds a
      // benchmark under one name in either. Other aggregates, such as mean and stddev, are
      // ignored.
      if (run.run_type == Run::RT_Iteration) {
        _ns[run.run_name.str()].push_back(ns);
      } else if (run.aggregate_name == "median") {
        _median[run.run_name.str()] = ns;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nSide by side, CPU nanoseconds per call (median of runs); ratio = baseline / ours\n");
    row("evaluate, each prefix of \"100 \u00D7 3 + 980\"", "evaluate/keystrokes/",
        {"orvanta", "muparser", "libqalculate"});
    row("evaluate, finished expressions", "evaluate/finished/", {"orvanta", "muparser", "libqalculate"});
    row("nf over 20 magnitudes", "nf/", {"orvanta", "icu_es_VE", "to_chars+grouping"});
    row("keystroke: evaluate + 5 convert + 6 nf", "keystroke/", {"orvanta", "orvanta+asRateMap"});
    // at() gives NaN for a benchmark that did not run, and comparisons with NaN are false, so a
    // goal without its figures never prints as met.
    std::printf("\nGoals: evaluate <= 200 ns: %s; nf >= 5x faster than ICU: %s; nf <= 1.5x to_chars+grouping: %s; "
                "keystroke <= 1000 ns: %s\n",
                verdict(at("evaluate/keystrokes/orvanta") <= 200 && at("evaluate/finished/orvanta") <= 200),
                verdict(at("nf/icu_es_VE") >= 5 * at("nf/orvanta")),
                verdict(at("nf/orvanta") <= 1.5 * at("nf/to_chars+grouping")),
                verdict(at("keystroke/orvanta") <= 1000));
  }

 private:
  double at(const std::string& name) const {
    if (auto it = _median.find(name); it != _median.end()) return it->second;
    auto it = _ns.find(name);
    if (it == _ns.end()) return NAN;
    // A copy, since sorting must not reorder the stored runs in a const method. It has at least
    // one element, because ReportRuns creates an entry only to push into it. For an even count
    // this takes the upper middle: index 2 of four.
    auto v = it->second;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }

  static const char* verdict(bool met) { return met ? "met" : "MISSED (or not measured)"; }

  // The first name is ours and the divisor for the rest: 150 ns against a baseline's 600 ns prints
  // 4.00x, so above 1 means the other is slower.
  void row(const char* title, const std::string& prefix, std::initializer_list<const char*> names) const {
    std::printf("  %-44s", title);
    const double ours = at(prefix + *names.begin());
    for (const char* name : names) {
      const double ns = at(prefix + name);
      // Skips a baseline that was compiled out or filtered away on the command line.
      if (std::isnan(ns)) continue;
      // Compares pointers, not text; that works because name is copied from the very list whose
      // first element it is compared with.
      if (name == *names.begin()) {
        std::printf("  %s %.1f", name, ns);
      } else {
        std::printf("  | %s %.1f (%.2fx)", name, ns, ns / ours);
      }
    }
    std::printf("\n");
  }

  // One entry per repetition, in nanoseconds.
  std::map<std::string, std::vector<double>> _ns;
  // Filled only when the library reports aggregates, which it does for repeated runs.
  std::map<std::string, double> _median;
};

// The baselines must compute the same things for the ratios to mean
// anything: count where they agree with ours.
void printAgreement() {
  const auto& texts = finished();
  const auto plain = normalised(texts);
  // Two refusals count as agreement. Two values may differ by a relative 1e-12, about 1.3e-9 for a
  // result of 1280; when ours is 0 the other must be exactly 0.
  auto same = [](std::optional<double> a, std::optional<double> b) {
    return a.has_value() == b.has_value() && (!a || std::fabs(*a - *b) <= 1e-12 * std::fabs(*a));
  };
  std::printf("Agreement with ours on %zu finished expressions:", texts.size());
#ifdef ORVANTA_BENCH_MUPARSER
  {
    mu::Parser parser;
    int n = 0;
    // Ours reads the raw text and the baseline the normalised one, so both lists must keep the
    // same order.
    for (std::size_t i = 0; i < texts.size(); ++i) n += same(ExpressionEvaluator::evaluate(texts[i]), muparserValue(parser, plain[i]));
    std::printf(" muparser %d,", n);
  }
#endif
#ifdef ORVANTA_BENCH_QALCULATE
  {
    int n = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) n += same(ExpressionEvaluator::evaluate(texts[i]), qalculateValue(plain[i]));
    std::printf(" libqalculate %d;", n);
  }
#endif
  std::printf(" texts equal to nf's over %zu amounts:", amounts().size());
#ifdef ORVANTA_BENCH_ICU
  {
    const IcuFormatters icu;
    int n = 0;
    // Compares whole strings, so a different separator or last digit counts as a mismatch.
    for (double x : amounts()) n += icu.format(x) == NumberFormatters::nf(x);
    std::printf(" ICU %d,", n);
  }
#endif
  int n = 0;
  for (double x : amounts()) n += toCharsGrouped(x) == NumberFormatters::nf(x);
  std::printf(" to_chars+grouping %d\n", n);
}

void registerAll() {
  using benchmark::RegisterBenchmark;
  // The names put together here must match the prefixes and names that SideBySide::Finalize looks
  // up. A renamed benchmark would drop out of its row without an error.
  for (auto [set, texts] : {std::pair{"keystrokes", &keystrokes()}, std::pair{"finished", &finished()}}) {
    const std::string prefix = std::string("evaluate/") + set + "/";
    RegisterBenchmark((prefix + "orvanta").c_str(), evaluateOrvanta, texts);
#ifdef ORVANTA_BENCH_MUPARSER
    RegisterBenchmark((prefix + "muparser").c_str(), evaluateMuparser, texts);
#endif
#ifdef ORVANTA_BENCH_QALCULATE
    RegisterBenchmark((prefix + "libqalculate").c_str(), evaluateQalculate, texts);
#endif
  }
  RegisterBenchmark("nf/orvanta", nfOrvanta);
#ifdef ORVANTA_BENCH_ICU
  RegisterBenchmark("nf/icu_es_VE", nfIcu);
#endif
  RegisterBenchmark("nf/to_chars+grouping", nfToChars);
  // The last argument reaches keystroke as freshMap.
  RegisterBenchmark("keystroke/orvanta", keystroke, false);
  RegisterBenchmark("keystroke/orvanta+asRateMap", keystroke, true);
}

}  // namespace
}  // namespace orvanta

int main(int argc, char** argv) {
  // Takes the library's own flags out of argv, so whatever remains is reported as unrecognised by
  // the next call.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  orvanta::registerAll();
  orvanta::printAgreement();
  // Colour codes are used only when stdout is a terminal, which keeps redirected output plain.
  orvanta::SideBySide reporter(isatty(fileno(stdout)) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                     : benchmark::ConsoleReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
