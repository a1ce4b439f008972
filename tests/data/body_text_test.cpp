/*
 * Checks how a response body becomes text: the Content-Type header is parsed into type, subtype
 * and parameters, a charset is chosen from it, and the bytes are decoded strictly in that charset.
 * Three tables of cases drive the free functions, whose refusals are empty optionals. The last
 * tests go through an AppHttpResponse built by a small helper, where the same refusals surface as
 * FormatFailure.
 */
#include "data/sources/body_text.h"

#include <gtest/gtest.h>

#include <ostream>

#include "data/sources/http_client.h"

namespace orvanta {
namespace {

// The defaults let a row for a rejected header stop after the flag, since the test reads the other
// fields just for headers that parse.
struct MediaTypeCase {
  const char* header;
  bool parses;
  const char* type = "";
  const char* subtype = "";
  std::vector<std::pair<std::string, std::string>> parameters = {};

  friend void PrintTo(const MediaTypeCase& c, std::ostream* os) { *os << '"' << c.header << '"'; }
};

class MediaTypeParsing : public ::testing::TestWithParam<MediaTypeCase> {};

TEST_P(MediaTypeParsing, ParsesOrRejects) {
  const auto& c = GetParam();
  const auto media = parseMediaType(c.header);
  ASSERT_EQ(media.has_value(), c.parses);
  if (!media) return;
  EXPECT_EQ(media->type, c.type);
  EXPECT_EQ(media->subtype, c.subtype);
  EXPECT_EQ(media->parameters, c.parameters);
}

// Type, subtype and parameter names come out in lower case and without the spaces around them,
// while values keep their case: " text / plain ; Charset = UTF-8 " gives text, plain and
// charset=UTF-8. Inside quotes a semicolon belongs to the value and a backslash escapes the next
// character. An empty value passes quoted but not bare, and a trailing semicolon or an unclosed
// quote rejects the whole header.
INSTANTIATE_TEST_SUITE_P(
    Headers, MediaTypeParsing,
    ::testing::Values(
        MediaTypeCase{"application/json", true, "application", "json"},
        MediaTypeCase{"Application/JSON", true, "application", "json"},
        MediaTypeCase{" text / plain ; Charset = UTF-8 ", true, "text", "plain", {{"charset", "UTF-8"}}},
        MediaTypeCase{"text/plain;charset=\"utf-8\";q=1", true, "text", "plain", {{"charset", "utf-8"}, {"q", "1"}}},
        MediaTypeCase{R"(text/plain; x="a \"b\" ; c")", true, "text", "plain", {{"x", "a \"b\" ; c"}}},
        MediaTypeCase{"text/plain; x=\"\"", true, "text", "plain", {{"x", ""}}},
        MediaTypeCase{"", false},
        MediaTypeCase{"json", false},
        MediaTypeCase{"application/", false},
        MediaTypeCase{"/json", false},
        MediaTypeCase{"application/json;", false},
        MediaTypeCase{"application/json; charset", false},
        MediaTypeCase{"application/json; charset=", false},
        MediaTypeCase{"application/json; charset=utf 8", false},
        MediaTypeCase{"application/json; x=\"open", false},
        MediaTypeCase{"application/json, text/html", false},
        MediaTypeCase{"appli cation/json", false},
        MediaTypeCase{"application/json; x=\"\x01\"", false}));

// Two optionals with different meanings: no header is an input that still gets a charset, while no
// charset is the expected answer to a header that does not parse.
struct CharsetCase {
  std::optional<const char*> header;
  std::optional<Charset> charset;

  friend void PrintTo(const CharsetCase& c, std::ostream* os) { *os << (c.header ? *c.header : "(no header)"); }
};

class CharsetChoice : public ::testing::TestWithParam<CharsetCase> {};

TEST_P(CharsetChoice, FollowsTheContentType) {
  const auto& c = GetParam();
  std::optional<std::string_view> header;
  if (c.header) header = *c.header;
  EXPECT_EQ(charsetForContentType(header), c.charset) << (c.header ? *c.header : "(no header)");
}

// An unknown label falls back to Latin-1 even under application/json, whose UTF-8 default applies
// when no charset is given; utf8 without the hyphen is such a label. Labels match without regard
// to case, but a space inside the quotes is part of the label, so " utf-8" is unknown too.
INSTANTIATE_TEST_SUITE_P(
    Headers, CharsetChoice,
    ::testing::Values(CharsetCase{std::nullopt, Charset::latin1},
                      CharsetCase{"application/json", Charset::utf8},
                      CharsetCase{"APPLICATION/Json", Charset::utf8},
                      CharsetCase{"application/json; charset=UTF-8", Charset::utf8},
                      CharsetCase{"application/json; charset=csutf8", Charset::utf8},
                      CharsetCase{"application/json; charset=us-ascii", Charset::usAscii},
                      CharsetCase{"application/json; charset=ANSI_X3.4-1968", Charset::usAscii},
                      CharsetCase{"application/json; charset=\"cp367\"", Charset::usAscii},
                      CharsetCase{"application/json; charset=windows-1252", Charset::latin1},
                      CharsetCase{"application/json; charset=utf8", Charset::latin1},
                      CharsetCase{"text/plain", Charset::latin1},
                      CharsetCase{"text/plain; charset=utf-8", Charset::utf8},
                      CharsetCase{"text/plain; charset=L1", Charset::latin1},
                      CharsetCase{"text/plain; charset=\"iso_8859-1:1987\"", Charset::latin1},
                      CharsetCase{"text/html; charset=\" utf-8\"", Charset::latin1},
                      // Only application/json itself defaults to UTF-8.
                      CharsetCase{"application/problem+json", Charset::latin1},
                      CharsetCase{"application json", std::nullopt},
                      CharsetCase{"application/json; charset=", std::nullopt}));

struct DecodeCase {
  const char* name;
  // A literal converts up to its first NUL, which is why the row with a NUL inside passes its
  // length, 3, explicitly.
  QByteArray bytes;
  Charset charset;
  std::optional<QString> text;

  friend void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }
};

class StrictDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(StrictDecoding, DecodesOrRefuses) {
  const auto& c = GetParam();
  EXPECT_EQ(decodeStrict(c.bytes, c.charset), c.text);
  // The second function must agree with the first: the same refusals, and for accepted bytes the
  // UTF-8 form of the same text, so Latin-1 input has to be re-encoded.
  EXPECT_EQ(utf8Strict(c.bytes, c.charset), c.text ? std::optional(c.text->toUtf8()) : std::nullopt) << "as UTF-8";
}

// Some refused rows have well-formed bit patterns but forbidden values: F4 90 80 80 would give
// 110000 hex, one past the last code point, and C0 AF spells a slash in two bytes where one is
// required. Empty input decodes to empty text. One literal is split before its "a" because the hex
// escape would otherwise take the letter as another digit.
INSTANTIATE_TEST_SUITE_P(
    Bytes, StrictDecoding,
    ::testing::Values(
        DecodeCase{"Utf8TwoThreeFourBytes", "Bol\xC3\xADvares \xE2\x82\xAC \xF0\x9F\xAA\x99", Charset::utf8,
                   QString::fromUtf8(u8"Bolívares € 🪙")},
        DecodeCase{"Utf8Empty", "", Charset::utf8, QString("")},
        DecodeCase{"Utf8Nul", QByteArray("a\0b", 3), Charset::utf8, QStringView(u"a\0b", 3).toString()},
        DecodeCase{"Utf8HighestScalar", "\xF4\x8F\xBF\xBF", Charset::utf8, QString::fromUcs4(U"\U0010FFFF", 1)},
        DecodeCase{"Utf8ByteFF", "{\"a\":\"\xFF\"}", Charset::utf8, std::nullopt},
        DecodeCase{"Utf8LoneContinuation", "\x80", Charset::utf8, std::nullopt},
        DecodeCase{"Utf8OverlongSlash", "\xC0\xAF", Charset::utf8, std::nullopt},
        DecodeCase{"Utf8OverlongThreeBytes", "\xE0\x80\xAF", Charset::utf8, std::nullopt},
        DecodeCase{"Utf8OverlongFourBytes", "\xF0\x80\x80\xAF", Charset::utf8, std::nullopt},
        DecodeCase{"Utf8Surrogate", "\xED\xA0\x80", Charset::utf8, std::nullopt},
        DecodeCase{"Utf8AboveU10FFFF", "\xF4\x90\x80\x80", Charset::utf8, std::nullopt},
        DecodeCase{"Utf8Truncated", "ab\xE2\x82", Charset::utf8, std::nullopt},
        DecodeCase{"Utf8BadContinuation", "\xE2\x28\xA1", Charset::utf8, std::nullopt},
        // A byte order mark is a character like any other, kept where it stands.
        DecodeCase{"Utf8LeadingBomKept", "\xEF\xBB\xBF[1]", Charset::utf8, QStringView(u"\uFEFF[1]").toString()},
        DecodeCase{"Utf8InnerBomKept", "[\xEF\xBB\xBF]", Charset::utf8, QStringView(u"[\uFEFF]").toString()},
        DecodeCase{"Utf8NoncharactersAreScalars", "\xEF\xBF\xBF\xEF\xB7\x90", Charset::utf8,
                   QStringView(u"\uFFFF\uFDD0").toString()},
        DecodeCase{"Utf8OverlongTwoBytesC1", "\xC1\xBF", Charset::utf8, std::nullopt},
        DecodeCase{"Utf8LeadF5", "\xF5\x80\x80\x80", Charset::utf8, std::nullopt},
        DecodeCase{"Utf8SurrogatePairAsTwoSequences", "\xED\xA0\xBD\xED\xB8\x80", Charset::utf8, std::nullopt},
        DecodeCase{"Utf8LowSurrogate", "\xED\xBF\xBF", Charset::utf8, std::nullopt},
        DecodeCase{"Utf8TruncatedFourBytes", "\xF0\x9F\xAA", Charset::utf8, std::nullopt},
        DecodeCase{"Utf8LeadAtEnd", "a\xC3", Charset::utf8, std::nullopt},
        DecodeCase{"Utf8TruncatedThenAscii", "\xE2\x82" "a", Charset::utf8, std::nullopt},
        DecodeCase{"Latin1EveryByteIsACharacter", "Bol\xC3\xAD\xFF", Charset::latin1,
                   QString::fromUtf8(u8"BolÃ\u00ADÿ")},
        DecodeCase{"AsciiPlain", "{\"a\":1}", Charset::usAscii, QString("{\"a\":1}")},
        DecodeCase{"AsciiHighByte", "caf\xE9", Charset::usAscii, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a content type the header is left out altogether, which is a different input from an
// empty value.
AppHttpResponse responseWith(std::optional<std::string> contentType, QByteArray body) {
  AppHttpResponse response;
  response.statusCode = 200;
  if (contentType) response.headers.emplace("content-type", *contentType);
  response.body = std::move(body);
  return response;
}

TEST(ResponseText, DecodesByTheContentTypeOnEveryCall) {
  const QByteArray bolivares = "Bol\xC3\xADvares";
  EXPECT_EQ(responseWith("application/json", bolivares).text(), QString::fromUtf8(u8"Bolívares"));
  EXPECT_EQ(responseWith("application/json; charset=UTF-8", bolivares).text(), QString::fromUtf8(u8"Bolívares"));
  // Two Latin-1 characters in place of the accented letter.
  EXPECT_EQ(responseWith("text/plain", bolivares).text(), QString::fromUtf8(u8"BolÃ\u00ADvares"));
  // The word has 9 letters, one of them in two bytes, so Latin-1 sees 10 characters.
  EXPECT_EQ(responseWith(std::nullopt, bolivares).text().size(), 10);

  // The body is swapped after a first successful call; text kept from that call would hide the bad
  // byte from the second.
  auto response = responseWith("application/json", "[1]");
  EXPECT_EQ(response.text(), "[1]");
  response.body = "[\xFF]";
  EXPECT_THROW(response.text(), FormatFailure);
}

TEST(ResponseText, UnparsableContentTypeOrBadBytesAreFormatFailures) {
  // One failure from each stage: a parameter without a value, a byte that UTF-8 never contains,
  // and a valid UTF-8 pair that US-ASCII has no room for.
  for (const auto& response : {responseWith("application/json; charset", "{}"), responseWith("application/json", "\xFF"),
                               responseWith("application/json; charset=us-ascii", "\xC3\xAD")}) {
    EXPECT_THROW(response.text(), FormatFailure);
    EXPECT_THROW(response.utf8Text(), FormatFailure);
  }
}

TEST(ResponseText, AUtf8BodyIsReadInPlace) {
  const auto response = responseWith("application/json", "{\"nombre\":\"D\xC3\xB3lar\"}");
  // Equal pointers prove that valid UTF-8 is handed on in the same buffer; constData is used
  // because it never detaches shared data.
  EXPECT_EQ(response.utf8Text().constData(), response.body.constData()) << "no copy before parsing";
  // A Latin-1 body cannot be shared this way: the single byte F3 has to become the pair C3 B3.
  EXPECT_EQ(responseWith("text/plain", "D\xF3lar").utf8Text(), "D\xC3\xB3lar");
}

}  // namespace
}  // namespace orvanta
