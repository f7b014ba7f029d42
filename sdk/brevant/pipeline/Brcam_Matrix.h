#pragma once
// Small dense matrices of doubles for the colour maths of the Brevant image pipeline.
// `BrcamMatrix` holds any shape in row-major order; shapes of up to twelve elements (every
// 3 x 3, 3 x 4, 4 x 3, 3 x 1 and 4 x 1 matrix the colour tables use) live inside the object,
// larger ones in one heap block, so that rebuilding the colour tables for a frame allocates
// nothing. `BrcamMatrix3` is fixed at 3 x 3 for its whole life and never allocates.
//
// Products, determinants and inverses are plain sums of products in a fixed order, each
// product rounded before it is added: the colour tables depend on these exact roundings, so
// the sources are compiled without floating-point contraction.

#include <cstddef>
#include <cstdint>
#include <memory>

class BrcamMatrix {
 public:
  struct Inverse_Of {};
  static constexpr Inverse_Of inverse_of{};

  BrcamMatrix() = default;
  // An owned copy of rows x cols values in row-major order (zeros without values); a zero
  // dimension gives an empty matrix.
  BrcamMatrix(int32_t rows, int32_t cols, const double* values);
  BrcamMatrix(int32_t n, const double* values);
  BrcamMatrix(const BrcamMatrix& other);
  // The product a x b; empty when it is not defined.
  BrcamMatrix(const BrcamMatrix& a, const BrcamMatrix& b);
  // The inverse of a, as `Inverse` leaves it.
  BrcamMatrix(Inverse_Of, const BrcamMatrix& a);
  ~BrcamMatrix() { Release(); }

  BrcamMatrix& operator=(const BrcamMatrix& other);

  // Frees owned storage and leaves the matrix empty; storage that is not owned (the cells of
  // a `BrcamMatrix3`) stays with its shape and values.
  void Release();
  void Resize(int32_t rows, int32_t cols) { Assign(rows, cols, nullptr); }
  // Gives the matrix the shape rows x cols, filled from `values` or with zeros. The storage
  // is kept while the number of elements stays the same.
  void Assign(int32_t rows, int32_t cols, const double* values);

  bool IsValid() const { return rows_ != 0 && cols_ != 0 && data_ != nullptr; }
  double* Row(int32_t i) { return data_ ? data_ + size_t(i) * size_t(cols_) : nullptr; }
  const double* Row(int32_t i) const {
    return data_ ? data_ + size_t(i) * size_t(cols_) : nullptr;
  }
  double* Data() { return data_; }
  const double* Data() const { return data_; }
  int32_t Rows() const { return rows_; }
  int32_t Cols() const { return cols_; }
  // Copies the first min(n, rows x cols) values in storage order; the count copied.
  size_t CopyOut(size_t n, double* destination) const;
  // Same shape and every value equal (a NaN never is).
  bool operator==(const BrcamMatrix& other) const;

  // result = this x other. Invalid operands or unequal inner dimensions leave `result` as it
  // was; a result that cannot get storage is left empty.
  void MultiplyInto(const BrcamMatrix& other, BrcamMatrix& result) const;
  BrcamMatrix& operator*=(const BrcamMatrix& other);
  void SetIdentity();

  // Square matrices only (0 otherwise): Laplace expansion along row 0.
  double Determinant() const;
  double Minor(int32_t r, int32_t c) const;
  double Cofactor(int32_t r, int32_t c) const;
  // result = adjugate / determinant; false, with an all-zero result, when the determinant
  // is exactly 0 (or the matrix is not square).
  bool Inverse(BrcamMatrix& result) const;

  // this = R x (top-left 3 x 3 block of this), R the rotation about axis 0, 1 or 2 or the
  // scaling named; a target with more columns ends up 3 x 3.
  void RotateX(double angle);
  void RotateY(double angle);
  void RotateZ(double angle);
  void ScaleX(double s);
  void ScaleY(double s);
  void ScaleZ(double s);
  void ScaleRows(double a, double b, double c);

 protected:
  static constexpr size_t inline_capacity = 12;

  int32_t rows_ = 0;
  int32_t cols_ = 0;
  double* data_ = nullptr;
  bool owns_data_ = false;
  size_t capacity_ = 0;  // elements the storage at `data_` holds
  double cells_[inline_capacity] = {};
  std::unique_ptr<double[]> heap_;

 private:
  // Storage for n elements, inside the object when they fit; false when none is to be had.
  bool allocate(size_t n);
  void premultiply_block(const BrcamMatrix& factor);
};

class BrcamMatrix3 : public BrcamMatrix {
 public:
  BrcamMatrix3();
  explicit BrcamMatrix3(const double values[9]);
  // The top-left 3 x 3 block of a matrix of at least 3 rows and 3 columns.
  explicit BrcamMatrix3(const BrcamMatrix& block);
  BrcamMatrix3(const BrcamMatrix3& other);
  // A zero 3 x 3, then a x b written into it.
  BrcamMatrix3(const BrcamMatrix& a, const BrcamMatrix& b);
  BrcamMatrix3& operator=(const BrcamMatrix3& other);
  using BrcamMatrix::operator=;

  void SetRotationX(double angle);
  void SetRotationY(double angle);
  void SetRotationZ(double angle);
  void SetScaleX(double s) { SetDiagonal(s, 1, 1); }
  void SetScaleY(double s) { SetDiagonal(1, s, 1); }
  void SetScaleZ(double s) { SetDiagonal(1, 1, s); }
  void SetDiagonal(double a, double b, double c);

 private:
  void set(const double values[9]);
};
