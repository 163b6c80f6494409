// The real jksd7.dll, loaded as the control loads it: its exports, its version, and jk_call and
// jk_live_count working through them.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <thread>

#include "base/protocol.h"

namespace {

// An exported function, cast through void (*)(), the one cast between function types that is not
// suspect.
template <typename Fn>
Fn Export(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

class Dll : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryA(jk::kCoreLibraryName);
    ASSERT_NE(module_, nullptr) << "LoadLibrary failed: " << GetLastError();
    call_ = Export<jk::JkCallFn>(module_, jk::kEntryName);
    live_ = Export<jk::JkLiveCountFn>(module_, jk::kLiveCountName);
    info_ = reinterpret_cast<const jk::ModuleInfo*>(GetProcAddress(module_, jk::kModuleInfoName));
    ASSERT_NE(call_, nullptr);
    ASSERT_NE(live_, nullptr);
    ASSERT_NE(info_, nullptr);
  }
  void TearDown() override {
    if (live_) {
      EXPECT_EQ(live_(0), 0);
      EXPECT_EQ(live_(1), 0);
    }
    if (module_) FreeLibrary(module_);
  }

  HMODULE module_ = nullptr;
  jk::JkCallFn call_ = nullptr;
  jk::JkLiveCountFn live_ = nullptr;
  const jk::ModuleInfo* info_ = nullptr;
};

TEST_F(Dll, ExportsExactlyItsThreeNames) {
  const auto* base = reinterpret_cast<const std::uint8_t*>(module_);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  // The headers of this process's bitness, which the library shares.
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  EXPECT_EQ(nt->FileHeader.Machine, sizeof(void*) == 8 ? IMAGE_FILE_MACHINE_AMD64 : IMAGE_FILE_MACHINE_I386);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  ASSERT_NE(dir.VirtualAddress, 0u);
  const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
  const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
  std::set<std::string> found;
  for (DWORD i = 0; i < exports->NumberOfNames; ++i)
    found.insert(reinterpret_cast<const char*>(base + names[i]));
  EXPECT_EQ(found, (std::set<std::string>{"jk_call", "jk_live_count", "jkmoduleinfo"}));
  EXPECT_EQ(exports->NumberOfFunctions, 3u);
  // jkmoduleinfo is data, in the module's image, not code.
  const auto* info = reinterpret_cast<const std::uint8_t*>(info_);
  EXPECT_GT(info, base);
  EXPECT_LT(info, base + nt->OptionalHeader.SizeOfImage);
}

TEST_F(Dll, ModuleInfoCarriesTheVersionAtOffsetEight) {
  std::int32_t version;
  std::memcpy(&version, reinterpret_cast<const std::uint8_t*>(info_) + 8, sizeof version);
  EXPECT_EQ(version, 0x07020A03);
  EXPECT_EQ(info_->structSize, static_cast<std::int32_t>(sizeof(jk::ModuleInfo)));
}

TEST_F(Dll, VersionResourceSaysSevenTwoTenThree) {
  char path[MAX_PATH];
  ASSERT_GT(GetModuleFileNameA(module_, path, MAX_PATH), 0u);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
  ASSERT_GT(size, 0u);
  std::string block(size, '\0');
  ASSERT_TRUE(GetFileVersionInfoA(path, 0, size, block.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00070002u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x000A0003u);
}

TEST_F(Dll, CallsAndLiveCountsThroughTheExports) {
  std::int32_t value = 1234;
  jk::NodeRecord create{};
  create.id = 5;
  create.type = jk::NT_INT;
  create.size = 4;
  create.count = 1;
  create.data = &value;
  ASSERT_EQ(call_(0, jk::OP_NODE_CREATE, &create), 1);
  EXPECT_EQ(live_(0), 1);
  jk::SlotRecord slot{};
  ASSERT_EQ(call_(0, jk::OP_SLOT_ALLOC, &slot), 1);
  EXPECT_EQ(live_(1), 1);
  EXPECT_EQ(live_(2), -1);

  // A wide text read as the control makes it, and the wide text under code page 1252.
  char text[32] = {};
  jk::NodeRecord read{};
  read.handle = create.handle;
  read.type = jk::NT_STRING;
  read.size = 32;
  read.count = 1;
  read.data = text;
  read.capacity = 32;
  ASSERT_EQ(call_(0, jk::OP_NODE_READ, &read), 1);
  EXPECT_STREQ(text, "1234");
  const wchar_t wide[] = L"\u00e9\u20ac\u4e2d";
  jk::NodeRecord w{};
  w.type = jk::NT_WSTRING;
  w.size = 3;
  w.count = 1;
  w.data = const_cast<wchar_t*>(wide);
  ASSERT_EQ(call_(0, jk::OP_NODE_CREATE, &w), 1);
  read.handle = w.handle;
  ASSERT_EQ(call_(0, jk::OP_NODE_READ, &read), 1);
  EXPECT_EQ(GetACP(), 1252u);
  EXPECT_STREQ(text, "\xe9\x80?");
  EXPECT_EQ(call_(0, jk::OP_NODE_RELEASE, jk::HandleArgument(w.handle)), 1);

  EXPECT_EQ(call_(0, jk::OP_SLOT_CLOSE, &slot.token), 1);
  EXPECT_EQ(call_(0, jk::OP_NODE_RELEASE, jk::HandleArgument(create.handle)), 1);
  EXPECT_EQ(live_(0), 0);
  EXPECT_EQ(live_(1), 0);

  // A stale handle now: refused, with the library's error.
  EXPECT_EQ(call_(0, jk::OP_NODE_RELEASE, jk::HandleArgument(create.handle)), 0);
  char message[64] = {};
  jk::ErrorRecord e{};
  e.text = message;
  e.textCapacity = sizeof message;
  EXPECT_EQ(call_(0, jk::OP_LAST_ERROR, &e), 1);
  EXPECT_EQ(e.code, jk::JK_EINVAL);
  EXPECT_STREQ(message, "jksd7: invalid or stale node handle");
}

// The JSON text lent to each thread lives in the module: threads that end and the module's unloading
// (TearDown) give it back without touching a module that is gone.
TEST_F(Dll, JsonTextsOfEndingThreadsAndOfTheUnloadedModule) {
  const std::u16string json = u"[1,{\"#jk\":\"I2\",\"id\":7,\"value\":3},\"\u00e9\"]";
  jk::JsonRecord read{0, 0, static_cast<std::int32_t>(json.size()), json.data()};
  ASSERT_EQ(call_(0, jk::OP_NODE_FROM_JSON, &read), 1);
  EXPECT_EQ(live_(0), 4);
  for (int i = 0; i < 4; ++i) {
    std::u16string theirs;
    std::thread worker([&] {
      jk::JsonRecord r{read.handle, 1 + i, 0, nullptr};
      if (call_(0, jk::OP_NODE_TO_JSON, &r) == 1) theirs.assign(r.text, static_cast<std::size_t>(r.length));
    });
    worker.join();
    EXPECT_EQ(theirs.substr(0, 3 + i), u"[\n" + std::u16string(1 + i, u' '));
  }
  jk::JsonRecord mine{read.handle, 0, 0, nullptr};
  ASSERT_EQ(call_(0, jk::OP_NODE_TO_JSON, &mine), 1);
  EXPECT_EQ(std::u16string(mine.text, static_cast<std::size_t>(mine.length)), json);
  EXPECT_EQ(call_(0, jk::OP_NODE_RELEASE, jk::HandleArgument(read.handle)), 1);
}

}  // namespace
