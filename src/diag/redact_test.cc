#include "diag/redact.h"

#include <gtest/gtest.h>

namespace cv::diag {
namespace {

TEST(RedactSecrets, Table) {
  struct Case {
    const char* name;
    std::string in;
    std::string want;
  } cases[] = {
      {"nothing to mask", "relay connected to wss://x.example", "relay connected to wss://x.example"},
      {"empty", "", ""},
      {"enrollment token", "enroll cv_enr_AbCdEfGh123 ok", "enroll cv_enr_AbCd\u2026[redacted] ok"},
      {"device token", "cv_dev_9z-_x_y", "cv_dev_9z-_\u2026[redacted]"},
      {"body shorter than four", "cv_dev_ab!", "cv_dev_ab\u2026[redacted]!"},
      {"dots are part of the body", "cv_enr_AB.CD.EFGH rest", "cv_enr_AB.C\u2026[redacted] rest"},
      {"empty body", "cv_enr_!rest", "cv_enr_\u2026[redacted]!rest"},
      {"prefix at the end", "token kind cv_dev_", "token kind cv_dev_\u2026[redacted]"},
      {"both kinds, several times", "a=cv_enr_11111111 b=cv_dev_22222222 c=cv_enr_3",
       "a=cv_enr_1111\u2026[redacted] b=cv_dev_2222\u2026[redacted] c=cv_enr_3\u2026[redacted]"},
      {"prefix is case-sensitive", "CV_ENR_abcdefgh Cv_dev_abcdefgh", "CV_ENR_abcdefgh Cv_dev_abcdefgh"},
      {"query value", "wss://h/ws/agent?token=secret123&x=1", "wss://h/ws/agent?token=[redacted]&x=1"},
      {"value ends at each stop character", "token=a\tb token=c\nd token=e\rf token=g h token=i\"j token=k&l token=m'n",
       "token=[redacted]\tb token=[redacted]\nd token=[redacted]\rf token=[redacted] h token=[redacted]\"j "
       "token=[redacted]&l token=[redacted]'n"},
      {"key at the end", "url?token=", "url?token=[redacted]"},
      {"empty value inserted", "token=&a=1", "token=[redacted]&a=1"},
      {"already redacted stays", "token=[redacted] next", "token=[redacted] next"},
      {"already redacted prefix of a longer value", "token=[redacted]xyz", "token=[redacted]xyz"},
      {"end of a longer key", "device_token=abc", "device_token=[redacted]"},
      {"key in any case", "Token=abc TOKEN=def Device_Token=ghi",
       "Token=[redacted] TOKEN=[redacted] Device_Token=[redacted]"},
      {"double-quoted value", "token=\"abc def\" x", "token=\"[redacted]\" x"},
      {"single-quoted value", "token='abc' x", "token='[redacted]' x"},
      {"unclosed quote runs to the end", "token=\"abc def", "token=\"[redacted]"},
      {"blanks around the separator", "token = abc token=\tdef token =ghi",
       "token = [redacted] token=\t[redacted] token =[redacted]"},
      {"JSON member", R"({"token":"abc","device_token": "d\"ef","n":1})",
       R"({"token":"[redacted]","device_token": "[redacted]","n":1})"},
      {"JSON member, value not a string", R"({"token":12345,"Token":null})",
       R"({"token":[redacted],"Token":[redacted]})"},
      {"JSON inside a JSON string", R"({"body":"{\"token\":\"abc\",\"n\":1}"})",
       R"({"body":"{\"token\":\"[redacted]\",\"n\":1}"})"},
      {"escaped quotes around a value", R"(token=\"abc def\" x)", R"(token=\"[redacted]\" x)"},
      {"single-quoted member name", "{'token': 'abc'}", "{'token': '[redacted]'}"},
      {"quoted already redacted stays", R"("token":"[redacted]")", R"("token":"[redacted]")"},
      {"key after a kept marker", "token=[redacted]token=abc", "token=[redacted]token=[redacted]"},
      {"not a key", "tokens=5 the token is x token: y tokenizer=z", "tokens=5 the token is x token: y tokenizer=z"},
      {"blank then end", "token= ", "token= [redacted]"},
      {"prefixed token after the key", "?token=cv_dev_abcdefgh", "?token=[redacted]"},
      {"repeated keys", "token=token=abc", "token=[redacted]"},
      {"non-ASCII kept", "h\u00e9 token=\u00e9\u00e9 z", "h\u00e9 token=[redacted] z"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, redact_secrets(c.in)) << c.name;
}

TEST(RedactSecrets, SecondPassAddsASecondMarker) {
  const std::string once = redact_secrets("cv_enr_abcdefgh and token=xyz");
  EXPECT_EQ("cv_enr_abcd\u2026[redacted] and token=[redacted]", once);
  EXPECT_EQ("cv_enr_abcd\u2026[redacted]\u2026[redacted] and token=[redacted]", redact_secrets(once));
}

}  // namespace
}  // namespace cv::diag
