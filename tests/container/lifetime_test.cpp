// The control's life cycle seen from the core library: destruction gives back the reference and
// the root, and a control that never held a root never touches the library.
#include <gtest/gtest.h>

#include <iostream>
#include <ostream>
#include <string>

#include "shell/guids.h"
#include "tests/container/control_fixture.h"

namespace jk::test {
namespace {

struct DestroyCase {
  const char* name;
  const wchar_t* refPath;  // where the reference stands when the control goes
  int nodesHeld;           // the list, and its one item
};
void PrintTo(const DestroyCase& c, std::ostream* os) {
  *os << c.name;
}

class Destruction : public ContainerTest, public ::testing::WithParamInterface<DestroyCase> {};

TEST_P(Destruction, ReleasesTheReferenceAndTheRoot) {
  const std::int32_t before = LiveNodes();
  ASSERT_GE(before, 0) << "jksd7.dll with jk_live_count";
  ComPtr<IOleObject> object = MakeControl(&site);
  {
    ComPtr<IDispatch> holder;
    DispatchClient client = Client(object.Get(), holder);
    ASSERT_EQ(client.Method(L"CreateList", {}).hr, S_OK);
    VARIANT at = I4(0);
    ASSERT_EQ(client.Method(L"AddListItem", {&at}).hr, S_OK);
    VARIANT path = Bstr(GetParam().refPath);
    ASSERT_EQ(client.Method(L"SetRefPath", {&path}).hr, S_OK);
    VariantClear(&path);
    // The item leaves the list: only the reference keeps it alive.
    ASSERT_EQ(client.Method(L"RemoveListItem", {&at}).hr, S_OK);
  }
  EXPECT_EQ(LiveNodes(), before + GetParam().nodesHeld);
  object->SetClientSite(nullptr);
  object.Reset();
  EXPECT_EQ(LiveNodes(), before);
}

INSTANTIATE_TEST_SUITE_P(References, Destruction,
                         ::testing::Values(DestroyCase{"reference_at_the_root", L"", 1},
                                           DestroyCase{"reference_at_an_item_only_it_holds", L"X=0", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// Run in a process of its own (below): no test before it may have loaded the core library.
TEST(FreshProcess, DISABLED_AControlWithoutARootNeverLoadsTheCoreLibrary) {
  ASSERT_EQ(OleInitialize(nullptr), S_OK);
  ASSERT_EQ(GetModuleHandleW(L"jksd7.dll"), nullptr) << "loaded before the test";
  {
    TestSite site;
    site.userMode = false;
    ComPtr<IOleObject> object;
    ASSERT_EQ(CoCreateInstance(CLSID_JkVariantCtrl, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                               object.PutVoid()),
              S_OK);
    ASSERT_EQ(object->SetClientSite(&site), S_OK);
    // What containers do with a fresh control, none of which needs a node.
    SIZEL size{5000, 2000};
    EXPECT_EQ(object->SetExtent(DVASPECT_CONTENT, &size), S_OK);
    ComPtr<IPersistStreamInit> persist;
    ASSERT_EQ(object->QueryInterface(IID_IPersistStreamInit, persist.PutVoid()), S_OK);
    EXPECT_EQ(persist->InitNew(), S_OK);
    object->SetClientSite(nullptr);
  }
  EXPECT_EQ(GetModuleHandleW(L"jksd7.dll"), nullptr) << "construction and destruction called the library";

  // The probe can see a load: the first member that needs a node loads the library.
  {
    ComPtr<IDispatch> object;
    ASSERT_EQ(
        CoCreateInstance(CLSID_JkVariantCtrl, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, object.PutVoid()),
        S_OK);
    VARIANT one = I4(1);
    EXPECT_EQ(DispatchClient(object.Get()).Put(L"Int", &one).hr, S_OK);
  }
  EXPECT_NE(GetModuleHandleW(L"jksd7.dll"), nullptr);
  OleUninitialize();
}

// The system's text for a Win32 error, after its number.
std::string ErrorText(DWORD error) {
  std::string text = std::to_string(error);
  char* message = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      error, 0, reinterpret_cast<char*>(&message), 0, nullptr);
  std::size_t end = length;
  while (end > 0 && (message[end - 1] == '\r' || message[end - 1] == '\n')) --end;
  if (end) text.append(" (").append(message, end).append(")");
  LocalFree(message);
  return text;
}

std::string Narrow(const std::wstring& wide) {
  std::string narrow;
  for (wchar_t c : wide) narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return narrow;
}

TEST(Lifecycle, AControlThatNeverHeldARootMakesNoCoreLibraryCall) {
  wchar_t program[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
  ASSERT_GT(length, 0u) << "GetModuleFileNameW: " << ErrorText(GetLastError());
  ASSERT_LT(length, static_cast<DWORD>(MAX_PATH)) << "the program's path is cut";
  const std::wstring command =
      L"\"" + std::wstring(program) +
      L"\" --gtest_also_run_disabled_tests "
      L"--gtest_filter=FreshProcess.DISABLED_AControlWithoutARootNeverLoadsTheCoreLibrary";
  // A start the system refuses is tried again a few times (each refusal is reported); what the
  // process itself answers is never retried.
  PROCESS_INFORMATION process{};
  std::string refusals;
  for (int attempt = 1; attempt <= 3 && !process.hProcess; ++attempt) {
    std::wstring line = command;  // CreateProcessW may write into its command line
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
      const DWORD error = GetLastError();
      process = PROCESS_INFORMATION{};
      refusals.append("\n  attempt ").append(std::to_string(attempt));
      refusals.append(": CreateProcessW failed, error ").append(ErrorText(error));
      Sleep(200);
    }
  }
  if (!refusals.empty()) std::cout << "[ NOTE ] starting the fresh process:" << refusals << "\n";
  ASSERT_NE(process.hProcess, nullptr)
      << "no fresh process for the command line\n  " << Narrow(command) << refusals;
  const DWORD waited = WaitForSingleObject(process.hProcess, INFINITE);
  const DWORD waitError = GetLastError();
  DWORD code = 1;
  const BOOL haveCode = GetExitCodeProcess(process.hProcess, &code);
  const DWORD codeError = GetLastError();
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  ASSERT_EQ(waited, WAIT_OBJECT_0) << "waiting for the fresh process: " << ErrorText(waitError);
  ASSERT_TRUE(haveCode) << "GetExitCodeProcess: " << ErrorText(codeError);
  EXPECT_EQ(code, 0u) << "the test in its own process failed (its output is above); command line\n  "
                      << Narrow(command);
}

}  // namespace
}  // namespace jk::test
