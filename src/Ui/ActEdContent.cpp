// The account's content page: what the account owns, as the server reports it.
#include "Ui/ActEditApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

namespace {

class ActEdContentPage : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override { FrApplyForm(frameId, u"ActEdContent"); }
};

}  // namespace

uint32_t ActEdContentProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<ActEdContentPage>(msg, p1, p2);
}
