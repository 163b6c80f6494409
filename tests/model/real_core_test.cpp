// The control with the real jksd7.dll beside it: what a user of the root scalars sees.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/protocol.h"
#include "tests/model/model_control.h"
#include "tests/live_nodes.h"

namespace jk {
namespace {

using test::LiveNodes;

std::wstring TakeBstr(BSTR s) {
  std::wstring text(s ? s : L"", s ? SysStringLen(s) : 0);
  SysFreeString(s);
  return text;
}

using Control = test::ControlOwner;
using test::TestControl;

TEST(RealCore, RootScalarsRoundTrip) {
  struct Case {
    const char* name;
    std::function<void(TestControl&)> put;
    std::function<void(TestControl&)> check;
  };
  const Case cases[] = {
      {"Int = 5", [](TestControl& c) { c.SetInt(5); },
       [](TestControl& c) {
         EXPECT_EQ(c.GetType(), 1);
         EXPECT_EQ(c.GetSize(), 4);
         EXPECT_EQ(c.GetNItems(), 1);
         EXPECT_EQ(c.GetNChildren(), 0);
       }},
      {"Int64 = 5", [](TestControl& c) { c.SetInt64(5); },
       [](TestControl& c) {
         EXPECT_EQ(c.GetType(), 1);
         EXPECT_EQ(c.GetSize(), 8);
         EXPECT_EQ(c.GetInt64(), 5);
       }},
      {"String = 42", [](TestControl& c) { c.SetString("42"); },
       [](TestControl& c) {
         EXPECT_EQ(c.GetInt(), 42);
         EXPECT_EQ(c.GetType(), 130);
         EXPECT_EQ(c.GetSize(), 3);
       }},
      {"Double = 2.5", [](TestControl& c) { c.SetDouble(2.5); },
       [](TestControl& c) {
         EXPECT_EQ(TakeBstr(c.GetString()), L"2.5");
         EXPECT_EQ(c.GetDouble(), 2.5);
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    {
      Control c;
      k.put(*c);
      EXPECT_NE(c->RootNode(), 0u);
      k.check(*c);
      EXPECT_EQ(c->GetErrorCode(), 0);
    }
    EXPECT_EQ(LiveNodes(), 0);
  }
}

TEST(RealCore, ALibraryRefusalReachesTheErrorMembers) {
  {
    Control c;
    c->SetString("abc");
    EXPECT_EQ(c->GetInt(), 0);
    EXPECT_EQ(c->GetErrorCode(), 22);
    const std::wstring text = TakeBstr(c->GetErrorString());
    EXPECT_EQ(text.rfind(L"jksd7: ", 0), 0u);
    c->SetInt(1);
    EXPECT_EQ(c->GetErrorCode(), 22);
    EXPECT_EQ(TakeBstr(c->GetErrorString()), text);
  }
  EXPECT_EQ(LiveNodes(), 0);
}

}  // namespace
}  // namespace jk
