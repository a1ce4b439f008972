/*
 * Exercises BodyDecoder, which collects a response body from pieces and undoes gzip on the way. A
 * caller feeds pieces while feed returns true, then calls finish to learn whether the body is
 * complete, and only then takes it. Any failure leaves a fault that says why: cut short, corrupt
 * or too long.
 */
#include "data/sources/body_decoder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gzip.h"

namespace orvanta {
namespace {

using testing::gzipped;
using Fault = BodyDecoder::Fault;

// 2^40 bytes, far above any body used here, so the length limit plays no part in tests of other
// rules.
constexpr qsizetype unlimited = qsizetype(1) << 40;

// The view does not own the bytes. Passing a temporary works in the calls below because it lives
// until the end of the full expression, after feed has returned.
std::string_view view(const QByteArray& b) { return {b.constData(), std::size_t(b.size())}; }

TEST(BodyDecoder, KnowsTheCodingsItDecodes) {
  using C = BodyDecoder::Coding;
  // A missing or blank header means identity. Case and surrounding blanks are ignored, but the
  // rest must match a whole name: a list such as gzip, gzip is refused, not half decoded.
  const std::vector<std::pair<std::optional<std::string_view>, std::optional<C>>> rows{
      {std::nullopt, C::identity}, {"", C::identity},     {"identity", C::identity}, {" GZIP ", C::gzip},
      {"x-gzip", C::gzip},         {"br", std::nullopt}, {"deflate", std::nullopt}, {"gzip, gzip", std::nullopt},
      {"\tX-GZip\t", C::gzip},     {"Identity", C::identity}, {"  ", C::identity}, {"gzi", std::nullopt},
      {"gzip2", std::nullopt},     {"g zip", std::nullopt},
  };
  for (const auto& [name, coding] : rows) {
    SCOPED_TRACE(std::string(name.value_or("(none)")));
    EXPECT_EQ(BodyDecoder::codingNamed(name), coding);
  }
}

// However the network cuts the bytes, the body comes out whole.
TEST(BodyDecoder, GzipInAnyChunkingAndInSeveralMembers) {
  QByteArray original;
  // 10007 is prime, so the 5000 numbers are all different and the coded stream is more than one
  // long repeat.
  for (int i = 0; i < 5000; ++i) original += QByteArray::number(i * 7919 % 10007) + ',';
  const QByteArray coded = gzipped(original);
  // Pieces of one byte split even the gzip header and trailer, so the decoder has to keep its
  // state between calls.
  for (qsizetype chunk : {qsizetype(1), qsizetype(7), qsizetype(4096), coded.size()}) {
    SCOPED_TRACE(chunk);
    BodyDecoder decoder(BodyDecoder::Coding::gzip, unlimited);
    for (qsizetype at = 0; at < coded.size(); at += chunk) ASSERT_TRUE(decoder.feed(view(coded.mid(at, chunk))));
    ASSERT_TRUE(decoder.finish());
    EXPECT_EQ(decoder.takeBody(), original);
  }
  // Gzip allows several members back to back, and their contents must come out joined.
  BodyDecoder members(BodyDecoder::Coding::gzip, unlimited);
  ASSERT_TRUE(members.feed(view(gzipped("[1,") + gzipped("2]"))));
  ASSERT_TRUE(members.finish());
  EXPECT_EQ(members.takeBody(), "[1,2]");
}

// With gzip too, a stream that has not begun counts as complete, not as cut short.
TEST(BodyDecoder, AnEmptyBodyIsCompleteInEitherCoding) {
  for (auto coding : {BodyDecoder::Coding::identity, BodyDecoder::Coding::gzip}) {
    BodyDecoder decoder(coding, unlimited);
    EXPECT_TRUE(decoder.finish());
    EXPECT_TRUE(decoder.takeBody().isEmpty());
  }
}

TEST(BodyDecoder, AFaultStopsTheBodyForGood) {
  const QByteArray coded = gzipped("[36.5]");
  BodyDecoder cut(BodyDecoder::Coding::gzip, unlimited);
  // The last four bytes of a gzip member hold its uncompressed length. Without them feed still
  // succeeds, since more could follow; only finish can tell that the end is missing.
  ASSERT_TRUE(cut.feed(view(coded.left(coded.size() - 4))));
  EXPECT_FALSE(cut.finish());
  EXPECT_EQ(cut.fault(), Fault::cutShort);

  BodyDecoder corrupt(BodyDecoder::Coding::gzip, unlimited);
  EXPECT_FALSE(corrupt.feed("not gzip at all"));
  EXPECT_EQ(corrupt.fault(), Fault::corrupt);
  EXPECT_FALSE(corrupt.feed(view(coded))) << "nothing is taken after a fault";
  EXPECT_FALSE(corrupt.finish());
}

// The limit holds for the bytes received and for the bytes they decode to.
TEST(BodyDecoder, NoBodyPastItsLimit) {
  constexpr qsizetype limit = 64 * 1024;
  const QByteArray exact(limit, 'x');
  const QByteArray over(limit + 1, 'x');
  struct Row {
    const char* name;
    BodyDecoder::Coding coding;
    QByteArray bytes;
    bool whole;
  };
  // The limit is inclusive. The last row decodes to 4 MiB but its coded form is far smaller than
  // the limit, so only counting the decoded bytes can stop it.
  const std::vector<Row> rows{
      {"IdentityAtTheLimit", BodyDecoder::Coding::identity, exact, true},
      {"IdentityOneByteOver", BodyDecoder::Coding::identity, over, false},
      {"GzipDecodingToTheLimit", BodyDecoder::Coding::gzip, gzipped(exact), true},
      {"GzipDecodingOneByteOver", BodyDecoder::Coding::gzip, gzipped(over), false},
      {"GzipBomb", BodyDecoder::Coding::gzip, gzipped(QByteArray(64 * limit, '\0')), false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    BodyDecoder decoder(row.coding, limit);
    bool taken = true;
    for (qsizetype at = 0; at < row.bytes.size() && taken; at += 1000) taken = decoder.feed(view(row.bytes.mid(at, 1000)));
    // After a refused piece the short circuit skips finish, and the row counts as not whole.
    EXPECT_EQ(taken && decoder.finish(), row.whole);
    EXPECT_EQ(decoder.fault(), row.whole ? Fault::none : Fault::tooLong);
    if (row.whole) {
      EXPECT_EQ(decoder.takeBody().size(), limit);
    }
  }
  BodyDecoder announced(BodyDecoder::Coding::identity, limit);
  EXPECT_TRUE(announced.expectLength(limit));
  EXPECT_FALSE(announced.expectLength(limit + 1)) << "a Content-Length past the limit fails before any byte";
  EXPECT_EQ(announced.fault(), Fault::tooLong);
}

}  // namespace
}  // namespace orvanta
