// The control against a core library that uses every byte it is given: texts are still bounded by
// the buffers, the error slot keeps 511 bytes and a terminator, and a read whose size cannot be
// expressed is not asked for.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "convert/scalar_readers.h"
#include "tests/model/model_control.h"

namespace jk {
namespace {

extern "C" __declspec(dllimport) std::int32_t bounds_read_count();

std::wstring TakeBstr(BSTR s) {
  std::wstring text(s ? s : L"", s ? SysStringLen(s) : 0);
  SysFreeString(s);
  return text;
}

TEST(Bounds, ErrorTextIsCutTo511BytesAndTerminated) {
  test::ControlOwner c;
  c->SetInt(1);  // the stand-in refuses every create
  EXPECT_EQ(c->RootNode(), 0u);
  EXPECT_EQ(c->ErrorCode(), 77);
  EXPECT_EQ(std::string(c->ErrorText()), std::string(511, 'E'));
  EXPECT_EQ(TakeBstr(c->GetErrorString()), std::wstring(511, L'E'));
}

TEST(Bounds, TextEndsInsideTheBufferWhenTheLibraryWritesNoTerminator) {
  struct Case {
    NodeHandle node;
    std::wstring text;
  };
  const Case cases[] = {
      {1, L"SSSS"},                 // narrow text: the node's size
      {2, L"WWW"},                  // wide text: the node's size in characters
      {3, std::wstring(32, L'N')},  // a number: 32 bytes
      {4, std::wstring(64, L'L')},  // anything else: 32 bytes an element, and full is whole
  };
  test::ControlOwner c;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.node);
    EXPECT_EQ(TakeBstr(ReadNodeString(k.node, c->Faults())), k.text);
  }
}

TEST(Bounds, AReadThatCannotBeSizedIsNotAsked) {
  test::ControlOwner c;
  const std::int32_t before = bounds_read_count();
  BSTR s = ReadNodeString(5, c->Faults());
  c.Destroy();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(TakeBstr(s), L"");
  EXPECT_EQ(bounds_read_count(), before);
}

}  // namespace
}  // namespace jk
