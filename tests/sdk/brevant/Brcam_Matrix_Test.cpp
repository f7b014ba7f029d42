// The double-precision matrices of the colour maths: shapes and storage, products,
// determinants, cofactor inverses, rotations and scalings.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sdk/brevant/pipeline/Brcam_Matrix.h"

namespace {

// The tests build small matrices from literal arrays, apply one operation and compare the elements
// with values worked out by hand. values_of flattens a matrix row by row, so a single comparison
// covers the element count and the values but not the shape: a 3 x 4 and a 4 x 3 can give the same
// vector, and Rows and Cols are checked where that matters. stores_inside compares addresses, to
// show that the fixed 3 x 3 type keeps its elements in the object whatever is assigned to it.
// Comparisons are exact except for the 4 x 4 inverse and the inverse of a tiny matrix.
std::vector<double> values_of(const BrcamMatrix& m) {
  std::vector<double> v(size_t(m.Rows()) * size_t(m.Cols()));
  m.CopyOut(v.size(), v.data());
  return v;
}

// The storage of a fixed 3 x 3 lies inside the object.
bool stores_inside(const BrcamMatrix3& m) {
  // Char pointers make the distances count bytes: the nine doubles must both start and end within
  // the object's own sizeof.
  const auto* begin = reinterpret_cast<const char*>(&m);
  const auto* data = reinterpret_cast<const char*>(m.Data());
  return data >= begin && data + 9 * sizeof(double) <= begin + sizeof m;
}

TEST(Brevant_Matrix, ShapesStorageAndEquality) {
  const BrcamMatrix empty;
  EXPECT_FALSE(empty.IsValid());
  EXPECT_EQ(empty.Data(), nullptr);
  // An empty matrix has nothing to copy, so a null destination is accepted even with a count of 4.
  EXPECT_EQ(empty.CopyOut(4, nullptr), 0u);
  EXPECT_EQ(BrcamMatrix(0, 3, nullptr).Rows(), 0);

  const double twelve[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  BrcamMatrix m(3, 4, twelve);
  ASSERT_TRUE(m.IsValid());
  // Storage is row by row: row 2, column 1 of four columns is element 2 * 4 + 1 = 9, which holds
  // 10.
  EXPECT_EQ(m.Row(2)[1], 10);
  double first[5];
  EXPECT_EQ(m.CopyOut(5, first), 5u);
  EXPECT_EQ(first[4], 5);
  // The same number of elements keeps the storage block.
  const double* storage = m.Data();
  m.Assign(4, 3, twelve);
  EXPECT_EQ(m.Data(), storage);
  EXPECT_EQ(m.Rows(), 4);
  EXPECT_EQ(m.Cols(), 3);
  // With three columns row 1 starts at element 3, value 4; under the old shape it started at
  // element 4, value 5.
  EXPECT_EQ(m.Row(1)[0], 4);
  // Same values in storage order, different shapes: not equal.
  EXPECT_FALSE(m == BrcamMatrix(3, 4, twelve));
  EXPECT_TRUE(m == BrcamMatrix(4, 3, twelve));
  BrcamMatrix with_nan(4, 3, twelve);
  with_nan.Row(0)[0] = NAN;
  // NaN differs from itself, so equality has to compare values; a shortcut for the same object or
  // a byte comparison would return true here.
  EXPECT_FALSE(with_nan == with_nan);

  // Larger shapes take storage of their own, and copies are independent.
  std::vector<double> many(30);
  for (size_t i = 0; i < many.size(); ++i) many[i] = double(i);
  BrcamMatrix big(5, 6, many.data());
  BrcamMatrix copy(big);
  copy.Row(0)[0] = -1;
  EXPECT_EQ(big.Row(0)[0], 0);
  EXPECT_NE(copy.Data(), big.Data());
  // Assignment between different sizes, 30 elements down to 12, takes over the shape as well as
  // the values.
  big = m;
  EXPECT_TRUE(big == m);
  big = BrcamMatrix();
  EXPECT_FALSE(big.IsValid());

  m.Release();
  EXPECT_FALSE(m.IsValid());
  EXPECT_EQ(m.Row(0), nullptr);

  BrcamMatrix identity;
  identity.Resize(3, 4);
  identity.SetIdentity();
  EXPECT_EQ(values_of(identity), (std::vector<double>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}));
}

TEST(Brevant_Matrix, ProductsAreDefinedOnlyForMatchingShapes) {
  const double a9[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const double b12[12] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1};
  const BrcamMatrix a(3, a9), b(3, 4, b12);
  BrcamMatrix product;
  a.MultiplyInto(b, product);
  ASSERT_EQ(product.Rows(), 3);
  ASSERT_EQ(product.Cols(), 4);
  // The first three columns of b are the identity and reproduce a; the fourth is all ones and
  // gives the row sums 6, 15 and 24.
  EXPECT_EQ(values_of(product), (std::vector<double>{1, 2, 3, 6, 4, 5, 6, 15, 7, 8, 9, 24}));
  EXPECT_TRUE(BrcamMatrix(a, b) == product);

  // 3 x 4 times 3 x 3 is not defined: the destination stays as it was.
  BrcamMatrix untouched(2, 2, a9);
  b.MultiplyInto(a, untouched);
  EXPECT_EQ(values_of(untouched), (std::vector<double>{1, 2, 3, 4}));
  b.MultiplyInto(BrcamMatrix(), untouched);
  EXPECT_EQ(untouched.Rows(), 2);
  // A constructor has no earlier value to keep, so an undefined product gives an invalid matrix,
  // where MultiplyInto leaves its destination alone.
  EXPECT_FALSE(BrcamMatrix(b, a).IsValid());
  BrcamMatrix target(3, 4, b12);
  target *= a;  // the empty product is assigned
  EXPECT_FALSE(target.IsValid());
  BrcamMatrix square(3, a9);
  square *= BrcamMatrix(3, a9);
  // 1 * 1 + 2 * 4 + 3 * 7 = 30, and below 7 * 3 + 8 * 6 + 9 * 9 = 150.
  EXPECT_EQ(square.Row(0)[0], 30);
  EXPECT_EQ(square.Row(2)[2], 150);

  // Every product is rounded before it is added: (1 + 2^-30)(1 - 2^-30) rounds to 1, so
  // -1 + that product is exactly 0, where a fused multiply-add would leave -2^-60.
  const double e = std::ldexp(1.0, -30);
  const double row[2] = {-1, 1 + e}, column[2] = {1, 1 - e};
  const BrcamMatrix sum(BrcamMatrix(1, 2, row), BrcamMatrix(2, 1, column));
  EXPECT_EQ(sum.Row(0)[0], 0.0);
}

TEST(Brevant_Matrix, DeterminantsAndCofactorInverses) {
  const double diagonal[9] = {2, 0, 0, 0, 3, 0, 0, 0, 4};
  const BrcamMatrix d(3, diagonal);
  EXPECT_EQ(d.Determinant(), 24);
  BrcamMatrix inverse;
  ASSERT_TRUE(d.Inverse(inverse));
  EXPECT_EQ(values_of(inverse), (std::vector<double>{0.5, 0, 0, 0, 1.0 / 3, 0, 0, 0, 0.25}));
  EXPECT_TRUE(BrcamMatrix(BrcamMatrix::inverse_of, d) == inverse);

  // A repeated row: singular, the result all zeros.
  const double repeated[9] = {1, 2, 3, 4, 5, 6, 1, 2, 3};
  // The destination starts as a filled 2 x 2, so nine zeros afterwards show that a failed inverse
  // still reshapes and clears it.
  BrcamMatrix none(2, 2, diagonal);
  EXPECT_FALSE(BrcamMatrix(3, repeated).Inverse(none));
  EXPECT_EQ(values_of(none), std::vector<double>(9, 0.0));

  const double two[4] = {3, 8, 4, 6};
  EXPECT_EQ(BrcamMatrix(2, two).Determinant(), -14);
  const double one[1] = {-2.5};
  EXPECT_EQ(BrcamMatrix(1, one).Determinant(), -2.5);
  const double m3[9] = {2, -3, 1, 2, 0, -1, 1, 4, 5};
  const BrcamMatrix m(3, m3);
  // Expanded along row 0: 2 * (0 + 4) + 3 * (10 + 1) + 1 * (8 - 0) = 49.
  EXPECT_EQ(m.Determinant(), 49);
  // Without row 0 and column 1, 2 * 5 - (-1) * 1 = 11 remains; the cofactor negates it because 0 +
  // 1 is odd.
  EXPECT_EQ(m.Minor(0, 1), 11);
  EXPECT_EQ(m.Cofactor(0, 1), -11);
  EXPECT_EQ(m.Cofactor(1, 1), 9);

  // Four by four by the same expansion; the inverse times the matrix is the identity.
  const double m4[16] = {4, 3, 2, 1, 0, 1, -1, 2, 1, 0, 3, -2, 2, 1, 0, 1};
  const BrcamMatrix four(4, m4);
  const double det = four.Determinant();
  EXPECT_NE(det, 0);
  BrcamMatrix inverse4;
  ASSERT_TRUE(four.Inverse(inverse4));
  const BrcamMatrix unit(four, inverse4);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(unit.Row(i)[j], i == j ? 1 : 0, 1e-12) << i << j;
  // A tiny determinant that is not exactly zero is divided by.
  const double tiny[4] = {1e-160, 0, 0, 1e-160};
  BrcamMatrix huge;
  EXPECT_TRUE(BrcamMatrix(2, tiny).Inverse(huge));
  EXPECT_GT(huge.Row(0)[0], 1e159);
}

TEST(Brevant_Matrix, FixedThreeByThreeNeverAllocates) {
  BrcamMatrix3 zero;
  EXPECT_TRUE(stores_inside(zero));
  EXPECT_EQ(values_of(zero), std::vector<double>(9, 0.0));
  const double v[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  BrcamMatrix3 m(v);
  // Released, it keeps its shape and values.
  m.Release();
  EXPECT_EQ(m.Rows(), 3);
  EXPECT_EQ(m.Row(1)[1], 5);
  EXPECT_TRUE(stores_inside(m));

  const double b12[12] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1};
  // Only the top-left 3 x 3 of the wider source is taken; its fourth column is dropped.
  const BrcamMatrix3 block(BrcamMatrix(3, 4, b12));
  EXPECT_EQ(values_of(block), (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
  const BrcamMatrix3 product(m, block);
  EXPECT_TRUE(stores_inside(product));
  EXPECT_EQ(product.Row(2)[0], 7);
  BrcamMatrix3 copy(m);
  EXPECT_TRUE(stores_inside(copy));
  copy = product;
  EXPECT_TRUE(stores_inside(copy));
  // The source is a temporary with storage of its own; its values must be copied in, not its block
  // adopted.
  copy = BrcamMatrix(3, v);
  EXPECT_TRUE(stores_inside(copy));
  BrcamMatrix3 inverse;
  const double diagonal[9] = {2, 0, 0, 0, 4, 0, 0, 0, 8};
  ASSERT_TRUE(BrcamMatrix3(diagonal).Inverse(inverse));
  EXPECT_TRUE(stores_inside(inverse));
  EXPECT_EQ(inverse.Row(2)[2], 0.125);
  // The same object is now a destination for a product, a rotation and a scaling, none of which
  // may replace its inner storage.
  m.MultiplyInto(block, inverse);
  EXPECT_TRUE(stores_inside(inverse));
  inverse.SetRotationZ(1);
  inverse.SetDiagonal(1, 2, 3);
  EXPECT_TRUE(stores_inside(inverse));
}

TEST(Brevant_Matrix, RotationsAndScalings) {
  BrcamMatrix3 r;
  r.SetRotationX(0);
  BrcamMatrix identity;
  identity.Resize(3, 3);
  identity.SetIdentity();
  // The element -sin(0) is -0.0, which compares equal to 0.0.
  EXPECT_TRUE(r == identity);
  const double axis0[3] = {1, 0, 0};
  for (double angle : {0.3, 1.0, -2.5, 3.1415926535}) {
    r.SetRotationX(angle);
    const BrcamMatrix turned(r, BrcamMatrix(3, 1, axis0));
    EXPECT_EQ(values_of(turned), (std::vector<double>{1, 0, 0})) << angle;
  }
  const double a = 0.7, c = std::cos(a), s = std::sin(a);
  r.SetRotationX(a);
  // Matrices act on column vectors from the left, and a positive angle about x turns y towards z.
  EXPECT_EQ(values_of(r), (std::vector<double>{1, 0, 0, 0, c, -s, 0, s, c}));
  r.SetRotationY(a);
  EXPECT_EQ(values_of(r), (std::vector<double>{c, 0, s, 0, 1, 0, -s, 0, c}));
  r.SetRotationZ(a);
  EXPECT_EQ(values_of(r), (std::vector<double>{c, -s, 0, s, c, 0, 0, 0, 1}));
  r.SetScaleY(3);
  // Setting a scale overwrites the whole matrix: nothing of the z rotation is left.
  EXPECT_EQ(values_of(r), (std::vector<double>{1, 0, 0, 0, 3, 0, 0, 0, 1}));
  r.SetScaleX(2);
  EXPECT_EQ(r.Row(0)[0], 2);
  r.SetScaleZ(4);
  EXPECT_EQ(r.Row(2)[2], 4);

  // In place on a 3 x 4 target: the factor times its top-left block, which ends up 3 x 3.
  const double b12[12] = {1, 2, 3, 99, 4, 5, 6, 99, 7, 8, 9, 99};
  BrcamMatrix target(3, 4, b12);
  target.ScaleRows(1, 10, 100);
  EXPECT_EQ(target.Cols(), 3);
  EXPECT_EQ(values_of(target), (std::vector<double>{1, 2, 3, 40, 50, 60, 700, 800, 900}));
  // In-place calls accumulate: row 1 began with 40 and is halved to 20.
  target.ScaleY(0.5);
  EXPECT_EQ(target.Row(1)[0], 20);
  target.ScaleX(2);
  target.ScaleZ(0.01);
  EXPECT_EQ(target.Row(0)[0], 2);
  EXPECT_EQ(target.Row(2)[2], 9);
  BrcamMatrix turned = target;
  turned.RotateZ(a);
  BrcamMatrix3 rz;
  rz.SetRotationZ(a);
  // The rotation is the left factor, so it mixes the rows of the target; the reverse order would
  // mix its columns.
  EXPECT_TRUE(turned == BrcamMatrix(rz, target));
  turned = target;
  turned.RotateX(a);
  BrcamMatrix3 rx;
  rx.SetRotationX(a);
  EXPECT_TRUE(turned == BrcamMatrix(rx, target));
  turned = target;
  turned.RotateY(a);
  BrcamMatrix3 ry;
  ry.SetRotationY(a);
  EXPECT_TRUE(turned == BrcamMatrix(ry, target));
}

}  // namespace
