// The card row's frame: ten labelled cards on an eight-place arc with the
// mouse over the row (springs, arc positions and tangents, card transforms,
// hover pick); against the bare maths of the same frame: the same springs,
// positions and tangents through glm's catmullRom, the same 4 x 4 transforms
// built with glm (the corners and the card) and a ray against each face,
// without frames or control state.
#include "Engine/Frame/FrInternal.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Text/TextApi.h"
#include "Platform/Evt/EvtInputApi.h"
#include "Ui/UiCardSelectApi.h"
#include "support/BenchCompare.h"
#include "support/BenchNullDevice.h"
#include "support/fakes/AllocCounter.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtx/spline.hpp>

#include <cmath>
#include <vector>

namespace {

constexpr uint32_t kUiCardBenchCards = 10;
constexpr float kUiCardBenchDt = 1.0f / 60;
constexpr float kUiCardBenchWidth = 1024, kUiCardBenchHeight = 768;
constexpr UiCardSelectCreate kUiCardBenchCreate = {0.4f, 0.4f, 0, 1.0f, 1.0f, 8};

// The framework on a device that draws nothing, one row of labelled cards
// filling the screen and the mouse resting over it.
struct UiCardBenchScene {
  BenchNullDevice device;
  FrId row = 0;
  UiCardBenchScene() {
    FrRectSetScreenMetrics(kUiCardBenchWidth, kUiCardBenchHeight, 1);
    FrStartup(device.device);
    row = FrCreate(0, FR_STYLE_FILL, 0, UiCardSelectProc, uintptr_t(&kUiCardBenchCreate), nullptr);
    HGrMaterial face = GrBuildSolidMaterialDefault(0xFF808080);
    for (uint32_t i = 0; i < kUiCardBenchCards; ++i) {
      UiCardAddRec rec = {1, face, {0, 0, 1, 1}, {}};
      FrSendMsg(row, UI_CARD_SELECT_MSG_ADD, uintptr_t(&rec), 0);
      UiCardLabelRec label = {i, 0, 0, TextFormatId(TextIdLiteral, 7, u"Card", 0)};
      FrSendMsg(row, UI_CARD_SELECT_MSG_LABEL, uintptr_t(&label), 0);
    }
    HandleClose(face);
    FrLayoutPass();
    EvtMouseData e = {5, 0, 0.5f, 0.5f, 0, 0};
    FrMouseMotion(&e);
    FrSendMsg(row, UI_CARD_SELECT_MSG_SELECT, 3, 0);
  }
  ~UiCardBenchScene() {
    FrDestroy(row);
    FrShutdown();
    FrReleaseIds();
    EvtGrTestRunExitHook();  // the device is attached again by the next start
  }
};

void UiCardBenchOurs(benchmark::State& state) {
  UiCardBenchScene scene;
  UiCardSelect* c = UiCardSelectOf(scene.row);
  if (!c) {
    state.SkipWithError("no card row");
    return;
  }
  for (int i = 0; i < 120; ++i) c->Update(kUiCardBenchDt);
  for (auto _ : state) c->Update(kUiCardBenchDt);
  AllocCounter counter;
  c->Update(kUiCardBenchDt);
  const uint64_t allocs = counter.Stop().allocs;
  state.counters["allocs"] = double(allocs);
  if (allocs) state.SkipWithError("a warm frame allocated");
  state.SetItemsProcessed(int64_t(state.iterations()) * kUiCardBenchCards);
}

// The reference's springs, by the same critically damped step.
struct UiCardBenchSpring {
  float time, value, target, velocity;
  void Step(float dt) {
    const float omega = 2 / time, y = omega * dt;
    const float e = 1 / (1 + y + y * y / 2 + y * y * y / 6);
    const float change = value - target, temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * e;
    value = target + (change + temp) * e;
  }
};

void UiCardBenchRef(benchmark::State& state) {
  const uint32_t slots = kUiCardBenchCreate.slotCount, n = kUiCardBenchCards;
  std::vector<glm::vec3> points;
  const float w = 2, r = (kUiCardBenchCreate.cardWidth + w) / 2;
  for (uint32_t k = 0; k + 1 < slots; ++k) {
    const float theta = float(k) / float(slots - 2) * 3.14159265f;
    points.emplace_back(-r * std::cos(theta), 0, r * std::sin(theta));
  }
  const uint32_t m = uint32_t(points.size());
  std::vector<UiCardBenchSpring> flips(n, {0.2f, 1, 1, 0}), scales(n, {0.1f, 1, 1, 0});
  UiCardBenchSpring scroll = {0.5f, 0, 0, 0};
  // Per card: four corners, the card and its inverse.
  constexpr uint32_t kPerCard = 6;
  std::vector<glm::mat4> out(n * kPerCard);
  const glm::vec3 eye(0, 0, -1.3032253f), ray(0, 0, 1);
  const float half = 0.175f, inset = 0.18036f;
  for (auto _ : state) {
    scroll.Step(kUiCardBenchDt);
    uint32_t hits = 0;
    for (uint32_t i = 0; i < n; ++i) {
      const float t = (0.5f * float(slots - 1) - 0.5f * float(n - 1) + float(i)) / float(slots - 1) + scroll.value;
      if (t < 0 || t > 1) continue;
      flips[i].Step(kUiCardBenchDt);
      scales[i].Step(kUiCardBenchDt);
      const float s = t * float(m - 1);
      const uint32_t a = uint32_t(std::floor(s)), b = uint32_t(std::ceil(s));
      const float f = s - float(a);
      const glm::vec3 p0 = points[a ? a - 1 : 0], p1 = points[a], p2 = points[b], p3 = points[b + 1 < m ? b + 1 : b];
      const glm::vec3 pos = glm::catmullRom(p0, p1, p2, p3, f);
      const glm::vec3 tan =
          glm::normalize(0.5f * ((p2 - p0) + 2 * f * (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) +
                                 3 * f * f * (3.0f * p1 - p0 - 3.0f * p2 + p3)));
      const glm::vec3 second = glm::normalize(glm::vec3(-tan.z, 0, tan.x));
      const glm::vec3 third = glm::cross(second, tan);
      glm::mat4 card(glm::vec4(tan, 0), glm::vec4(third, 0), glm::vec4(second, 0), glm::vec4(pos, 1));
      card = glm::rotate(card, (flips[i].value - 1) * 1.5707964f, glm::vec3(1, 0, 0));
      card = glm::scale(card, glm::vec3(scales[i].value));
      const float cx[4] = {-half + inset, half - inset, -half + inset, half - inset};
      const float cy[4] = {half - inset, half - inset, -half + inset, -half + inset};
      glm::mat4* to = &out[kPerCard * i];
      for (uint32_t k = 0; k < 4; ++k) to[k] = glm::translate(card, glm::vec3(cx[k], cy[k], 0));
      to[4] = card;
      // The hover pick: the ray against the face's plane in card space.
      const glm::mat4 inverse = glm::inverse(card);
      const glm::vec3 o = glm::vec3(inverse * glm::vec4(eye, 1)), d = glm::vec3(inverse * glm::vec4(ray, 0));
      if (d.z != 0) {
        const float k = (-0.005f - o.z) / d.z;
        const glm::vec3 q = o + k * d;
        hits += k > 0 && std::fabs(q.x) <= half && std::fabs(q.y) <= half;
      }
      to[5] = inverse;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

XQ_BENCH_PAIR("ui/cards/update", 0.5, UiCardBenchOurs, UiCardBenchRef, 3);

}  // namespace
