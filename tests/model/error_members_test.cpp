// GetError, GetErrorString and GetErrorCode: what they report of the error slot.
#include <string>

#include "tests/model/model_control.h"
#include "tests/model/recording_log.h"

namespace jk::test {
namespace {

class ErrorMembers : public RecordingTest {};

TEST_F(ErrorMembers, FreshControlReportsNoError) {
  ControlOwner c;
  std::int32_t code = -1;
  BSTR text = nullptr;
  EXPECT_TRUE(c->GetError(&code, &text));
  EXPECT_EQ(code, 0);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(TakeBstr(text), L"");
  BSTR s = c->GetErrorString();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(TakeBstr(s), L"");
  EXPECT_EQ(c->GetErrorCode(), 0);
  EXPECT_EQ(jkrec_call_count(), 0);
}

TEST_F(ErrorMembers, ReportTheLastFailure) {
  ControlOwner c;
  c->SetString("abc");
  EXPECT_EQ(c->GetInt(), 0);
  const std::int32_t libraryCode = c->ErrorCode();
  EXPECT_EQ(libraryCode, 22);
  jkrec_reset();

  std::int32_t code = 0;
  BSTR text = nullptr;
  EXPECT_TRUE(c->GetError(&code, &text));
  EXPECT_EQ(code, libraryCode);
  const std::wstring expected = TakeBstr(c->GetErrorString());
  EXPECT_EQ(expected.rfind(L"jksd7: ", 0), 0u) << std::string(expected.begin(), expected.end());
  EXPECT_EQ(TakeBstr(text), expected);
  EXPECT_EQ(c->GetErrorCode(), libraryCode);
  EXPECT_EQ(jkrec_call_count(), 0);
}

TEST_F(ErrorMembers, GetErrorWithOneOutputFillsOnlyThatOne) {
  ControlOwner c;
  c->SetLocalError("Not a variant object");

  std::int32_t code = 0;
  EXPECT_TRUE(c->GetError(&code, nullptr));
  EXPECT_EQ(code, 22);

  BSTR text = SysAllocString(L"a string the caller held before, to be replaced");
  EXPECT_TRUE(c->GetError(nullptr, &text));
  EXPECT_EQ(TakeBstr(text), L"Not a variant object");
}

TEST_F(ErrorMembers, TextPassesThroughTheAnsiCodePage) {
  ASSERT_EQ(GetACP(), 1252u) << "the Wine runner pins code page 1252";
  ControlOwner c;
  c->SetLocalError("caf\xe9 \x80");  // e-acute and the euro sign in code page 1252
  EXPECT_EQ(TakeBstr(c->GetErrorString()), L"caf\u00e9 \u20ac");
}

}  // namespace
}  // namespace jk::test
