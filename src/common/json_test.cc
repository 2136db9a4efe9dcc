#include "common/json.h"

#include <gtest/gtest.h>

namespace cv {
namespace {

TEST(JsonWrite, CompactSortsKeysAndEscapes) {
  Json v = {{"zeta", 1}, {"alpha", "a\"b\\c\n\t\x01\x1f/\u00e9"}, {"Beta", nullptr}, {"list", {true, 2.5}}};
  EXPECT_EQ(R"({"Beta":null,"alpha":"a\"b\\c\n\t\u0001\u001f/é","list":[true,2.5],"zeta":1})", json_compact(v));
}

TEST(JsonWrite, InvalidUtf8BecomesReplacementCharacter) {
  EXPECT_EQ("\"a\uFFFDb\"", json_quote("a\xff"
                                       "b"));
  EXPECT_EQ("{\"k\":\"\uFFFD\"}", json_compact(Json{{"k", "\xc3"}}));
}

TEST(JsonWrite, PrettyTwoSpacesNoTrailingNewline) {
  Json v = {{"launch_at_login", false}, {"hide_dock_icon", true}};
  EXPECT_EQ("{\n  \"hide_dock_icon\": true,\n  \"launch_at_login\": false\n}", json_pretty(v));
  EXPECT_EQ("[]", json_pretty(Json::array()));
}

TEST(JsonWrite, QuoteEscapesControlsInLowerCaseHex) {
  // DEL is not a control below 0x20 and stays as it is.
  EXPECT_EQ("\"\\b\\f\\r\\u000b\x7f\"", json_quote("\b\f\r\v\x7f"));
}

// {"a":{"a":...{}...}} with `levels` objects.
std::string nested_objects(int levels) {
  std::string out;
  for (int i = 1; i < levels; ++i) out += R"({"a":)";
  out += "{}";
  out += std::string(static_cast<std::size_t>(levels - 1), '}');
  return out;
}

TEST(JsonParse, StrictRefusesWhatLenientMayAccept) {
  struct Case {
    std::string in;
    bool strict_ok;
    bool lenient_ok;
  } cases[] = {
      {R"({"a":1})", true, true},
      {" \n{\"a\":1}\r\n\t", true, true},
      {"\xEF\xBB\xBF{\"a\":1}", false, false},
      {R"({"a":1,"a":2})", false, true},
      {R"({"o":{"a":1},"p":{"a":2}})", true, true},  // same key in sibling objects
      {R"([{"a":1},{"a":1}])", true, true},
      {R"({"o":{"a":1,"b":{"a":3},"a":2}})", false, true},
      {R"({"a":1} x)", false, false},
      {R"({"a":1}{})", false, false},
      {"", false, false},
      {"{\"a\":\"\xff\"}", false, false},
      {"{\"a\":1,}", false, false},
      {"// c\n{}", false, false},
      {std::string(300, '[') + std::string(300, ']'), false, false},
      {std::string(200, '[') + std::string(200, ']'), true, true},
      {std::string(257, '[') + std::string(257, ']'), true, true},
      {std::string(258, '[') + std::string(258, ']'), false, false},
      {std::string(256, '[') + "0" + std::string(256, ']'), true, true},
      {std::string(257, '[') + "0" + std::string(257, ']'), false, false},
      // Far past the limit, and never closed: refused at the limit, without
      // recursing through the rest.
      {std::string(200000, '['), false, false},
      {nested_objects(257), true, true},
      {nested_objects(258), false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.strict_ok, parse_strict(c.in).ok()) << c.in;
    EXPECT_EQ(c.lenient_ok, parse_lenient(c.in).ok()) << c.in;
  }
}

TEST(JsonParse, LenientKeepsLastDuplicate) {
  auto r = parse_lenient(R"({"a":1,"a":2})");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(2, (*r)["a"]);
}

TEST(JsonParse, ReadsEveryKindOfValueInPlace) {
  const std::string text = R"({"n":null,"t":true,"f":false,"i":-7,"u":18446744073709551615,"d":2.5,"s":"x\u00e9",)"
                           R"("a":[1,[2,{"k":[]}],{}],"o":{"p":{"q":"r"}},"z":[{"a":1},{"a":2}]})";
  auto r = parse_strict(text);
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ(Json::parse(text), *r);
  EXPECT_TRUE((*r)["u"].is_number_unsigned());
  EXPECT_TRUE((*r)["i"].is_number_integer());
  for (const char* scalar : {"0", "\"s\"", "null", "[]", " 1.5e3 "}) {
    auto one = parse_lenient(scalar);
    ASSERT_TRUE(one.ok()) << scalar;
    EXPECT_EQ(Json::parse(scalar), *one) << scalar;
  }
}

TEST(JsonParse, ErrorsSayWhatIsWrong) {
  auto dup = parse_strict(R"({"server_url":"x","server_url":"y"})");
  ASSERT_FALSE(dup.ok());
  EXPECT_NE(std::string::npos, dup.message().find("duplicate key \"server_url\"")) << dup.message();

  auto bom = parse_strict("\xEF\xBB\xBF{}");
  ASSERT_FALSE(bom.ok());
  EXPECT_NE(std::string::npos, bom.message().find("byte-order mark")) << bom.message();

  auto deep = parse_lenient(std::string(300, '['));
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ("parse error: nesting deeper than 256", deep.message());

  auto trailing = parse_strict("{} x");
  ASSERT_FALSE(trailing.ok());
  EXPECT_EQ(0u, trailing.message().find("parse error")) << trailing.message();
  EXPECT_EQ(std::string::npos, trailing.message().find("[json.exception")) << trailing.message();
}

TEST(JsonParse, RoundTripsThroughFileForm) {
  Json v = {{"server_url", "https://x.example"}, {"n", {1, 2, {{"deep", "\u00e9"}}}}};
  auto back = parse_strict(json_pretty(v));
  ASSERT_TRUE(back.ok()) << back.message();
  EXPECT_EQ(v, *back);
}

TEST(OrderedJsonObject, KeepsInsertionOrderAndEscapes) {
  OrderedJsonObject inner;
  inner.add_text("b", "x").add_text("a", "y");
  OrderedJsonObject o;
  o.add_bool("running", true)
      .add_bool("connected", false)
      .add_text("server_url", "wss://h.example/\"q\"\n")
      .add_int("delta", -3)
      .add_uint("ts_ms", 18446744073709551615u)
      .add_null("connected_maybe")
      .add_json("services", Json{{"z", 1}, {"a", "\xff"}})
      .add_raw("inner", inner.str());
  EXPECT_EQ(R"({"running":true,"connected":false,"server_url":"wss://h.example/\"q\"\n","delta":-3,)"
            R"("ts_ms":18446744073709551615,"connected_maybe":null,"services":{"a":"�","z":1},)"
            R"("inner":{"b":"x","a":"y"}})",
            o.str());
  EXPECT_EQ("{}", OrderedJsonObject().str());
  auto back = parse_strict(o.str());
  ASSERT_TRUE(back.ok()) << back.message();
}

}  // namespace
}  // namespace cv
