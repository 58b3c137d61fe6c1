#pragma once
// The pattern every game-UI class binds through: one object of the class per
// frame handler entry, living in that entry's user-data slot from message 9
// to message 11, with the framework's numbered messages turned into calls on
// the object.
//
//   class MyScreen : public UiCtlInstance {
//    public:
//     void OnPaint(uintptr_t mask) override;
//     // Control messages (70 and above) and listened game events; the answer,
//     // if any, goes through r. Never passed on.
//     uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r);
//   };
//   FrCreate(parent, ..., UiCtlInstanceProc<MyScreen>, ...);
//
// It stays apart from the engine controls' CtlInstance (Engine/Controls/CtlApi.h):
// a class uses one of the two, never both on one handler.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Frame/FrMsgIdApi.h"

#include <cstdint>
#include <new>
#include <type_traits>

// The base of every game-UI class object: its operations and the id of the
// frame it is bound to, nothing else. Every operation does nothing by default.
class UiCtlInstance {
 public:
  UiCtlInstance() = default;
  UiCtlInstance(const UiCtlInstance&) = delete;
  UiCtlInstance& operator=(const UiCtlInstance&) = delete;
  virtual ~UiCtlInstance() = default;

  // In the order of their slots; the comment names the message and what the
  // operation is handed (p the first parameter, r the result pointer).
  virtual void OnPreDraw(uintptr_t p) { (void)p; }         // 60
  virtual void OnTick(uintptr_t p) { (void)p; }            // 61
  virtual void OnBackground(uintptr_t p) { (void)p; }      // 1
  virtual void OnChar(uintptr_t p) { (void)p; }            // 3
  virtual void OnCloseQuery(uintptr_t r) { (void)r; }      // 7: the refusal word
  virtual void OnPaint(uintptr_t p) { (void)p; }           // 8: the layer mask
  virtual void OnAttach(uintptr_t p) { (void)p; }          // 9
  virtual void OnDetach() {}                               // 11
  virtual void OnEnable(uintptr_t p) { (void)p; }          // 12
  virtual void OnMargins(uintptr_t r) { (void)r; }         // 19: four floats
  virtual void OnKeyDown(uintptr_t p) { (void)p; }         // 30
  virtual void OnKeyMapChanged() {}                        // 63
  virtual void OnFontsChanged(uintptr_t p) { (void)p; }    // 64
  virtual void OnButtonDown(uintptr_t p) { (void)p; }      // 34
  virtual void OnHover(uintptr_t p) { (void)p; }           // 35
  virtual void OnMouseMove(uintptr_t p) { (void)p; }       // 42
  virtual void OnButtonUp(uintptr_t p) { (void)p; }        // 44
  virtual void OnNetEvent(uintptr_t p) { (void)p; }        // 66
  virtual void OnChildNotify(uintptr_t p) { (void)p; }     // 46
  virtual void OnNotify(uintptr_t p, uintptr_t r) { (void)p, (void)r; }  // 47
  virtual void OnPlaced(uintptr_t p) { (void)p; }          // 48
  virtual void OnDraw(uintptr_t p) { (void)p; }            // 67
  virtual void OnCustomRender(uintptr_t p) { (void)p; }    // 49
  virtual void OnShow(uintptr_t p) { (void)p; }            // 50
  virtual void OnLayout(uintptr_t p) { (void)p; }          // 51
  virtual void OnPreferredSize(uintptr_t p) { (void)p; }   // 52
  virtual void OnDecodedText(uintptr_t p) { (void)p; }     // 54
  virtual void OnTimer(uintptr_t p) { (void)p; }           // 55

  // Hidden by a class that answers class messages 4 to 6 (base procedure,
  // class-wide resources); no object exists then.
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return FrCallNextProc(msg, p1, p2); }
  // Hidden by a class with control messages or game events of its own.
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    (void)message, (void)p, (void)r;
    return 0;
  }

  FrId frameId = 0;
};

// Calls the operation of message `msg` (if it has one) with its argument,
// then always passes the message on to the next handler and answers what it
// answered.
uint32_t UiCtlInstanceDispatch(UiCtlInstance* object, const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// The object bound to the handler entry that `msg` runs; a record without a
// user-data slot, or a slot without an object, is a broken precondition.
inline UiCtlInstance* UiCtlInstanceGet(const FrMsgRec* msg) {
  EDASSERTMSG(msg->userData, "UiCtlInstance: a message record without a user-data slot");
  EDASSERTMSG(*msg->userData, "UiCtlInstance: a handler entry without its object");
  return reinterpret_cast<UiCtlInstance*>(*msg->userData);
}

// The frame procedure of class T.
template <typename T>
uint32_t UiCtlInstanceProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  static_assert(std::is_base_of_v<UiCtlInstance, T>, "a UI class derives from UiCtlInstance");
  const uint32_t message = msg->message;
  if (message == FR_MSG_CLASS_QUERY || message == FR_MSG_CLASS_FIRST_USE || message == FR_MSG_CLASS_LAST_GONE)
    return T::OnClass(msg, p1, p2);
  if (message == FR_MSG_ATTACH) {
    EDASSERTMSG(msg->userData, "UiCtlInstance: a message record without a user-data slot");
    EDASSERTMSG(!*msg->userData, "UiCtlInstance: a second object for one handler entry");
    T* object = new (MemAlloc(sizeof(T), 0, "UiCtlInstanceApi.h", __LINE__)) T();
    *msg->userData = reinterpret_cast<uintptr_t>(static_cast<UiCtlInstance*>(object));
    object->frameId = msg->frameId;
  }
  if (message >= FR_MSG_FIRST_CONTROL)
    return static_cast<T*>(UiCtlInstanceGet(msg))->OnControl(message, p1, p2);
  uint32_t answer = msg->userData && *msg->userData
                        ? UiCtlInstanceDispatch(UiCtlInstanceGet(msg), msg, p1, p2)
                        : FrCallNextProc(msg, p1, p2);
  if (message == FR_MSG_DETACH) {
    T* object = static_cast<T*>(UiCtlInstanceGet(msg));
    object->~T();
    MemFree(object);
    *msg->userData = 0;
  }
  return answer;
}
