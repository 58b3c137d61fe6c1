#pragma once
// Fakes for the item name composer's seams. The text fake builds a tree of
// string ids, tagged parameters and sequences, and renders it in one
// canonical form so tests compare texts by structure:
//   id             2453
//   literal        'Sword'
//   format         2357{1:5,10:'Sword'}   (parameters ordered by tag)
//   sequence       2453 2 2472{10:2477}   (arrays and concatenations, flat)
// The constant fake numbers every entry after its table: attribute a is
// 30000 + a, skill k has name 31000 + k and value text 32000 + k (flags
// 0x10000 for k % 3 == 1, 0x20000 for k % 3 == 2, bounds k and k + 100; no
// skill from 1000 on), the value at rank r is low * 1000 + r, name part n is
// 40000 + n (0 has no text), table A entry i 33000 + i, item text i
// 34000 + i, profession p 35000 + p with prefix 36000 + p.
#include "Base/rtl/AssertApi.h"
#include "Net/Proto/ItemNameApi.h"

#include <algorithm>
#include <deque>
#include <string>
#include <utility>
#include <vector>

class FakeItemText {
 public:
  struct Node {
    enum Kind { Id, Literal, Format, Seq } kind;
    uint32_t id = 0;
    std::string literal;
    std::vector<std::pair<uint32_t, const Node*>> textParams;
    std::vector<std::pair<uint32_t, uint32_t>> numParams;
    std::vector<const Node*> items;
  };

  FakeItemText() {
    current_ = this;
    previous_ = ItemNameSetTextProcs(&kProcs);
  }
  ~FakeItemText() {
    ItemNameSetTextProcs(previous_);
    current_ = nullptr;
  }

  HText Literal(const std::string& s) {
    Node* n = New(Node::Literal);
    n->literal = s;
    return H(n);
  }

  static std::string Render(HText t) { return t ? Render(N(t)) : std::string(); }
  static std::string Render(const Node* n) {
    switch (n->kind) {
      case Node::Id: return std::to_string(n->id);
      case Node::Literal: return "'" + n->literal + "'";
      case Node::Format: {
        std::vector<std::pair<uint32_t, std::string>> p;
        for (auto& [tag, v] : n->numParams) p.push_back({tag, std::to_string(v)});
        for (auto& [tag, v] : n->textParams) p.push_back({tag, v ? Render(v) : std::string()});
        std::stable_sort(p.begin(), p.end(), [](auto& a, auto& b) { return a.first < b.first; });
        std::string s = std::to_string(n->id) + "{";
        for (size_t i = 0; i < p.size(); ++i) s += (i ? "," : "") + std::to_string(p[i].first) + ":" + p[i].second;
        return s + "}";
      }
      case Node::Seq: {
        std::string s;
        for (size_t i = 0; i < n->items.size(); ++i) s += (i ? " " : "") + Render(n->items[i]);
        return s;
      }
    }
    return {};
  }

 private:
  static const Node* N(HText t) { return reinterpret_cast<const Node*>(t); }
  static HText H(const Node* n) { return reinterpret_cast<HText>(const_cast<Node*>(n)); }
  Node* New(Node::Kind k) {
    nodes_.emplace_back();
    nodes_.back().kind = k;
    return &nodes_.back();
  }
  static Node* MakeId(uint32_t id) {
    Node* n = current_->New(Node::Id);
    n->id = id;
    return n;
  }
  static Node* MakeFormat(uint32_t id, const TextParam* p, uint32_t count) {
    Node* n = current_->New(Node::Format);
    n->id = id;
    for (uint32_t i = 0; i < count; ++i) {
      if (p[i].tag >= 10)
        n->textParams.push_back({p[i].tag, N(p[i].text)});
      else
        n->numParams.push_back({p[i].tag, p[i].number});
    }
    return n;
  }
  static void Flatten(std::vector<const Node*>* out, const Node* n) {
    if (!n) return;
    if (n->kind == Node::Seq)
      out->insert(out->end(), n->items.begin(), n->items.end());
    else
      out->push_back(n);
  }
  static HText Append(HText a, const Node* b) {
    Node* s = current_->New(Node::Seq);
    Flatten(&s->items, N(a));
    Flatten(&s->items, b);
    return H(s);
  }

  static HText FromId(uint32_t id) { return H(MakeId(id)); }
  static HText FormatId(uint32_t id, const TextParam* p, uint32_t n) { return H(MakeFormat(id, p, n)); }
  static HText Concat(HText a, HText b) { return Append(a, N(b)); }
  static void SetId(HText* a, uint32_t id) { *a = Append(nullptr, MakeId(id)); }
  static void SetIdFormat(HText* a, uint32_t id, const TextParam* p, uint32_t n) {
    *a = Append(nullptr, MakeFormat(id, p, n));
  }
  static void AppendId(HText* a, uint32_t id) { *a = Append(*a, MakeId(id)); }
  static void AppendIdFormat(HText* a, uint32_t id, const TextParam* p, uint32_t n) {
    *a = Append(*a, MakeFormat(id, p, n));
  }
  static void AppendText(HText* a, HText t) { *a = Append(*a, N(t)); }

  static constexpr ItemTextProcs kProcs = {FromId,  FormatId,       Concat,   SetId,
                                           SetIdFormat, AppendId, AppendIdFormat, AppendText};
  static inline FakeItemText* current_ = nullptr;
  const ItemTextProcs* previous_;
  std::deque<Node> nodes_;
};

struct FakeItemConsts {
  FakeItemConsts() { previous_ = ItemNameSetConstProcs(&kProcs); }
  ~FakeItemConsts() { ItemNameSetConstProcs(previous_); }

 private:
  // The index rules of the real tables are asserted, so that a composer
  // passing a server's index on unchecked fails here too.
  static constexpr ItemConstProcs kProcs = {
      [](uint32_t a) {
        EDASSERTMSG(a < 51, "attribute index out of range");
        return 30000 + a;
      },
      [](uint32_t k, ItemSkillInfo* out) {
        if (k >= 1000) return false;
        *out = {31000 + k, 32000 + k, k % 3 == 1 ? 0x10000u : k % 3 == 2 ? 0x20000u : 0u, k, k + 100};
        return true;
      },
      [](uint32_t r, uint32_t low, uint32_t) { return low * 1000 + r; },
      [](uint32_t n) {
        EDASSERTMSG(n <= 548, "name part out of range");
        return n ? 40000 + n : TextIdNone;
      },
      [](uint32_t i) {
        EDASSERTMSG(i < 12, "table index out of range");
        return 33000 + i;
      },
      [](uint32_t i) {
        EDASSERTMSG(i < 14, "item text index out of range");
        return 34000 + i;
      },
      [](uint32_t p) {
        EDASSERTMSG(p < 14, "profession out of range");
        return 35000 + p;
      },
      [](uint32_t p) {
        EDASSERTMSG(p < 14, "profession out of range");
        return 36000 + p;
      },
  };
  const ItemConstProcs* previous_;
};
