// The base of property pages: IPropertyPage over a dialog template of the module. The page's dialog
// is made as a child of the frame's window on Activate and destroyed on Deactivate; DoDataExchange
// moves values between the dialog and the page's objects (from the objects on initialisation, to
// them on Apply).
#pragma once

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <span>
#include <vector>

#include "framework/aggregatable.h"
#include "framework/com_ptr.h"

namespace jk {

class COlePropertyPage;

// One exchange between a page's dialog and its objects.
class CDataExchange {
 public:
  CDataExchange(COlePropertyPage& page, HWND dialog, bool saveAndValidate)
      : page_(page), dialog_(dialog), saveAndValidate_(saveAndValidate) {}
  CDataExchange(const CDataExchange&) = delete;
  CDataExchange& operator=(const CDataExchange&) = delete;

  COlePropertyPage& Page() const { return page_; }
  HWND Dialog() const { return dialog_; }
  // TRUE when values flow from the dialog to the objects (Apply).
  BOOL SaveAndValidate() const { return saveAndValidate_ ? TRUE : FALSE; }

 private:
  COlePropertyPage& page_;
  HWND dialog_;
  bool saveAndValidate_;
};

// Ends an exchange: hands the values that the exchange collected to the objects. The framework has no
// exchange of single properties, so an exchange collects nothing and nothing is handed on.
void DDP_PostProcessing(CDataExchange* dx);

// One entry of a page's message table: a dialog message and its handler, whose answer is the dialog
// procedure's.
struct PageMessageEntry {
  UINT message;
  INT_PTR (COlePropertyPage::*handler)(WPARAM wParam, LPARAM lParam);
};
using PageMessageTable = std::span<const PageMessageEntry>;

class COlePropertyPage : public IPropertyPage, public IPersist, public CAggregatable {
 public:
  COlePropertyPage(const COlePropertyPage&) = delete;
  COlePropertyPage& operator=(const COlePropertyPage&) = delete;

  // IUnknown: answered by the controlling unknown (the outer object when aggregated).
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // IPropertyPage
  STDMETHODIMP SetPageSite(IPropertyPageSite* site) override;
  STDMETHODIMP Activate(HWND parent, LPCRECT rect, BOOL modal) override;
  STDMETHODIMP Deactivate() override;
  STDMETHODIMP GetPageInfo(PROPPAGEINFO* info) override;
  STDMETHODIMP SetObjects(ULONG count, IUnknown** objects) override;
  STDMETHODIMP Show(UINT cmdShow) override;
  STDMETHODIMP Move(LPCRECT rect) override;
  STDMETHODIMP IsPageDirty() override;
  STDMETHODIMP Apply() override;
  STDMETHODIMP Help(LPCOLESTR helpDir) override;
  STDMETHODIMP TranslateAccelerator(MSG* msg) override;

  // IPersist: the page's class, answered by the derived page.
  STDMETHODIMP GetClassID(CLSID* clsid) override = 0;

  // The dialog while the page is active; null otherwise.
  HWND GetSafeHwnd() const { return window_; }
  // The objects the page edits (SetObjects).
  const std::vector<ComPtr<IUnknown>>& Objects() const { return objects_; }

  // Marks the page changed (or not) and tells the frame, which then offers Apply.
  void SetModifiedFlag(BOOL modified = TRUE);

 protected:
  // outer: the controlling unknown of an aggregate, or null. idTemplate: the dialog template,
  // idCaption: the string resource of the page's caption.
  COlePropertyPage(IUnknown* outer, UINT idTemplate, UINT idCaption);
  virtual ~COlePropertyPage();

  // WM_INITDIALOG: fills the dialog from the objects (DoDataExchange); TRUE lets the dialog manager
  // set the focus.
  virtual BOOL OnInitDialog();
  virtual void DoDataExchange(CDataExchange* dx);
  // The dialog messages the page handles; the rest go to the dialog manager.
  virtual PageMessageTable GetMessageMap() const;
  // Runs DoDataExchange in the direction given; FALSE without a dialog.
  BOOL UpdateData(BOOL saveAndValidate);

 private:
  friend INT_PTR CALLBACK PropertyPageDialogProc(HWND, UINT, WPARAM, LPARAM);

  IUnknown* FindInterface(REFIID iid) override;
  // The dialog template resource; null when the module has none.
  const DLGTEMPLATE* Template() const;
  INT_PTR DialogMessage(UINT msg, WPARAM wParam, LPARAM lParam);

  UINT idTemplate_;
  UINT idCaption_;
  ComPtr<IPropertyPageSite> site_;
  std::vector<ComPtr<IUnknown>> objects_;
  HWND window_ = nullptr;
  bool modified_ = false;
};

}  // namespace jk
