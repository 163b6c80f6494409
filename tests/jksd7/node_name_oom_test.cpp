// A name that cannot get its memory leaves the node as it was: its old name and its value.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>

#include "jksd7/node_name.h"
#include "jksd7/node_value.h"
#include "tests/jksd7/failing_new.h"

namespace {

using namespace jksd7;

TEST(NodeNameOutOfMemory, LeavesTheNodeAsItWas) {
  const char16_t text[] = u"a value of a block";
  for (const char16_t* old : {u"", u"first"}) {
    Node n{};
    n.flags = kLiveFlag;
    jk::NodeRecord r{};
    r.type = jk::NT_WSTRING;
    r.size = 18;
    r.count = 1;
    r.data = const_cast<char16_t*>(text);
    NodeValue value;
    ASSERT_EQ(ReadNewValue(r, &value), nullptr);
    value.SwapInto(n);
    SetNewNodeName(n, old);
    jksd7test::FailAllocation(1);
    EXPECT_THROW(SetNewNodeName(n, u"second"), std::bad_alloc);
    EXPECT_TRUE(jksd7test::AllocationRefused());
    jksd7test::FailAllocation(0);
    EXPECT_EQ(NameOf(n), std::u16string_view(old));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(ValueBytes(n)), 18), std::u16string(text, 18));
    FreeValue(n);
  }
}

}  // namespace
