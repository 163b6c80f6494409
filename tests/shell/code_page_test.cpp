// Narrow text in a double-byte code page (932): it crosses the dispatch interface, the library and
// the error slot unchanged. Run with the Wine runner's locale set to Japanese.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <string>

#include "convert/scalar_readers.h"
#include "core/core_client.h"
#include "shell/jkvariant_ctrl.h"
#include "tests/shell/dispatch_client.h"

namespace jk::test {
namespace {

class CodePage932 : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(GetACP(), 932u) << "run with JK_LANG=ja_JP.UTF-8";
    IUnknown* inner = CJkVariantCtrl::CreateObject(nullptr);
    ASSERT_EQ(inner->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch_)), S_OK);
    inner->Release();
  }
  void TearDown() override {
    if (dispatch_) dispatch_->Release();
  }
  IDispatch* dispatch_ = nullptr;
};

TEST_F(CodePage932, StringsKeepTheirDoubleByteCharacters) {
  DispatchClient c(dispatch_);
  VARIANT v = Bstr(L"\u65e5\u672c\u8a9e abc");
  ASSERT_EQ(c.Put(L"String", &v).hr, S_OK);
  VariantClear(&v);
  EXPECT_EQ(c.Get(L"Size").i4(), 11) << "three double-byte characters, four single, the terminator";
  EXPECT_EQ(c.Get(L"String").text(), L"\u65e5\u672c\u8a9e abc");
}

TEST_F(CodePage932, WideTextComesBackThroughTheCodePage) {
  const char16_t text[] = u"\u65e5\u672c";
  const NodeRef node = core::Create(0, {NT_WSTRING, 2, 1}, text);
  ASSERT_TRUE(node);
  BSTR s = ReadNodeString(node.Get(), static_cast<CJkVariantCtrl*>(dispatch_)->Root().Faults());
  EXPECT_STREQ(s, L"\u65e5\u672c");
  SysFreeString(s);
}

// The text of a list comes whole when a cut of it falls inside a double-byte character: "[a" and
// then two bytes a character leave the 32-byte buffer of the first read one byte short.
TEST_F(CodePage932, ListTextCutInsideADoubleByteCharacterComesWhole) {
  std::wstring item = L"a";
  for (int i = 0; i < 40; ++i) item += i % 2 ? L"\u672c" : L"\u65e5";
  SAFEARRAY* items = SafeArrayCreateVector(VT_VARIANT, 0, 1);
  ASSERT_NE(items, nullptr);
  LONG index = 0;
  VARIANT text = Bstr(item.c_str());
  ASSERT_EQ(SafeArrayPutElement(items, &index, &text), S_OK);
  VariantClear(&text);
  VARIANT list;
  VariantInit(&list);
  V_VT(&list) = VT_ARRAY | VT_VARIANT;
  V_ARRAY(&list) = items;
  DispatchClient c(dispatch_);
  ASSERT_EQ(c.Put(L"Variant", &list).hr, S_OK);
  VariantClear(&list);
  EXPECT_EQ(c.Get(L"String").text(), L"[" + item + L"]");
  EXPECT_EQ(c.Method(L"GetErrorCode", {}).i4(), 0);
}

TEST_F(CodePage932, ErrorTextsConvertFromTheCodePage) {
  auto* control = static_cast<CJkVariantCtrl*>(dispatch_);
  control->Root().SetLocalError("\x93\xfa\x96\x7b");  // two characters in code page 932
  DispatchClient c(dispatch_);
  EXPECT_EQ(c.Method(L"GetErrorString", {}).text(), L"\u65e5\u672c");
}

}  // namespace
}  // namespace jk::test
