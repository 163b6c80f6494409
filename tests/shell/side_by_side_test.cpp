// Both bitnesses registered side by side in one prefix: the 64-bit control of this build and the
// 32-bit one of the win32 build (JK_WIN32_BIN). Each script host (the 64-bit cscript and the 32-bit
// one in SysWOW64) creates its own control and text object; unregistering either keeps the other working and
// the keys both share (ProgID, type library, interfaces); unregistering both leaves the registry as it was.
// Per user the same, read back from the keys (Wine does not create classes registered per user).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "shell/guids.h"
#include "tests/shell/programs.h"
#include "tools/registry/registry_snapshot.h"

namespace jk {
namespace {

using registry::GuidText;
using registry::KeyExists;
using registry::Value;

std::wstring Environment(const wchar_t* name) {
  wchar_t value[MAX_PATH * 2] = {};
  const DWORD n = GetEnvironmentVariableW(name, value, MAX_PATH * 2);
  return n > 0 && n < MAX_PATH * 2 ? std::wstring(value, n) : std::wstring();
}

enum Bitness { k64, k32 };
constexpr Bitness kBoth[] = {k64, k32};

std::wstring Module(Bitness b) {
  return (b == k64 ? test::BinDir() : Environment(L"JK_WIN32_BIN")) + L"\\JKVARIANT.OCX";
}

// The script host of a bitness: system32's (this 64-bit program's own) or SysWOW64's.
std::wstring ScriptHost(Bitness b) {
  wchar_t folder[MAX_PATH] = {};
  const UINT n =
      b == k64 ? GetSystemDirectoryW(folder, MAX_PATH) : GetSystemWow64DirectoryW(folder, MAX_PATH);
  return std::wstring(folder, n) + L"\\cscript.exe";
}

// What the probe script says in the host of bitness b, creating the control by progId.
std::string Probe(Bitness b, const wchar_t* progId = L"JKVARIANTOCX.JkVariantCtrl.1") {
  std::string out;
  test::RunProgram(
      L"\"" + ScriptHost(b) + L"\" //nologo \"" + Environment(L"JK_HOST_PROBE") + L"\" " + progId, &out);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

constexpr wchar_t kIndependentProgId[] = L"JKVARIANTOCX.JkVariantCtrl";

std::string ProbeWorks(Bitness b) {
  return std::string(b == k64 ? "AMD64" : "x86") + ": control read back 42, error 0; text 42, error 0";
}
std::string ProbeFails(Bitness b) {
  return std::string(b == k64 ? "AMD64" : "x86") + ": no control (error 429); no text object (error 429)";
}

// Where the classes of each bitness and the shared keys are, in the 64-bit view.
struct Scope {
  HKEY root;
  const wchar_t* arguments;  // regsvr32's, besides /s and /u
  std::wstring Key(const std::wstring& below) const { return L"Software\\Classes\\" + below; }
  std::wstring ClassKey(Bitness b, REFCLSID clsid) const {
    return Key((b == k32 ? L"Wow6432Node\\CLSID\\" : L"CLSID\\") + GuidText(clsid));
  }
  std::wstring TypeLibFile() const {
    return Key(L"TypeLib\\" + GuidText(LIBID_JKVARIANT_OCXLib) + L"\\702.a03\\0\\win32");
  }
};
const Scope kMachine{HKEY_LOCAL_MACHINE, L""};
const Scope kUser{HKEY_CURRENT_USER, L"/n /i:user"};

DWORD Register(const Scope& s, Bitness b) {
  return test::Regsvr32(s.arguments, Module(b));
}
DWORD Unregister(const Scope& s, Bitness b) {
  return test::Regsvr32(std::wstring(L"/u ") + s.arguments, Module(b));
}

constexpr GUID kClasses[] = {CLSID_JkVariantCtrl, CLSID_JkVariantPropPage, CLSID_JkVariantText,
                             CLSID_JkVariantNode};

// The control, the page, the text and the node object of b are registered in b's view, naming b's module.
void ExpectClassesOf(const Scope& s, Bitness b) {
  for (const GUID& cls : kClasses) {
    EXPECT_EQ(Value(s.root, s.ClassKey(b, cls) + L"\\InprocServer32"), Module(b))
        << registry::Narrow(s.ClassKey(b, cls));
  }
}
void ExpectNoClassesOf(const Scope& s, Bitness b) {
  for (const GUID& cls : kClasses) {
    EXPECT_FALSE(KeyExists(s.root, s.ClassKey(b, cls))) << registry::Narrow(s.ClassKey(b, cls));
  }
}

// The keys both bitnesses share, with the type library naming the module of `owner`.
void ExpectSharedKeys(const Scope& s, Bitness owner) {
  EXPECT_EQ(Value(s.root, s.Key(L"JKVARIANTOCX.JkVariantCtrl.1\\CLSID")), GuidText(CLSID_JkVariantCtrl));
  EXPECT_EQ(Value(s.root, s.Key(L"JKVARIANTOCX.JkVariantCtrl\\CLSID")), GuidText(CLSID_JkVariantCtrl));
  EXPECT_EQ(Value(s.root, s.Key(L"JKVARIANTOCX.JkVariantCtrl\\CurVer")), L"JKVARIANTOCX.JkVariantCtrl.1");
  EXPECT_EQ(Value(s.root, s.Key(L"JKVARIANTOCX.JkVariantText.1\\CLSID")), GuidText(CLSID_JkVariantText));
  EXPECT_EQ(Value(s.root, s.Key(L"JKVARIANTOCX.JkVariantNode.1\\CLSID")), GuidText(CLSID_JkVariantNode));
  EXPECT_EQ(Value(s.root, s.TypeLibFile()), Module(owner));
  for (const wchar_t* view : {L"", L"Wow6432Node\\"}) {
    for (const GUID& itf :
         {DIID__DJkVariantOCX, DIID__DJkVariantOCXEvents, DIID__DJkVariantText, DIID__DJkVariantNode}) {
      const std::wstring key = s.Key(view + (L"Interface\\" + GuidText(itf))) + L"\\TypeLib";
      EXPECT_EQ(Value(s.root, key), GuidText(LIBID_JKVARIANT_OCXLib)) << registry::Narrow(key);
    }
  }
}

class SideBySide : public ::testing::Test {
 protected:
  // Each test starts with neither bitness registered anywhere.
  void SetUp() override {
    ASSERT_NE(Environment(L"JK_WIN32_BIN"), L"") << "the 32-bit build's bin folder";
    ASSERT_NE(GetFileAttributesW(Module(k32).c_str()), INVALID_FILE_ATTRIBUTES)
        << registry::Narrow(Module(k32)) << " (the win32 preset's modules)";
    for (const Scope* s : {&kMachine, &kUser}) {
      for (Bitness b : kBoth) ASSERT_EQ(Unregister(*s, b), 0u);
    }
    // Neither host has a control. Their first run also writes the platform's own keys (Wine registers
    // its standard type library for 32-bit programs on first use), before the snapshots.
    for (Bitness b : kBoth) ASSERT_EQ(Probe(b), ProbeFails(b));
    machine_ = registry::Take(HKEY_LOCAL_MACHINE, L"Software");
    user_ = registry::Take(HKEY_CURRENT_USER, L"Software");
  }
  void ExpectRegistryAsItWas() {
    EXPECT_EQ(registry::Changes(machine_, HKEY_LOCAL_MACHINE), "");
    EXPECT_EQ(registry::Changes(user_, HKEY_CURRENT_USER), "");
  }

  registry::Snapshot machine_;
  registry::Snapshot user_;
};

// Unregistered in either order: the one left keeps its classes, the shared keys and its host's
// control; the last unregistration removes everything.
struct Order {
  Bitness first;
  Bitness last;
};
constexpr Order kOrders[] = {{k64, k32}, {k32, k64}};

TEST_F(SideBySide, PerMachineEachHostCreatesItsOwnControl) {
  for (const Order& order : kOrders) {
    SCOPED_TRACE(order.first == k64 ? "64-bit unregistered first" : "32-bit unregistered first");
    // The one unregistered last is registered first, so the type library first names the other.
    ASSERT_EQ(Register(kMachine, order.last), 0u);
    ASSERT_EQ(Register(kMachine, order.first), 0u);
    for (Bitness b : kBoth) {
      ExpectClassesOf(kMachine, b);
      EXPECT_EQ(Probe(b), ProbeWorks(b));
      EXPECT_EQ(Probe(b, kIndependentProgId), ProbeWorks(b)) << "created by the ProgID without a version";
    }
    ExpectSharedKeys(kMachine, order.first);

    ASSERT_EQ(Unregister(kMachine, order.first), 0u);
    ExpectNoClassesOf(kMachine, order.first);
    ExpectClassesOf(kMachine, order.last);
    ExpectSharedKeys(kMachine, order.last);
    EXPECT_EQ(Probe(order.first), ProbeFails(order.first));
    EXPECT_EQ(Probe(order.last), ProbeWorks(order.last));
    EXPECT_EQ(Probe(order.first, kIndependentProgId), ProbeFails(order.first));
    EXPECT_EQ(Probe(order.last, kIndependentProgId), ProbeWorks(order.last));

    ASSERT_EQ(Unregister(kMachine, order.last), 0u);
    for (Bitness b : kBoth) {
      EXPECT_EQ(Probe(b), ProbeFails(b));
      EXPECT_EQ(Probe(b, kIndependentProgId), ProbeFails(b));
    }
    ExpectRegistryAsItWas();
  }
}

TEST_F(SideBySide, PerUserEachBitnessHasItsOwnClasses) {
  for (const Order& order : kOrders) {
    SCOPED_TRACE(order.first == k64 ? "64-bit unregistered first" : "32-bit unregistered first");
    ASSERT_EQ(Register(kUser, order.last), 0u);
    ASSERT_EQ(Register(kUser, order.first), 0u);
    for (Bitness b : kBoth) ExpectClassesOf(kUser, b);
    ExpectSharedKeys(kUser, order.first);

    ASSERT_EQ(Unregister(kUser, order.first), 0u);
    ExpectNoClassesOf(kUser, order.first);
    ExpectClassesOf(kUser, order.last);
    ExpectSharedKeys(kUser, order.last);

    ASSERT_EQ(Unregister(kUser, order.last), 0u);
    ExpectRegistryAsItWas();
  }
}

}  // namespace
}  // namespace jk
