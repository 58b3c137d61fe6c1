// The stand-in path-finding library (see FakePathEngine.h).
#include "support/path/FakePathEngine.h"

#include <cmath>
#include <cstring>
#include <deque>

namespace {

// The engine LoadFake hands out, set by the constructor and cleared by the destructor. Tests
// should keep one engine alive at a time, as a second would take over the slot and clear it when
// it goes.
FakePathEngine* s_installed = nullptr;

PeLibrary* LoadFake(const char* name) {
  return s_installed && std::strcmp(name, "PathEngine.dll") == 0 ? s_installed : nullptr;
}

class Shape final : public PeShape {};

// Made with new for the caller, who frees it through Destroy with a nonzero argument; zero leaves
// it alive.
class Collision final : public PeCollision {
 public:
  explicit Collision(const int32_t e[4]) { std::memcpy(edge_, e, sizeof edge_); }
  void Destroy(int freeSelf) override {
    if (freeSelf) delete this;
  }
  void BlockingEdge(int32_t e[4]) override { std::memcpy(e, edge_, sizeof edge_); }

 private:
  int32_t edge_[4];
};

class Path final : public PePath {
 public:
  explicit Path(std::vector<PeMeshPosition> points) : points_(std::move(points)) {}
  void Destroy(int freeSelf) override {
    if (freeSelf) delete this;
  }
  uint32_t PointCount() override { return uint32_t(points_.size()); }
  const PeMeshPosition* Points() override { return points_.data(); }

 private:
  std::vector<PeMeshPosition> points_;
};

class Mesh final : public PeMesh {
 public:
  Mesh(FakePathEngine* engine, FakePeMesh grid) : engine_(engine), g_(std::move(grid)) {}

  // Floor, not truncation, puts -0.5 in column -1 and so off the grid. The range is checked on the
  // doubles, before they are narrowed. With cell 10 and 4 columns, (25, 13) is column 2, row 1,
  // index 6.
  int32_t CellAt(double x, double y) const {
    const double c = std::floor(x / g_.cell), r = std::floor(y / g_.cell);
    if (c < 0 || r < 0 || c >= g_.columns || r >= g_.rows) return -1;
    const int32_t index = int32_t(r) * g_.columns + int32_t(c);
    return g_.blocked[size_t(index)] ? -1 : index;
  }
  PeMeshPosition PositionFor(const PePoint& p) override { return {p.x, p.y, CellAt(p.x, p.y)}; }
  float HeightAt(const PeMeshPosition& p) override {
    // Index 6 in a grid of 4 columns is column 2, row 1: 100 + 2 + 10 = 112.
    return float(100 + p.cell % g_.columns + 10 * (p.cell / g_.columns));
  }
  void PrepareForShape1(PeShape*, const char* const*) override { engine_->events.push_back("prepare1"); }
  void PrepareForShape2(PeShape*, const char* const*) override { engine_->events.push_back("prepare2"); }
  PeCollision* FirstCollision(PeShape*, const char* const*, const PeMeshPosition& start, int32_t x, int32_t y,
                              int32_t* cell) override {
    const double dx = x - start.x, dy = y - start.y;
    // Samples lie at most a quarter unit apart: a move of (3, 4) has length 5 and takes 21 steps.
    // The added 1 keeps the divisor above zero for a move of no length.
    const int steps = int(std::ceil(std::sqrt(dx * dx + dy * dy) * 4)) + 1;
    double px = start.x, py = start.y;
    for (int i = 1; i <= steps; ++i) {
      const double qx = start.x + dx * i / steps, qy = start.y + dy * i / steps;
      if (CellAt(qx, qy) == -1) {
        // The cell side between the last free sample and this one.
        const double pc = std::floor(px / g_.cell), qc = std::floor(qx / g_.cell);
        const double pr = std::floor(py / g_.cell), qr = std::floor(qy / g_.cell);
        int32_t e[4];
        // The column is tested first, so a step that changes both column and row reports the
        // vertical side. The larger of the two columns gives the shared border in either
        // direction: between columns 1 and 2 with cell 10 it is x = 20.
        if (pc != qc) {
          const int32_t bx = int32_t(std::fmax(pc, qc)) * g_.cell, r0 = int32_t(pr) * g_.cell;
          e[0] = bx, e[1] = r0, e[2] = bx, e[3] = r0 + g_.cell;
        } else {
          const int32_t by = int32_t(std::fmax(pr, qr)) * g_.cell, c0 = int32_t(pc) * g_.cell;
          e[0] = c0, e[1] = by, e[2] = c0 + g_.cell, e[3] = by;
        }
        // The free side negative.
        const int64_t side = (int64_t(start.x) - e[0]) * (e[3] - e[1]) - int64_t(e[2] - e[0]) * (start.y - e[1]);
        // The sign is that of the start point against the edge. For the edge (10, 0) to (10, 10),
        // a start at (5, 5) gives -50 and stays; a start at (15, 5) gives 50, so the ends are
        // swapped.
        if (side > 0) std::swap(e[0], e[2]), std::swap(e[1], e[3]);
        *cell = CellAt(px, py);
        return new Collision(e);
      }
      px = qx, py = qy;
    }
    *cell = CellAt(x, y);
    return nullptr;
  }
  // A breadth-first search over the free cells, so the first time b is reached is by a fewest-cell
  // walk. Both positions must be on the mesh, because their cells index `from` directly.
  PePath* FindPath(PeShape*, const char* const*, const PeMeshPosition& a, const PeMeshPosition& b) override {
    const int32_t n = g_.columns * g_.rows;
    // -2 marks a cell not yet reached and -1 the start; other values are the cell it was reached
    // from.
    std::vector<int32_t> from(size_t(n), -2);
    std::deque<int32_t> queue{a.cell};
    from[size_t(a.cell)] = -1;
    while (!queue.empty() && from[size_t(b.cell)] == -2) {
      const int32_t c = queue.front();
      queue.pop_front();
      const int32_t col = c % g_.columns, row = c / g_.columns;
      const int32_t next[4][2] = {{col + 1, row}, {col - 1, row}, {col, row + 1}, {col, row - 1}};
      for (const auto& q : next) {
        if (q[0] < 0 || q[1] < 0 || q[0] >= g_.columns || q[1] >= g_.rows) continue;
        const int32_t k = q[1] * g_.columns + q[0];
        if (g_.blocked[size_t(k)] || from[size_t(k)] != -2) continue;
        from[size_t(k)] = c;
        queue.push_back(k);
      }
    }
    if (from[size_t(b.cell)] == -2) return nullptr;
    std::vector<PeMeshPosition> cells;
    // Walks back from b's predecessor, inserting at the front to restore the order. The end cells
    // are left out since a and b stand for them: cells 0, 1, 2 in a row with cell 10 give a, (15,
    // 5), b. When a and b share a cell, the loop does not run and the path is just the two points.
    for (int32_t c = from[size_t(b.cell)]; c >= 0 && c != a.cell; c = from[size_t(c)])
      cells.insert(cells.begin(),
                   {(c % g_.columns) * g_.cell + g_.cell / 2, (c / g_.columns) * g_.cell + g_.cell / 2, c});
    std::vector<PeMeshPosition> points{a};
    points.insert(points.end(), cells.begin(), cells.end());
    points.push_back(b);
    return new Path(std::move(points));
  }

 private:
  FakePathEngine* engine_;
  FakePeMesh g_;
};

bool ParseMesh(const uint8_t* p, uint32_t size, FakePeMesh* m) {
  if (size < 12) return false;
  std::memcpy(&m->columns, p, 4);
  std::memcpy(&m->rows, p + 4, 4);
  std::memcpy(&m->cell, p + 8, 4);
  // The limit of 256 also keeps the product in the size check small, at most 65536.
  if (m->columns <= 0 || m->rows <= 0 || m->cell <= 0 || m->columns > 256 || m->rows > 256) return false;
  // One byte per cell must follow the 12-byte header exactly: a 3 x 2 grid takes 18 bytes.
  if (size != 12 + uint32_t(m->columns * m->rows)) return false;
  m->blocked.assign(p + 12, p + size);
  return true;
}

}  // namespace

// Stays outside the unnamed namespace because the header declares it for the engine's root_. It
// owns one shape and one mesh; making another deletes the one before, so older pointers must not
// be used after that.
class FakePeRoot final : public PeRoot {
 public:
  explicit FakePeRoot(FakePathEngine* engine) : engine_(engine) {}
  ~FakePeRoot() {
    delete mesh_;
    delete shape_;
  }
  PeShape* MakeShape(uint32_t count, const int32_t* points) override {
    engine_->events.push_back("shape");
    engine_->shapePoints.assign(points, points + 2 * count);
    delete shape_;
    shape_ = new Shape;
    return shape_;
  }
  PeMesh* LoadMesh(const char* format, const void* data, uint32_t size, const char* const*) override {
    engine_->events.push_back("mesh");
    engine_->meshFormat = format;
    FakePeMesh grid;
    // A refusal comes after the event and format are recorded, and leaves an earlier mesh in
    // place.
    if (engine_->refuseMesh || !ParseMesh(static_cast<const uint8_t*>(data), size, &grid)) return nullptr;
    delete mesh_;
    mesh_ = new Mesh(engine_, std::move(grid));
    return mesh_;
  }
  // Only records the call; the engine deletes the root at its next Entry or at its own end.
  void Release() override { engine_->events.push_back("release"); }

 private:
  FakePathEngine* engine_;
  Shape* shape_ = nullptr;
  Mesh* mesh_ = nullptr;
};

// Writes the layout ParseMesh reads; a `blocked` of the wrong length is written as it is, and
// ParseMesh then rejects it.
std::vector<uint8_t> FakePeMeshBytes(const FakePeMesh& m) {
  std::vector<uint8_t> out(12);
  std::memcpy(out.data(), &m.columns, 4);
  std::memcpy(out.data() + 4, &m.rows, 4);
  std::memcpy(out.data() + 8, &m.cell, 4);
  out.insert(out.end(), m.blocked.begin(), m.blocked.end());
  return out;
}

// Keeps the loader it replaces, so that the destructor can put it back.
FakePathEngine::FakePathEngine(bool hasEntry) : hasEntry_(hasEntry) {
  s_installed = this;
  previous_ = PeTestSetLoader(LoadFake);
}

FakePathEngine::~FakePathEngine() {
  PeTestSetLoader(previous_);
  s_installed = nullptr;
  delete root_;
}

PeRoot* FakePathEngine::Entry(PeErrorHandler* handler) {
  events.push_back("entry");
  handler_ = handler;
  // A new entry frees the earlier root with its shape and mesh, so nothing obtained through that
  // root may be used afterwards.
  delete root_;
  root_ = new FakePeRoot(this);
  return root_;
}

int FakePathEngine::ReportError(const char* kind, const char* description) {
  // -1 means there is no handler to ask: Entry has not been called, or it was given null.
  return handler_ ? handler_->Report(kind, description, nullptr) : -1;
}
