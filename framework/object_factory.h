// Class objects (IClassFactory) of the module's classes. Every factory is a static object of the
// module; together they answer DllGetClassObject and register or unregister their classes.
#pragma once

#include <windows.h>
#include <unknwn.h>

namespace jk {

class COleObjectFactory : public IClassFactory {
 public:
  // Makes a new object and returns its own IUnknown with one reference (outer: the controlling
  // unknown of an aggregate, or null). May throw std::bad_alloc.
  using Creator = IUnknown* (*)(IUnknown* outer);

  COleObjectFactory(REFCLSID clsid, Creator create, const char* progId, BOOL multiInstance);
  COleObjectFactory(const COleObjectFactory&) = delete;
  COleObjectFactory& operator=(const COleObjectFactory&) = delete;
  virtual ~COleObjectFactory();

  // Writes (TRUE) or removes (FALSE) the class's registration.
  virtual BOOL UpdateRegistry(BOOL bRegister) = 0;
  // UpdateRegistry of every factory of the module; FALSE when any of them fails.
  static BOOL UpdateRegistryAll(BOOL bRegister);

  // DllGetClassObject: the factory of clsid, queried for iid.
  static HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** out);

  const CLSID& ClassID() const { return clsid_; }
  const char* ProgID() const { return progId_; }
  // FALSE: one class object serves every creation request of the process.
  BOOL MultiInstance() const { return multiInstance_; }

  // IUnknown: a class object lives as long as the module; its references lock the module.
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  // IClassFactory
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
  STDMETHODIMP LockServer(BOOL lock) override;

 private:
  CLSID clsid_;
  Creator create_;
  const char* progId_;
  BOOL multiInstance_;
  COleObjectFactory* next_;
};

}  // namespace jk
