/*
 * Exercises the growable array, the word-based bit array built on the same storage ideas, and the
 * free functions that forward to these and to the intrusive list, hash, priority queue and fifo.
 * Each test builds its containers as locals, so no state passes between tests. Inside a test,
 * though, the steps run on one container and later expectations depend on the earlier calls, so
 * inserting or reordering a step changes the numbers below it. Misuse is expected to end in an
 * assertion, not in an error result.
 */
#include "Base/rtl/ArrayApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Small arrays double, larger ones grow by whole steps, and a request beyond double the old
// capacity is met exactly. With step 64, 33 over 32 gives 64, 65 over 32 gives 65, and 180 over
// 100 gives 192. The step is in-out: 201 over 200 with step 8 gives 216 and raises the step to 16.
// Note that 216 is not a multiple of the new step.
TEST(Array, CalcGrowthVectors) {
  struct Case {
    uint32_t n, c, step, capacity, stepAfter;
  } cases[] = {
      {5, 0, 64, 5, 64},       {65, 32, 64, 65, 64},    {33, 32, 64, 64, 64},
      {2, 1, 64, 2, 64},       {40, 100, 64, 200, 64},  {180, 100, 64, 192, 64},
      {120, 100, 8, 120, 8},   {130, 120, 8, 136, 8},   {201, 200, 8, 216, 16},
      {1025, 1024, 64, 1152, 128},
  };
  for (const Case& c : cases) {
    // The function writes through the pointer, so each case passes a copy and keeps c.step intact
    // for the failure message.
    uint32_t step = c.step;
    EXPECT_EQ(ArrayCalcGrowth(c.n, c.c, &step), c.capacity) << c.n << " " << c.c << " " << c.step;
    EXPECT_EQ(step, c.stepAfter) << c.n << " " << c.c << " " << c.step;
  }
}

TEST(Array, GrowsGeometricallyThenByStep) {
  Array<uint32_t> a(64);
  std::vector<uint32_t> capacities;
  for (uint32_t i = 0; i < 1200; ++i) {
    uint32_t before = a.Capacity();
    // Add returns the count after the insertion, hence i + 1 and not the index.
    EXPECT_EQ(a.Add(i), i + 1);
    if (a.Capacity() != before) capacities.push_back(a.Capacity());
  }
  std::vector<uint32_t> expected = {1, 2, 4, 8, 16, 32, 64};
  // Doubling ends with 64 to 128. From there each growth adds 64 until 1024, where the step itself
  // doubles and the last two growths add 128. 1280 holds the 1200 items, so no further entry
  // follows.
  for (uint32_t c = 128; c <= 1024; c += 64) expected.push_back(c);
  expected.push_back(1152);
  expected.push_back(1280);
  EXPECT_EQ(capacities, expected);
  EXPECT_EQ(a.Step(), 128u);
  for (uint32_t i = 0; i < 1200; ++i) ASSERT_EQ(a[i], i);
}

TEST(Array, EditingOperations) {
  Array<int> a(4);
  for (int v : {0, 1, 2, 3, 4, 5}) a.Add(v);
  a.DeleteAt(1);  // 0 2 3 4 5
  // The last element fills the hole, which saves shifting the tail but gives up the order.
  a.DeleteAtUnordered(0);  // 5 2 3 4
  a.Insert(2, 9);  // 5 2 9 3 4
  // Index 5 equals the count here, so inserting at the end is allowed and acts as an append.
  a.Insert(5, 7);  // 5 2 9 3 4 7
  // Arguments are destination, source and length. The ranges overlap, and the count stays at 6
  // because elements are overwritten, not removed.
  a.MoveRange(0, 1, 3);  // 2 9 3 3 4 7
  a.ZeroRange(4, 2);     // 2 9 3 3 0 0
  EXPECT_EQ(std::vector<int>(a.begin(), a.end()), (std::vector<int>{2, 9, 3, 3, 0, 0}));
  EXPECT_EQ(a.Pop(), 0);
  EXPECT_EQ(a.Last(), 0);
  a.SetCount(2);
  EXPECT_EQ(a.Count(), 2u);

  // Adding an element of the array itself while it grows.
  Array<int> b(1);
  b.Add(42);
  // b[0] lives in the block that growth replaces, so a value read after the old block is gone
  // could differ from 42.
  for (int i = 0; i < 10; ++i) b.Add(b[0]);
  for (int v : b) EXPECT_EQ(v, 42);

  // Exact capacity, keeping the first elements.
  b.SetCapacity(3, 3);
  EXPECT_EQ(b.Capacity(), 3u);
  EXPECT_EQ(b[2], 42);
  b.SetCapacity(0, 0);
  EXPECT_EQ(b.Data(), nullptr);

  // Zero-filled growth where the owner asks for it.
  Array<uint8_t> z(64, ARRAY_FLAG_ZERO_FILL);
  z.Add(7);
  // The count goes from 1 to 100 without writing the new elements, so indices 1 to 99 show what
  // the flag promises while z[0] must survive the move.
  z.GrowToCount(100);
  EXPECT_EQ(z[0], 7);
  for (uint32_t i = 1; i < 100; ++i) ASSERT_EQ(z[i], 0);

  // Attach takes a heap block with its usable size as capacity.
  auto* block = static_cast<int*>(MEMALLOC(10 * sizeof(int), 0));
  block[0] = 5;
  Array<int> c;
  c.Attach(block, 1);
  // The heap may round the request up, so the capacity can be more than the 10 ints asked for.
  EXPECT_GE(c.Capacity(), 10u);
  EXPECT_EQ(c[0], 5);
}

TEST(Array, CopiesAndNestedArrays) {
  Array<uint16_t> a(10);
  for (uint16_t i = 0; i < 5; ++i) a.Add(i);
  Array<uint16_t> copy(a);
  // A copy allocates for the 5 elements in use, not for the spare room of the source, but it
  // inherits the step. Assignment likewise replaces the target's own step, 64 becoming 10.
  EXPECT_EQ(copy.Capacity(), 5u);
  EXPECT_EQ(copy.Step(), 10u);
  EXPECT_EQ(copy[4], 4);
  Array<uint16_t> assigned(64);
  assigned = a;
  EXPECT_EQ(assigned.Step(), 10u);
  EXPECT_EQ(assigned.Count(), 5u);

  // Arrays of arrays relocate by byte copies and copy deeply.
  Array<Array<std::string*>> outer(1);
  std::string s = "x";
  for (int i = 0; i < 20; ++i) outer.AddNew()->Add(&s);
  Array<Array<std::string*>> deep(outer);
  deep[3][0] = nullptr;
  EXPECT_EQ(outer[3][0], &s);
  outer.SetCount(1);
  // The slots given up by SetCount must come back as newly built empty arrays, not with the
  // pointer that outer[3] held before.
  outer.GrowToCount(4);
  EXPECT_EQ(outer[3].Count(), 0u);
}

TEST(Array, ChecksAreFatal) {
  Array<int> a;
  EXPECT_XQ_ASSERT(a.Pop(), "raw_.count");
  a.Add(1);
  EXPECT_XQ_ASSERT(a[1], "i < raw_.count");
  // SetCount can shrink or keep the count but not raise it; growing goes through calls such as
  // GrowToCount.
  EXPECT_XQ_ASSERT(a.SetCount(2), "n <= raw_.count");
  EXPECT_XQ_ASSERT(a.DeleteAt(1), "i < raw_.count");
  EXPECT_XQ_ASSERT(a.MoveRange(0, 1, 1), "n <= a->count - src");
  int buf[4] = {};
  EXPECT_XQ_ASSERT(ArrayCopy(buf + 1, buf, 2), "overlapping");
  ArrayCopy(buf + 2, buf, 2);  // touching, not overlapping
}

TEST(BitArray, SetRangeAcrossWordsAndTrim) {
  BitArray bits;
  // Arguments are first bit, width and value. The low four bits land in bits 28 to 31 of word 0
  // and the high four in bits 0 to 3 of word 1.
  BitArraySetRange(&bits, 28, 8, 0xFF);
  ASSERT_EQ(bits.Count(), 2u);
  EXPECT_EQ(bits[0], 0xF0000000u);
  EXPECT_EQ(bits[1], 0x0000000Fu);
  BitArraySetRange(&bits, 28, 8, 0);
  EXPECT_EQ(bits.Count(), 0u);

  BitArraySetRange(&bits, 3, 1, 1);
  BitArraySetRange(&bits, 64, 32, 0xFFFFFFFF);
  EXPECT_EQ(bits.Count(), 3u);
  BitArraySetRange(&bits, 64, 32, 0);
  EXPECT_EQ(bits.Count(), 1u);  // the zero word between goes too
  // 16 needs five bits, so it does not fit a width of 4.
  EXPECT_XQ_ASSERT(BitArraySetRange(&bits, 0, 4, 16), "value >> width");
}

TEST(BitArray, AssignOrAndFind) {
  BitArray bits;
  EXPECT_EQ(BitArrayFindSet(bits, 0, 0xFFFFFFFF), BIT_ARRAY_NONE);
  const uint8_t bytes[] = {0x01, 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0};
  BitArrayAssign(&bits, bytes, sizeof bytes);
  EXPECT_EQ(bits.Count(), 2u);  // the trailing zero words are dropped
  EXPECT_EQ(BitArrayFindSet(bits, 0, 0xFFFFFFFF), 0u);
  // The second argument is a word index and the mask picks bits in that word. Masking out bit 0
  // leaves the 0x80 of byte 5, which is bit 5 * 8 + 7 = 47.
  EXPECT_EQ(BitArrayFindSet(bits, 0, 0xFFFFFFFE), 47u);
  EXPECT_EQ(BitArrayFindSet(bits, 2, 0xFFFFFFFF), BIT_ARRAY_NONE);
  EXPECT_EQ(BitArrayFindClear(bits, 0, 0xFFFFFFFF), 1u);

  BitArray other;
  BitArraySetRange(&other, 96, 4, 0xA);
  BitArrayOr(&bits, other);
  EXPECT_EQ(bits.Count(), 4u);
  // 0xA at bit 96 sets bits 97 and 99, and the search starts at word 2, past bit 47.
  EXPECT_EQ(BitArrayFindSet(bits, 2, 0xFFFFFFFF), 97u);

  // Bits past the stored words are clear.
  BitArray full;
  BitArraySetRange(&full, 0, 32, 0xFFFFFFFF);
  EXPECT_EQ(BitArrayFindClear(full, 0, 0xFFFFFFFF), 32u);
  EXPECT_EQ(BitArrayFindClear(BitArray(), 0, 0xFFFFFFFF), 0u);
  // Word 3 starts at bit 96 and the mask skips its low 8 bits, giving 104.
  EXPECT_EQ(BitArrayFindClear(BitArray(), 3, 0xFFFFFF00), 104u);
}

#include "Base/rtl/ContainerAliasApi.h"

TEST(ContainerAlias, SizeAndSearchHelpers) {
  Array<uint16_t> a(10);
  ArrayGrowSize(&a, 15u, 3u);  // capacity by the growth rule, count 3
  EXPECT_EQ(a.Capacity(), 15u);
  EXPECT_EQ(a.Count(), 3u);
  ArrayGrowSize(&a, 4u, 1u);  // never shrinks the capacity
  EXPECT_EQ(a.Capacity(), 15u);
  EXPECT_EQ(a.Count(), 1u);

  int cells[5];
  Array<int*> sorted;
  for (int& c : cells) sorted.Add(&c);
  uint32_t pos = 99;
  EXPECT_EQ(ArrayLowerBoundByAddress(&sorted, &cells[3], &pos), &cells[3]);
  EXPECT_EQ(pos, 3u);
  // An address one byte into cells[1] matches no entry: the result is null and pos is where it
  // would be inserted, before cells[2]. The array has to be in ascending address order, which
  // pushing the cells in turn ensures.
  EXPECT_EQ(ArrayLowerBoundByAddress(&sorted, reinterpret_cast<char*>(&cells[1]) + 1, &pos), nullptr);
  EXPECT_EQ(pos, 2u);
  EXPECT_EQ(ArrayLowerBoundByAddress(&sorted, &cells[4] + 1, &pos), nullptr);
  EXPECT_EQ(pos, 5u);
}

namespace {
// The links are embedded in the node, so one node can sit in a list, a hash table and a queue at
// once; each container is told the offset of its link.
struct AliasNode {
  uint32_t key = 0;
  ListLink link;
  HashLink hash;
  PriQLink queue;
};
bool AliasBefore(const AliasNode& a, const AliasNode& b) { return a.key < b.key; }
}  // namespace

TEST(ContainerAlias, ForwardToTheTemplates) {
  Array<int> a;
  ArrayInit(&a, 16);
  EXPECT_EQ(a.Step(), 16u);
  ArrayAdd(&a, 1);
  ArrayAppend(&a, 2);
  ArrayPush(&a, 3);
  *ArrayPushNew(&a) = 4;
  const int more[] = {5, 6};
  ArrayAppendBlock(&a, more, 2);
  ArrayInsert(&a, 0, 0);
  EXPECT_EQ(ArrayRemoveAt(&a, 6), 6u);
  // The array is 0 1 2 3 4 5 before this and 1 2 2 3 4 5 after it.
  ArrayMoveRange(&a, 0, 1, 2);
  EXPECT_EQ(*ArrayLast(&a), 5);
  EXPECT_EQ(*ArrayAt(&a, 0), 1);
  EXPECT_EQ(*ArrayAtConst(&a, 2), 2);
  Array<int> b, c;
  ArrayCopyConstruct(&b, a);
  ArrayAssign(&c, a);
  EXPECT_EQ(b.Count(), 6u);
  EXPECT_EQ(c.Count(), 6u);
  ArraySetCapacity(&b, 8, 2);
  ArraySetSize(&c, 8, 8);
  ArrayReserve(&c, 9, 1);
  ArrayGrowSize(&c, 20);
  EXPECT_EQ(c.Count(), 20u);
  ArrayFreeStorage(&a);
  ArrayReset(&b);
  ArrayDestroy(&c);
  EXPECT_EQ(a.Data(), nullptr);

  // Declared before the containers that link to them, so the nodes outlive those containers when
  // the locals are destroyed in reverse order.
  AliasNode n[3];
  for (uint32_t i = 0; i < 3; ++i) n[i].key = 3 - i;
  List<AliasNode> list;
  ListInitHead(&list, LIST_LINK_OFFSET(AliasNode, link));
  ListAddTail(&list, &n[1]);
  ListAddHead(&list, &n[0]);
  ListInsert(&list, &n[2], LIST_INSERT_AFTER, &n[1]);
  EXPECT_EQ(ListNext(&list, &n[0]), &n[1]);
  EXPECT_EQ(ListPrev(&list, &n[2]), &n[1]);
  ListNodeUnlink(&list, &n[1]);
  ListDestroy(&list);
  List<AliasNode> other;
  ListSetOffset(&other, LIST_LINK_OFFSET(AliasNode, link));
  LinkInit(&n[0].link);

  Hash<AliasNode> h(HASH_LINK_OFFSET(AliasNode, hash));
  HashTableSetBuckets(&h, 32);
  HashTableInsert(&h, &n[0], 7);
  // Resizing after the insertion checks that the node is still found under hash 7 in the larger
  // table.
  HashTableResize(&h, 64);
  EXPECT_EQ(HashFind(&h, 7, [](const AliasNode& x) { return x.key == 3; }), &n[0]);
  HashTableRemove(&h, &n[0]);

  PriQ<AliasNode, AliasBefore> q(PRIQ_LINK_OFFSET(AliasNode, queue));
  q.Add(&n[0]);
  q.Add(&n[2]);
  // The keys are 3 and 1, and AliasBefore puts the lower one at the front.
  EXPECT_EQ(PriQItemAt(&q, 0), &n[2]);

  Fifo<int> f;
  for (int i = 0; i < 5; ++i) f.Push(i);
  // Shrinking to three items drops the oldest, 0 and 1, so 2 is next out.
  FifoResize(&f, 3, 3);
  EXPECT_EQ(f.Pop(), 2);
}
