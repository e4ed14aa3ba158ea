/*
 * Table-driven tests of the trust rules that decide whether a record's promised digest and size,
 * the list signing key, the signature address, a list serial and a list's stamp are accepted. Each
 * case row pairs an input with the verdict expected. Most rules are checked both for a book
 * without a signing key and for one with a key, since a key makes the rules stricter.
 */
#include "updatelist/trust_rules.h"

#include <gtest/gtest.h>

#include <optional>

namespace tarvolin {
namespace {

// These serve as well-formed digest texts: 64 hex digits for a sha256 (32 bytes) and 32 for an md5
// (16 bytes), the lengths later passed to ParseHexBytes.
constexpr wchar_t kEmptySha256[] = L"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr wchar_t kEmptyMd5[] = L"d41d8cd98f00b204e9800998ecf8427e";

// ParseHexBytes is given a byte count, and after trimming surrounding blanks the text must hold
// exactly twice that many hex digits. For length 2, "0aB" (3 digits) and "0aB1c" (5) are refused,
// and so is the inner blank in "0 a1". Digits of either case are read, while HexText writes
// lowercase.
TEST(TrustRules, HexTextsReadOnlyAtTheirExactLength) {
  struct Case {
    const wchar_t* text;
    std::size_t length;
    std::optional<ByteString> bytes;
  } cases[] = {
      {L"00ff7A", 3, ByteString{0x00, 0xFF, 0x7A}},
      {L"  0aB1\r\n", 2, ByteString{0x0A, 0xB1}},
      {L"0aB", 2, std::nullopt},
      {L"0aB1c", 2, std::nullopt},
      {L"0aB1c2", 2, std::nullopt},
      {L"0g", 1, std::nullopt},
      {L"0 a1", 2, std::nullopt},
      {L"", 1, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseHexBytes(c.text, c.length), c.bytes) << c.text;
  EXPECT_EQ(HexText({0x00, 0xAB, 0x7F}), L"00ab7f");
}

// In both books a present sha256 decides the rule, even over an md5 and even when it does not
// parse. An md5 yields a rule only in an unsigned book, only when it parses, and only from the md5
// field: a version that merely looks like an md5 gives none.
TEST(TrustRules, WhichDigestARecordPromises) {
  constexpr auto kSha256 = DigestKind::kSha256;
  constexpr auto kMd5 = DigestKind::kMd5;
  struct Case {
    const char* what;
    updatefileinfo record;
    std::optional<DigestKind> kind;         // in a book without a signing key
    std::optional<DigestKind> signed_kind;  // in one with a key
    bool parsed;
  } cases[] = {
      {"neither", {.version = L"1.0"}, std::nullopt, std::nullopt, false},
      {"sha256", {.version = L"1.0", .sha256 = kEmptySha256}, kSha256, kSha256, true},
      {"sha256 in capitals", {.sha256 = L"E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"},
       kSha256, kSha256, true},
      {"sha256 beats md5", {.version = kEmptyMd5, .sha256 = kEmptySha256, .md5 = kEmptyMd5}, kSha256, kSha256, true},
      {"malformed sha256 still applies", {.sha256 = L"e3b0c442"}, kSha256, kSha256, false},
      {"md5 version: no digest under a key", {.version = kEmptyMd5, .md5 = kEmptyMd5}, kMd5, std::nullopt, true},
      {"md5 text that is no digest stays a version", {.version = L"build 7", .md5 = L"build 7"}, std::nullopt,
       std::nullopt, false},
      {"a version that looks like an md5 is none", {.version = kEmptyMd5}, std::nullopt, std::nullopt, false},
  };
  for (const auto& c : cases) {
    for (bool signed_book : {false, true}) {
      SCOPED_TRACE(::testing::Message() << c.what << (signed_book ? ", signed book" : ", unsigned book"));
      const std::optional<DigestKind> kind = signed_book ? c.signed_kind : c.kind;
      // The parsed column is read off rule->expected being non-empty. A malformed sha256 still
      // yields a rule, so the record is judged, but against an empty expectation.
      std::optional<FileDigestRule> rule = DigestRuleFor(c.record, signed_book);
      ASSERT_EQ(rule.has_value(), kind.has_value());
      if (!rule) continue;
      EXPECT_EQ(rule->kind, *kind);
      EXPECT_EQ(!rule->expected.empty(), c.parsed);
    }
  }
}

// Blank text gives no size rule. Any other text gives one that keeps the text as written, with
// bytes filled only for plain decimal digits after trimming, up to 18 of them. Nineteen digits, a
// sign, an exponent, hex or an inner blank leave bytes empty.
TEST(TrustRules, WhatSizeARecordPromises) {
  struct Case {
    const wchar_t* text;
    bool rule;
    std::optional<std::int64_t> bytes;
  } cases[] = {
      {L"", false, std::nullopt},
      {L"  \t", false, std::nullopt},
      {L"0", true, 0},
      {L"4096", true, 4096},
      {L" 0042\r\n", true, 42},
      {L"999999999999999999", true, 999999999999999999},
      {L"1000000000000000000", true, std::nullopt},  // 19 digits
      {L"-1", true, std::nullopt},
      {L"+1", true, std::nullopt},
      {L"1e3", true, std::nullopt},
      {L"0x10", true, std::nullopt},
      {L"1 024", true, std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<FileSizeRule> rule = SizeRuleFor({.size = c.text});
    ASSERT_EQ(rule.has_value(), c.rule) << c.text;
    if (!rule) continue;
    EXPECT_EQ(rule->bytes, c.bytes) << c.text;
    EXPECT_EQ(rule->text, c.text);
  }
  // SizeMatches needs both a known length and equality with the rule's bytes; a missing length
  // fails.
  const FileSizeRule twelve = *SizeRuleFor({.size = L"12"});
  EXPECT_TRUE(SizeMatches(twelve, 12));
  EXPECT_FALSE(SizeMatches(twelve, 11));
  EXPECT_FALSE(SizeMatches(twelve, 13));
  EXPECT_FALSE(SizeMatches(twelve, std::nullopt));  // the file could not be read
  // A size that is no length matches nothing, not even an empty file.
  EXPECT_FALSE(SizeMatches(*SizeRuleFor({.size = L"x"}), 0));
}

// DigestMatches compares the bytes exactly. Flipping the low bit of the last of the 16 bytes is
// enough to fail.
TEST(TrustRules, OnlyTheExactDigestMatches) {
  const FileDigestRule rule = *DigestRuleFor({.md5 = kEmptyMd5}, /*signed_book=*/false);
  const ByteString right = *ParseHexBytes(kEmptyMd5, 16);
  ByteString wrong = right;
  wrong[15] ^= 1;
  EXPECT_TRUE(DigestMatches(rule, right));
  EXPECT_FALSE(DigestMatches(rule, wrong));
  EXPECT_FALSE(DigestMatches(rule, std::nullopt));  // the file could not be read
  // A malformed promise matches nothing, not even an empty digest.
  EXPECT_FALSE(DigestMatches(*DigestRuleFor({.sha256 = L"zz"}, /*signed_book=*/false), ByteString{}));
}

// Any non-blank text makes the key required. The point gets 64 bytes only from 128 hex digits,
// optionally preceded by "04". Any other text leaves a required key with an empty point, so no
// list can verify against it.
TEST(TrustRules, SigningKeyText) {
  const std::wstring point(128, L'a');
  struct Case {
    const char* what;
    std::wstring text;
    bool required;
    std::size_t point_bytes;
  } cases[] = {
      {"none", L"", false, 0},
      {"blank", L"  \t", false, 0},
      {"X then Y", point, true, 64},
      {"uncompressed point prefix", L"04" + point, true, 64},
      {"surrounding blanks", L" " + point + L" ", true, 64},
      {"one digit short: still required, never verifies", point.substr(1), true, 0},
      {"other prefix", L"02" + point, true, 0},
      {"not hex", std::wstring(128, L'x'), true, 0},
  };
  for (const auto& c : cases) {
    ListSigningKey key = ParseListSigningKey(c.text);
    EXPECT_EQ(key.required, c.required) << c.what;
    EXPECT_EQ(key.point.size(), c.point_bytes) << c.what;
  }
}

// SignatureUrlFor adds ".sig" to the end of the path, before any "?" query or "#" fragment. For
// example, "list.aspx?book=7" becomes "list.aspx.sig?book=7".
TEST(TrustRules, SignatureSitsBesideTheListBeforeItsQuery) {
  struct Case {
    const wchar_t* list;
    const wchar_t* signature;
  } cases[] = {
      {L"http://h/rel/tarvolin.xml", L"http://h/rel/tarvolin.xml.sig"},
      {L"http://h/list.aspx?book=7&v=2", L"http://h/list.aspx.sig?book=7&v=2"},
      {L"http://h/a.xml#top", L"http://h/a.xml.sig#top"},
  };
  for (const auto& c : cases) EXPECT_EQ(SignatureUrlFor(c.list), c.signature) << c.list;
}

// Empty text reads as serial 0. Otherwise the rule matches sizes: trimmed, plain decimal digits
// only, at most 18 of them, else no serial.
TEST(TrustRules, ListSerials) {
  struct Case {
    const wchar_t* text;
    std::optional<unsigned long long> serial;
  } cases[] = {
      {L"", 0ull},         {L" 7 ", 7ull},        {L"0012", 12ull},
      {L"999999999999999999", 999999999999999999ull},
      {L"1000000000000000000", std::nullopt},  // 19 digits
      {L"-1", std::nullopt}, {L"+1", std::nullopt}, {L"1.5", std::nullopt}, {L"0x10", std::nullopt},
      {L"1 2", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseListSerial(c.text), c.serial) << c.text;
}

// A blank serial or expiry date makes the list unstamped. A serial that is not digits, or a date
// that is not a valid zero-padded year-month-day, is malformed. A serial below the highest seen is
// refused, while an equal one passes. The expiry day itself is still fresh. A stamp with no book
// passes a numbered book, and a "!Template" stamp passes only when the template book is expected.
TEST(TrustRules, AListIsFreshOnlyForItsBookUntilItsDayAndNotOlderThanTheLastOne) {
  constexpr wchar_t kToday[] = L"2026-12-11";
  struct Case {
    ListStamp stamp;
    const wchar_t* book;
    unsigned long long highest;
    FreshnessVerdict verdict;
  } cases[] = {
      // Without a serial or without an expiry date a list would be good for ever.
      {{}, L"90002", 0, FreshnessVerdict::kUnstamped},
      {{L"5", L"", L""}, L"90002", 0, FreshnessVerdict::kUnstamped},
      {{L"", L"2027-01-01", L""}, L"90002", 0, FreshnessVerdict::kUnstamped},
      {{L" ", L"2027-01-01", L""}, L"90002", 0, FreshnessVerdict::kUnstamped},
      {{L"5", L"2027-01-01", L""}, L"90002", 5, FreshnessVerdict::kFresh},  // the same list again
      {{L"4", L"2027-01-01", L""}, L"90002", 5, FreshnessVerdict::kOlderSerial},
      {{L"6", L"2027-01-01", L""}, L"90002", 5, FreshnessVerdict::kFresh},
      {{L"6", L"2026-12-11", L""}, L"90002", 0, FreshnessVerdict::kFresh},  // good through its day
      {{L"6", L"2026-12-10", L""}, L"90002", 0, FreshnessVerdict::kExpired},
      {{L"6", L"2027-01-01", L""}, L"90002", 0, FreshnessVerdict::kFresh},
      {{L"6", L"2026-1-1", L""}, L"90002", 0, FreshnessVerdict::kMalformed},
      {{L"6", L"2026-13-01", L""}, L"90002", 0, FreshnessVerdict::kMalformed},
      {{L"6", L"tomorrow", L""}, L"90002", 0, FreshnessVerdict::kMalformed},
      {{L"six", L"2027-01-01", L""}, L"90002", 0, FreshnessVerdict::kMalformed},
      {{L"6", L"2027-01-01", L"90002"}, L"90002", 0, FreshnessVerdict::kFresh},
      {{L"6", L"2027-01-01", L"90001"}, L"90002", 0, FreshnessVerdict::kOtherBook},
      {{L"6", L"2027-01-01", L"!Template"}, L"90002", 0, FreshnessVerdict::kOtherBook},
      {{L"6", L"2027-01-01", L"!Template"}, kTemplateListBook, 0, FreshnessVerdict::kFresh},
      {{L"6", L"2027-01-01", L"90002"}, kTemplateListBook, 0, FreshnessVerdict::kOtherBook},
  };
  // FreshnessRefusalText is empty exactly for kFresh, so every refusal verdict has text to report.
  for (const auto& c : cases) {
    EXPECT_EQ(JudgeListStamp(c.stamp, c.book, c.highest, kToday), c.verdict)
        << "serial " << c.stamp.serial.size() << " expires " << c.stamp.expires.size() << " book " << c.book;
    EXPECT_EQ(FreshnessRefusalText(c.verdict).empty(), c.verdict == FreshnessVerdict::kFresh);
  }
  // Uninstall does not judge the date: the last list accepted stays its guide.
  EXPECT_EQ(JudgeListStamp({L"6", L"2026-12-10", L""}, L"90002", 0, L""), FreshnessVerdict::kFresh);
  // An empty today skips the expiry test only; the serial and unstamped checks still refuse.
  EXPECT_EQ(JudgeListStamp({L"4", L"2026-12-10", L""}, L"90002", 5, L""), FreshnessVerdict::kOlderSerial);
  EXPECT_EQ(JudgeListStamp({L"6", L"", L""}, L"90002", 0, L""), FreshnessVerdict::kUnstamped);
}

}  // namespace
}  // namespace tarvolin
