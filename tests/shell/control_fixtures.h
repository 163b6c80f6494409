// Fixtures of the tests that create the registered control, one apartment for each suite.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <string>

#include "framework/com_ptr.h"
#include "shell/guids.h"
#include "tests/shell/dispatch_client.h"

namespace jk::test {

// A single-threaded apartment for the suite, and new controls from the registered class.
class ControlSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK); }
  static void TearDownTestSuite() { CoUninitialize(); }

  // A new control as interface I (iid), from its class id.
  template <typename I>
  static ComPtr<I> NewControl(REFIID iid) {
    ComPtr<I> control;
    EXPECT_EQ(CoCreateInstance(CLSID_JkVariantCtrl, nullptr, CLSCTX_INPROC_SERVER, iid, control.PutVoid()),
              S_OK);
    return control;
  }
};

// ASCII text of a wide one, for messages.
inline std::string Narrow(const std::wstring& s) {
  return std::string(s.begin(), s.end());
}

// A new object of a registered class, from its ProgID, as scripts create it.
inline ComPtr<IDispatch> CreateByProgId(const wchar_t* progId) {
  CLSID clsid;
  ComPtr<IDispatch> object;
  EXPECT_EQ(CLSIDFromProgID(progId, &clsid), S_OK) << Narrow(progId) << " not registered";
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, object.PutVoid()), S_OK);
  return object;
}

// For suites that count the library's live nodes and slots: the registered control loads the
// library beside it, which is the one this suite holds loaded, so the counts are the module's.
class LibrarySuite : public ControlSuite {
 protected:
  static void SetUpTestSuite() {
    ControlSuite::SetUpTestSuite();
    library_ = LoadLibraryW(L"jksd7.dll");
    ASSERT_NE(library_, nullptr);
  }
  static void TearDownTestSuite() {
    FreeLibrary(library_);
    ControlSuite::TearDownTestSuite();
  }

 private:
  static inline HMODULE library_ = nullptr;
};

// Each test has a control created from its ProgID, as scripts create it, in dispatch_.
class ControlByProgId : public ControlSuite {
 protected:
  void SetUp() override {
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(L"JKVARIANTOCX.JkVariantCtrl.1", &clsid), S_OK) << "control not registered";
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&dispatch_)),
              S_OK);
  }
  void TearDown() override {
    if (dispatch_) dispatch_->Release();
    dispatch_ = nullptr;
  }

  DispatchClient client() const { return DispatchClient(dispatch_); }

  IDispatch* dispatch_ = nullptr;
};

}  // namespace jk::test
