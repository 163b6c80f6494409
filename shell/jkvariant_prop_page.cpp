#include "shell/jkvariant_prop_page.h"

#include "base/version.h"
#include "resources/resource_ids.h"
#include "shell/guids.h"

namespace jk {

CJkVariantPropPage::CJkVariantPropPage(IUnknown* outer)
    : COlePropertyPage(outer, IDD_JKVARIANT_PPG, IDS_JKVARIANT_PPG_CAPTION) {}

IUnknown* CJkVariantPropPage::CreateObject(IUnknown* outer) {
  return (new CJkVariantPropPage(outer))->GetInnerUnknown();
}

STDMETHODIMP CJkVariantPropPage::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_JkVariantPropPage;
  return S_OK;
}

PageMessageTable CJkVariantPropPage::GetMessageMap() const {
  return {};
}

void CJkVariantPropPage::DoDataExchange(CDataExchange* dx) {
  DDP_PostProcessing(dx);
}

BOOL CJkVariantPropPage::OnInitDialog() {
  COlePropertyPage::OnInitDialog();
  SetDlgItemTextW(GetSafeHwnd(), IDC_JKVARIANT_PPG_VERSION, L"ver. " JK_VERSION_TEXT);
  return TRUE;
}

}  // namespace jk
