// Dense matrix arithmetic in double precision, in the exact order of operations the colour
// tables are defined by.

#include "sdk/brevant/pipeline/Brcam_Matrix.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Implements the storage, products, cofactor inverses and 3 x 3 rotations and scalings of the
// matrix classes. Assign and MultiplyInto settle the storage: both go through Release and allocate
// when the old block cannot be reused, and an empty matrix is how a failed allocation shows.
// Inverse and Determinant recurse through Cofactor and Minor down to closed forms for one and two
// rows. The flag owns_data_ separates storage that Release may drop from the built-in cells of a
// BrcamMatrix3. A shape with a zero or negative dimension counts as no elements.
size_t element_count(int32_t rows, int32_t cols) {
  if (rows <= 0 || cols <= 0) return 0;
  return size_t(rows) * size_t(cols);
}

}  // namespace

BrcamMatrix::BrcamMatrix(int32_t rows, int32_t cols, const double* values) {
  Assign(rows, cols, values);
}

BrcamMatrix::BrcamMatrix(int32_t n, const double* values) { Assign(n, n, values); }

// Copies the values into this object's own storage; copying the pointer instead would leave data_
// aimed at the other object's cells_.
BrcamMatrix::BrcamMatrix(const BrcamMatrix& other) {
  if (other.data_) Assign(other.rows_, other.cols_, other.data_);
}

BrcamMatrix::BrcamMatrix(const BrcamMatrix& a, const BrcamMatrix& b) { a.MultiplyInto(b, *this); }

BrcamMatrix::BrcamMatrix(Inverse_Of, const BrcamMatrix& a) { a.Inverse(*this); }

BrcamMatrix& BrcamMatrix::operator=(const BrcamMatrix& other) {
  if (this == &other) return *this;
  // An empty source empties the target too, but a BrcamMatrix3 still on its built-in cells keeps
  // its shape and values, because Release does nothing there.
  if (!other.data_ || element_count(other.rows_, other.cols_) == 0) {
    Release();
    return *this;
  }
  Assign(other.rows_, other.cols_, other.data_);
  return *this;
}

void BrcamMatrix::Release() {
  if (!owns_data_) return;
  heap_.reset();
  data_ = nullptr;
  capacity_ = 0;
  owns_data_ = false;
  rows_ = cols_ = 0;
}

// Callers release owned storage first. On failure data_, capacity_ and the shape stay untouched,
// so the caller has to clear them.
bool BrcamMatrix::allocate(size_t n) {
  if (n <= inline_capacity) {
    data_ = cells_;
    capacity_ = inline_capacity;
  } else {
    try {
      heap_ = std::make_unique<double[]>(n);
    } catch (const std::bad_alloc&) {
      return false;
    }
    data_ = heap_.get();
    capacity_ = n;
  }
  owns_data_ = true;
  return true;
}

void BrcamMatrix::Assign(int32_t rows, int32_t cols, const double* values) {
  const size_t n = element_count(rows, cols);
  // Compares counts, not shapes: going from 2 x 6 to 3 x 4 keeps the storage, as both have 12
  // elements.
  if (n != element_count(rows_, cols_)) Release();
  if (n == 0) {
    Release();
    return;
  }
  // Storage that is kept must hold the new shape; a fixed 3 x 3 given more elements than its
  // cells hold moves to storage of its own.
  if (!data_ || capacity_ < n) {
    Release();
    if (!allocate(n)) {
      // Release leaves unowned cells attached, so the fields are cleared here as well; otherwise
      // the old shape would still look valid.
      data_ = nullptr;
      capacity_ = 0;
      rows_ = cols_ = 0;
      return;
    }
  }
  rows_ = rows;
  cols_ = cols;
  if (values) {
    std::copy(values, values + n, data_);
  } else {
    std::fill(data_, data_ + n, 0.0);
  }
}

size_t BrcamMatrix::CopyOut(size_t n, double* destination) const {
  if (!data_) return 0;
  const size_t count = std::min(n, element_count(rows_, cols_));
  std::copy(data_, data_ + count, destination);
  return count;
}

bool BrcamMatrix::operator==(const BrcamMatrix& other) const {
  if (rows_ != other.rows_ || cols_ != other.cols_) return false;
  const size_t n = element_count(rows_, cols_);
  if (n == 0) return true;
  if (!data_ || !other.data_) return data_ == other.data_;
  for (size_t i = 0; i < n; ++i)
    if (!(data_[i] == other.data_[i])) return false;
  return true;
}

void BrcamMatrix::MultiplyInto(const BrcamMatrix& other, BrcamMatrix& result) const {
  if (!IsValid() || !other.IsValid() || cols_ != other.rows_) return;
  if (&result == this || &result == &other) {
    // The sums read both operands to the end: compute apart, then take the result over.
    BrcamMatrix product;
    MultiplyInto(other, product);
    result = product;
    return;
  }
  // A result that already has the product's shape is reused as it is, since the loops below
  // overwrite each element.
  if (result.rows_ != rows_ || result.cols_ != other.cols_ || !result.data_) {
    result.Release();
    const size_t n = element_count(rows_, other.cols_);
    // After Release an owning result has no storage, while a BrcamMatrix3 on its cells still has
    // room for 12 elements and takes the new shape without allocating.
    if (!result.data_ || result.capacity_ < n) {
      if (!result.allocate(n)) {
        result.data_ = nullptr;
        result.capacity_ = 0;
        result.rows_ = result.cols_ = 0;
        return;
      }
    }
    result.rows_ = rows_;
    result.cols_ = other.cols_;
  }
  for (int32_t i = 0; i < rows_; ++i)
    for (int32_t j = 0; j < other.cols_; ++j) {
      double s = 0.0;
      for (int32_t k = 0; k < cols_; ++k) s = s + Row(i)[k] * other.Row(k)[j];
      result.Row(i)[j] = s;
    }
}

// An undefined product leaves the temporary empty, and assigning it then empties this matrix
// unless its storage is unowned.
BrcamMatrix& BrcamMatrix::operator*=(const BrcamMatrix& other) {
  BrcamMatrix product;
  MultiplyInto(other, product);
  *this = product;
  return *this;
}

void BrcamMatrix::SetIdentity() {
  if (!IsValid()) return;
  std::fill(data_, data_ + element_count(rows_, cols_), 0.0);
  for (int32_t i = 0; i < std::min(rows_, cols_); ++i) Row(i)[i] = 1.0;
}

double BrcamMatrix::Determinant() const {
  if (!IsValid() || rows_ != cols_) return 0.0;
  const int32_t n = rows_;
  if (n == 1) return data_[0];
  if (n == 2) return Row(1)[1] * Row(0)[0] - Row(1)[0] * Row(0)[1];
  double s = 0.0;
  // Cofactor already carries the alternating sign, so the terms are simply added. Each level
  // recurses into minors one row smaller, so the work grows factorially with n.
  for (int32_t i = 0; i < n; ++i) s = s + Row(0)[i] * Cofactor(0, i);
  return s;
}

double BrcamMatrix::Minor(int32_t r, int32_t c) const {
  if (!IsValid() || rows_ != cols_ || rows_ < 2 || r < 0 || c < 0 || r >= rows_ || c >= cols_)
    return 0.0;
  // Minors of up to 3 x 3 fit in the inline cells; a 4 x 4 minor has 16 elements and goes to the
  // heap.
  BrcamMatrix minor;
  minor.Resize(rows_ - 1, cols_ - 1);
  if (!minor.IsValid()) return 0.0;
  double* out = minor.Data();
  for (int32_t i = 0; i < rows_; ++i) {
    if (i == r) continue;
    for (int32_t j = 0; j < cols_; ++j)
      if (j != c) *out++ = Row(i)[j];
  }
  return minor.Determinant();
}

double BrcamMatrix::Cofactor(int32_t r, int32_t c) const {
  const double minor = Minor(r, c);
  return (r + c) % 2 ? -minor : minor;
}

bool BrcamMatrix::Inverse(BrcamMatrix& result) const {
  // The cofactors are read from this matrix while the result is being filled, so inverting in
  // place needs a separate target.
  if (&result == this) {
    BrcamMatrix inverse;
    const bool done = Inverse(inverse);
    result = inverse;
    return done;
  }
  if (!IsValid() || rows_ != cols_) {
    result.Release();
    return false;
  }
  const int32_t n = rows_;
  result.Resize(n, n);
  if (!result.IsValid()) return false;
  const double d = Determinant();
  if (d == 0.0) return false;
  // Writing cofactor (i, j) to row j, column i does the transposing. For rows (1, 2) and (3, 4), d
  // is -2 and cofactor (0, 1) is -3, so row 1, column 0 becomes 1.5.
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < n; ++j) result.Row(j)[i] = Cofactor(i, j) / d;
  return true;
}

void BrcamMatrix::premultiply_block(const BrcamMatrix& factor) {
  if (!IsValid() || rows_ < 3 || cols_ < 3) return;
  // The block is copied first because the product is written over this matrix. Targets smaller
  // than 3 x 3 are left alone.
  const BrcamMatrix3 block(*this);
  factor.MultiplyInto(block, *this);
}

void BrcamMatrix::RotateX(double angle) {
  BrcamMatrix3 r;
  r.SetRotationX(angle);
  premultiply_block(r);
}
void BrcamMatrix::RotateY(double angle) {
  BrcamMatrix3 r;
  r.SetRotationY(angle);
  premultiply_block(r);
}
void BrcamMatrix::RotateZ(double angle) {
  BrcamMatrix3 r;
  r.SetRotationZ(angle);
  premultiply_block(r);
}
void BrcamMatrix::ScaleX(double s) { ScaleRows(s, 1, 1); }
void BrcamMatrix::ScaleY(double s) { ScaleRows(1, s, 1); }
void BrcamMatrix::ScaleZ(double s) { ScaleRows(1, 1, s); }
void BrcamMatrix::ScaleRows(double a, double b, double c) {
  BrcamMatrix3 d;
  d.SetDiagonal(a, b, c);
  premultiply_block(d);
}

// --- BrcamMatrix3 -------------------------------------------------------------------------

BrcamMatrix3::BrcamMatrix3() {
  // Points at the built-in cells without owning them, which makes Release a no-op and keeps the
  // storage attached.
  rows_ = cols_ = 3;
  data_ = cells_;
  capacity_ = inline_capacity;
  owns_data_ = false;
}

BrcamMatrix3::BrcamMatrix3(const double values[9]) : BrcamMatrix3() { set(values); }

// A block that is too small leaves the matrix all zeros.
BrcamMatrix3::BrcamMatrix3(const BrcamMatrix& block) : BrcamMatrix3() {
  if (!block.IsValid() || block.Rows() < 3 || block.Cols() < 3) return;
  for (int32_t i = 0; i < 3; ++i)
    for (int32_t j = 0; j < 3; ++j) Row(i)[j] = block.Row(i)[j];
}

BrcamMatrix3::BrcamMatrix3(const BrcamMatrix3& other) : BrcamMatrix3() {
  *this = other;
}

// An undefined product leaves the zeros in place; a defined one brings its own shape, so 3 x 4
// times 4 x 1 gives 3 x 1.
BrcamMatrix3::BrcamMatrix3(const BrcamMatrix& a, const BrcamMatrix& b) : BrcamMatrix3() {
  a.MultiplyInto(b, *this);
}

BrcamMatrix3& BrcamMatrix3::operator=(const BrcamMatrix3& other) {
  BrcamMatrix::operator=(other);
  return *this;
}

void BrcamMatrix3::set(const double values[9]) {
  // Assignments and products can change the shape, so 3 x 3 is restored before nine values are
  // written.
  if (rows_ != 3 || cols_ != 3 || !data_) Assign(3, 3, nullptr);
  if (data_) std::copy(values, values + 9, data_);
}

// The angle is in radians and the matrix acts on column vectors: a quarter turn takes (0, 1, 0) to
// (0, 0, 1).
void BrcamMatrix3::SetRotationX(double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  const double values[9] = {1, 0, 0, 0, c, -s, 0, s, c};
  set(values);
}

void BrcamMatrix3::SetRotationY(double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  // The minus sign sits below the diagonal here, unlike in the other two rotations, so that a
  // quarter turn takes axis 2 to axis 0.
  const double values[9] = {c, 0, s, 0, 1, 0, -s, 0, c};
  set(values);
}

void BrcamMatrix3::SetRotationZ(double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  const double values[9] = {c, -s, 0, s, c, 0, 0, 0, 1};
  set(values);
}

void BrcamMatrix3::SetDiagonal(double a, double b, double c) {
  const double values[9] = {a, 0, 0, 0, b, 0, 0, 0, c};
  set(values);
}
