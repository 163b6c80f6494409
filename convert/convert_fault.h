// What can go wrong in a conversion, told to the caller, who decides what its error slot says. A
// conversion reports each fault as it happens: a library fault right after the refused call, while
// the library's last error is still that call's, so the caller can read it before the next call.
#pragma once

namespace jk {

enum class ConvertFault {
  kLibrary,                 // the core library refused a call; its last error says why
  kUnsupportedVariantType,  // a VARIANT of a type no node is made of
  kNestingTooDeep,          // lists nested deeper than kMaxNesting: the value is refused whole
  kTextTooLong,             // a text that no buffer could hold
};

class FaultSink {
 public:
  virtual void Report(ConvertFault fault) const = 0;

 protected:
  ~FaultSink() = default;
};

}  // namespace jk
