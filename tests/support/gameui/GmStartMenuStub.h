#pragma once
// The start menu's neighbours as a test sets them (Game/Windows/Hud): the
// clients' state a field, keys by action (none unless set), key k named
// "K" and its last digit, and the icon preferences kept by id. In force while it lives.
// Header only: the suites that use it link the HUD's library, the kit does not.
#include "Game/Windows/Hud/GmStartMenuApi.h"

#include <map>
#include <string>

class GmStartMenuStub : public GmStartMenuPeers {
 public:
  GmStartMenuStub() { GmStartMenuTestSetPeers(this); }
  ~GmStartMenuStub() override { GmStartMenuTestSetPeers(nullptr); }
  GmStartMenuStub(const GmStartMenuStub&) = delete;
  GmStartMenuStub& operator=(const GmStartMenuStub&) = delete;

  GmStartMenuState state{};
  std::map<uint32_t, uint32_t> keys;
  std::map<uint32_t, PrWindowPlacement> prefs;

  GmStartMenuState State() override { return state; }
  uint32_t KeyOf(uint32_t action) override {
    const auto it = keys.find(action);
    return it == keys.end() ? GM_SM_NO_KEY : it->second;
  }
  const wchar* KeyName(uint32_t key) override {
    names_[key] = u"K" + std::u16string(1, char16_t(u'0' + key % 10));
    return names_[key].c_str();
  }
  void GetPref(uint32_t pref, PrWindowPlacement* out) override {
    const auto it = prefs.find(pref);
    *out = it == prefs.end() ? PrWindowPlacement{} : it->second;
  }
  void SetPref(uint32_t pref, const PrWindowPlacement& record) override { prefs[pref] = record; }

 private:
  std::map<uint32_t, std::u16string> names_;
};
