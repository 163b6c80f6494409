// What the control saves and loads: the version stamp 0x07020A03 and the framework's base
// properties (the extent), never its nodes; a reset keeps the root.
#include <gtest/gtest.h>

#include <vector>

#include "tests/container/control_fixture.h"
#include "tests/container/property_bag.h"

namespace jk::test {
namespace {

// Drives the control through its OLE persistence interfaces and checks what comes out and what a
// load or reset leaves behind. The save tests first give the fixture's control a two-item list, so
// that saved nodes would have something to show. They then load the result into a second control
// and compare LiveNodes around that load, since a root made by loading would raise the count. The
// reset test works on one control and reads its list and reference again afterwards.
constexpr LONG kVersionStamp = 0x07020A03;
constexpr LONG kNtList = 128;

class Persistence : public ContainerTest {
 protected:
  // The control made to hold a list of two items, as a user would.
  void HoldList(IUnknown* object) {
    ComPtr<IDispatch> holder;
    DispatchClient client = Client(object, holder);
    ASSERT_EQ(client.Method(L"CreateList", {}).hr, S_OK);
    VARIANT at = I4(0);
    ASSERT_EQ(client.Method(L"AddListItem", {&at}).hr, S_OK);
    ASSERT_EQ(client.Method(L"AddListItem", {&at}).hr, S_OK);
    ASSERT_EQ(IntOf(client, L"NItems"), 2);
  }

  // Copies the stream's memory without moving its seek pointer. It works only for streams from
  // CreateStreamOnHGlobal, and the memory handle stays the stream's, so it is unlocked here but
  // not freed. The length comes from Stat because the memory block can be larger than what was
  // written.
  static std::vector<unsigned char> Bytes(IStream* stream) {
    HGLOBAL memory = nullptr;
    GetHGlobalFromStream(stream, &memory);
    STATSTG stat{};
    stream->Stat(&stat, STATFLAG_NONAME);
    const auto* p = static_cast<const unsigned char*>(GlobalLock(memory));
    std::vector<unsigned char> bytes(p, p + stat.cbSize.QuadPart);
    GlobalUnlock(memory);
    return bytes;
  }

  // Reads four bytes, lowest first: 03 0A 02 07 gives 0x07020A03. The top byte is widened to
  // unsigned so that a value of 0x80 or more does not shift into the sign bit of an int. The
  // caller must make sure that at + 3 lies inside bytes.
  static LONG Word(const std::vector<unsigned char>& bytes, size_t at) {
    return static_cast<LONG>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                             static_cast<unsigned>(bytes[at + 3]) << 24);
  }
};

TEST_F(Persistence, AStreamCarriesTheVersionStampAndTheExtentButNoNodes) {
  HoldList(control.Get());
  ComPtr<IPersistStreamInit> persist = Query<IPersistStreamInit>(control.Get(), IID_IPersistStreamInit);
  ASSERT_TRUE(persist);
  EXPECT_EQ(persist->IsDirty(), S_OK) << "making the list marks the control modified";
  ComPtr<IStream> stream;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.Put()), S_OK);
  // TRUE asks the control to clear its modified mark, which the next check relies on.
  ASSERT_EQ(persist->Save(stream.Get(), TRUE), S_OK);
  EXPECT_EQ(persist->IsDirty(), S_FALSE);

  const std::vector<unsigned char> bytes = Bytes(stream.Get());
  // Three words of 4 bytes each. The check is fatal because the Word calls below index up to byte
  // 11.
  ASSERT_EQ(bytes.size(), 12u) << "the stamp and the two extent words, nothing of the list";
  EXPECT_EQ(Word(bytes, 0), kVersionStamp);
  SIZEL extent{};
  ASSERT_EQ(control->GetExtent(DVASPECT_CONTENT, &extent), S_OK);
  EXPECT_EQ(Word(bytes, 4), extent.cx);
  EXPECT_EQ(Word(bytes, 8), extent.cy);

  // Loaded into a new control, the saved state gives no root.
  const std::int32_t nodes = LiveNodes();
  ComPtr<IOleObject> loaded = MakeControl(&site);
  ComPtr<IPersistStreamInit> loadedPersist = Query<IPersistStreamInit>(loaded.Get(), IID_IPersistStreamInit);
  LARGE_INTEGER start{};
  // Saving left the seek pointer at byte 12, so without the rewind Load would find nothing to
  // read.
  ASSERT_EQ(stream->Seek(start, STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(loadedPersist->Load(stream.Get()), S_OK);
  EXPECT_EQ(loadedPersist->IsDirty(), S_FALSE);
  EXPECT_EQ(LiveNodes(), nodes) << "loading made no node";
  ComPtr<IDispatch> holder;
  DispatchClient client = Client(loaded.Get(), holder);
  EXPECT_EQ(IntOf(client, L"Type"), 0) << "no root";
  EXPECT_EQ(IntOf(client, L"NItems"), 0);
  loaded->SetClientSite(nullptr);
}

TEST_F(Persistence, AStreamThatEndsInsideTheStateIsRefused) {
  ComPtr<IStream> stream;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.Put()), S_OK);
  // The whole stamp and two of the four bytes of the next word, so the load runs out of data after
  // a valid version.
  const unsigned char half[6] = {0x03, 0x0A, 0x02, 0x07, 0x4F, 0x03};
  ASSERT_EQ(stream->Write(half, sizeof half, nullptr), S_OK);
  LARGE_INTEGER start{};
  ASSERT_EQ(stream->Seek(start, STREAM_SEEK_SET, nullptr), S_OK);
  EXPECT_TRUE(FAILED(Query<IPersistStreamInit>(control.Get(), IID_IPersistStreamInit)->Load(stream.Get())));
}

TEST_F(Persistence, APropertyBagGetsTheVersionStampAndTheExtentByName) {
  HoldList(control.Get());
  ComPtr<IPersistPropertyBag> persist = Query<IPersistPropertyBag>(control.Get(), IID_IPersistPropertyBag);
  ASSERT_TRUE(persist);
  PropertyBag bag;
  ASSERT_EQ(persist->Save(&bag, TRUE, TRUE), S_OK);

  std::vector<std::wstring> names;
  for (const auto& [name, value] : bag.values) names.push_back(name);
  // The map sorts by name, so this order says nothing about the order in which the control wrote
  // them.
  EXPECT_EQ(names, (std::vector<std::wstring>{L"_ExtentX", L"_ExtentY", L"_Version"}));
  ASSERT_EQ(V_VT(&bag.values[L"_Version"]), VT_I4);
  EXPECT_EQ(V_I4(&bag.values[L"_Version"]), kVersionStamp);

  const std::int32_t nodes = LiveNodes();
  ComPtr<IOleObject> loaded = MakeControl(&site);
  ASSERT_EQ(Query<IPersistPropertyBag>(loaded.Get(), IID_IPersistPropertyBag)->Load(&bag, nullptr), S_OK);
  EXPECT_EQ(LiveNodes(), nodes) << "loading made no node";
  ComPtr<IDispatch> holder;
  DispatchClient client = Client(loaded.Get(), holder);
  EXPECT_EQ(IntOf(client, L"Type"), 0) << "no root";
  loaded->SetClientSite(nullptr);
}

TEST_F(Persistence, ResetKeepsTheRootAndTheReference) {
  HoldList(control.Get());
  ComPtr<IDispatch> holder;
  DispatchClient client = Client(control.Get(), holder);
  VARIANT path = Bstr(L"X=1");
  // Items count from 0, so X=1 is the second of the two.
  ASSERT_EQ(client.Method(L"SetRefPath", {&path}).hr, S_OK);
  VariantClear(&path);
  VARIANT five = I4(5);
  // The 5 marks the item: reading it back after the reset shows that the reference still reaches
  // the same node.
  ASSERT_EQ(client.Put(L"RefInt", &five).hr, S_OK);
  const std::int32_t nodes = LiveNodes();

  ASSERT_EQ(Query<IPersistStreamInit>(control.Get(), IID_IPersistStreamInit)->InitNew(), S_OK);

  EXPECT_EQ(LiveNodes(), nodes);
  EXPECT_EQ(IntOf(client, L"Type"), kNtList);
  EXPECT_EQ(IntOf(client, L"NItems"), 2);
  EXPECT_EQ(IntOf(client, L"RefInt"), 5) << "the reference still stands at the second item";
}

}  // namespace
}  // namespace jk::test
