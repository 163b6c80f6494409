// Type and class information of the registered control as containers and script hosts ask for it:
// IDispatch's GetTypeInfoCount and GetTypeInfo, IProvideClassInfo and IProvideClassInfo2, and the
// facts of its registration that the object reports itself.
#include <windows.h>
#include <ocidl.h>
#include <oleidl.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <string>

#include "framework/bstr_owner.h"
#include "framework/com_ptr.h"
#include "shell/guids.h"
#include "tests/shell/control_fixtures.h"

namespace jk {
namespace {

class ClassInfo : public test::ControlSuite {
 protected:
  void SetUp() override {
    dispatch_ = NewControl<IDispatch>(IID_IDispatch);
    ASSERT_TRUE(dispatch_);
  }

  static std::wstring Name(ITypeInfo* info) {
    BstrOwner name;
    if (FAILED(info->GetDocumentation(MEMBERID_NIL, name.Put(), nullptr, nullptr, nullptr))) return L"?";
    return name.Get() ? name.Get() : L"";
  }

  // The kind and GUID of info.
  static void Describe(ITypeInfo* info, TYPEKIND* kind, GUID* guid) {
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    *kind = attr->typekind;
    *guid = attr->guid;
    info->ReleaseTypeAttr(attr);
  }

  ComPtr<IDispatch> dispatch_;
};

TEST_F(ClassInfo, DispatchTypeInfoIsTheDispatchInterface) {
  UINT count = 0;
  ASSERT_EQ(dispatch_->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(dispatch_->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.Put()), S_OK);
  TYPEKIND kind = TKIND_MAX;
  GUID guid;
  Describe(info.Get(), &kind, &guid);
  EXPECT_EQ(kind, TKIND_DISPATCH);
  EXPECT_TRUE(IsEqualGUID(guid, DIID__DJkVariantOCX));
  EXPECT_EQ(Name(info.Get()), L"_DJkVariantOCX");
  // The type information knows the members by the same DISPIDs as the control.
  LPOLESTR names[] = {const_cast<LPOLESTR>(L"RefInt64")};
  MEMBERID id = 0;
  EXPECT_EQ(info->GetIDsOfNames(names, 1, &id), S_OK);
  EXPECT_EQ(id, 44);

  ComPtr<ITypeInfo> none;
  EXPECT_EQ(dispatch_->GetTypeInfo(1, LOCALE_USER_DEFAULT, none.Put()), DISP_E_BADINDEX);
  EXPECT_FALSE(none);
}

TEST_F(ClassInfo, ClassInfoIsTheCoclassWithItsInterfaces) {
  ComPtr<IProvideClassInfo> provider;
  ASSERT_EQ(dispatch_.As(IID_IProvideClassInfo, &provider), S_OK);
  ComPtr<ITypeInfo> coclass;
  ASSERT_EQ(provider->GetClassInfo(coclass.Put()), S_OK);
  TYPEKIND kind = TKIND_MAX;
  GUID guid;
  Describe(coclass.Get(), &kind, &guid);
  EXPECT_EQ(kind, TKIND_COCLASS);
  EXPECT_TRUE(IsEqualGUID(guid, CLSID_JkVariantCtrl));
  EXPECT_EQ(Name(coclass.Get()), L"JkVariantOCX");

  // Its default interface and default source, as a container looks for the events.
  bool sawDefault = false;
  bool sawSource = false;
  for (UINT i = 0; i < 2; ++i) {
    INT flags = 0;
    HREFTYPE ref = 0;
    ASSERT_EQ(coclass->GetImplTypeFlags(i, &flags), S_OK);
    ASSERT_EQ(coclass->GetRefTypeOfImplType(i, &ref), S_OK);
    ComPtr<ITypeInfo> implemented;
    ASSERT_EQ(coclass->GetRefTypeInfo(ref, implemented.Put()), S_OK);
    Describe(implemented.Get(), &kind, &guid);
    if (flags == IMPLTYPEFLAG_FDEFAULT) {
      sawDefault = true;
      EXPECT_TRUE(IsEqualGUID(guid, DIID__DJkVariantOCX));
    } else if (flags == (IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE)) {
      sawSource = true;
      EXPECT_TRUE(IsEqualGUID(guid, DIID__DJkVariantOCXEvents));
    }
  }
  EXPECT_TRUE(sawDefault);
  EXPECT_TRUE(sawSource);
  EXPECT_EQ(provider->GetClassInfo(nullptr), E_POINTER);
}

TEST_F(ClassInfo, ClassInfo2NamesTheEventInterface) {
  ComPtr<IProvideClassInfo2> provider;
  ASSERT_EQ(dispatch_.As(IID_IProvideClassInfo2, &provider), S_OK);
  GUID guid = GUID_NULL;
  ASSERT_EQ(provider->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &guid), S_OK);
  EXPECT_TRUE(IsEqualGUID(guid, DIID__DJkVariantOCXEvents));
  guid = CLSID_JkVariantCtrl;
  EXPECT_EQ(provider->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID + 1, &guid), E_INVALIDARG);
  EXPECT_TRUE(IsEqualGUID(guid, GUID_NULL));
  EXPECT_EQ(provider->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, nullptr), E_POINTER);
  // Both class-info interfaces are the same object as the control.
  ComPtr<IProvideClassInfo> first;
  ComPtr<IUnknown> a;
  ComPtr<IUnknown> b;
  ASSERT_EQ(provider.As(IID_IProvideClassInfo, &first), S_OK);
  ASSERT_EQ(first.As(IID_IUnknown, &a), S_OK);
  ASSERT_EQ(dispatch_.As(IID_IUnknown, &b), S_OK);
  EXPECT_EQ(a.Get(), b.Get());
}

TEST_F(ClassInfo, TheObjectReportsWhatTheRegistrationSays) {
  ComPtr<IOleObject> object;
  ASSERT_EQ(dispatch_.As(IID_IOleObject, &object), S_OK);
  DWORD misc = 0;
  ASSERT_EQ(object->GetMiscStatus(DVASPECT_CONTENT, &misc), S_OK);
  EXPECT_EQ(misc, 0x20491u);
  LPOLESTR typeName = nullptr;
  ASSERT_EQ(object->GetUserType(USERCLASSTYPE_FULL, &typeName), S_OK);
  ASSERT_NE(typeName, nullptr);
  EXPECT_STREQ(typeName, L"JkVariant Control");
  CoTaskMemFree(typeName);
  CLSID clsid = GUID_NULL;
  ASSERT_EQ(object->GetUserClassID(&clsid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_JkVariantCtrl));

  ComPtr<IPersist> persist;
  ASSERT_EQ(dispatch_.As(IID_IPersist, &persist), S_OK);
  clsid = GUID_NULL;
  ASSERT_EQ(persist->GetClassID(&clsid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_JkVariantCtrl));

  // Exactly one property page.
  ComPtr<ISpecifyPropertyPages> pages;
  ASSERT_EQ(dispatch_.As(IID_ISpecifyPropertyPages, &pages), S_OK);
  CAUUID ids{};
  ASSERT_EQ(pages->GetPages(&ids), S_OK);
  ASSERT_EQ(ids.cElems, 1u);
  EXPECT_TRUE(IsEqualCLSID(ids.pElems[0], CLSID_JkVariantPropPage));
  CoTaskMemFree(ids.pElems);
}

}  // namespace
}  // namespace jk
