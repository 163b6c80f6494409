// A property bag in memory, as a container that saves controls as text keeps them: values by name.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <map>
#include <string>

namespace jk::test {

class PropertyBag : public IPropertyBag {
 public:
  PropertyBag() = default;
  PropertyBag(const PropertyBag&) = delete;
  PropertyBag& operator=(const PropertyBag&) = delete;
  virtual ~PropertyBag();

  // IUnknown: the bag lives on the test's stack.
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // IPropertyBag
  STDMETHODIMP Read(LPCOLESTR name, VARIANT* value, IErrorLog* log) override;
  STDMETHODIMP Write(LPCOLESTR name, VARIANT* value) override;

  // What the bag holds, by name.
  std::map<std::wstring, VARIANT> values;
};

}  // namespace jk::test
