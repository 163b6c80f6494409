// CJkVariantPropPage: the control's one property page, "General". It shows the control's name and
// version and exchanges no property with the control.
#pragma once

#include <windows.h>

#include "framework/object_factory.h"
#include "framework/ole_property_page.h"

namespace jk {

class CJkVariantPropPage : public COlePropertyPage {
 public:
  // The page's class object: creates pages, and registers the page class.
  class CJkVariantPropPageFactory : public COleObjectFactory {
   public:
    CJkVariantPropPageFactory();
    BOOL UpdateRegistry(BOOL bRegister) override;
  };
  static CJkVariantPropPageFactory factory;

  // Makes a page for a class factory: its own IUnknown, with one reference. Throws std::bad_alloc.
  static IUnknown* CreateObject(IUnknown* outer);

  explicit CJkVariantPropPage(IUnknown* outer = nullptr);

  STDMETHODIMP GetClassID(CLSID* clsid) override;

 protected:
  ~CJkVariantPropPage() override = default;

  PageMessageTable GetMessageMap() const override;
  // Only the framework's post-processing: no property is exchanged.
  void DoDataExchange(CDataExchange* dx) override;
  // Writes the version text into the dialog.
  BOOL OnInitDialog() override;
};

}  // namespace jk
