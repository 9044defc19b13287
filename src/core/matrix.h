// core/matrix.h -- dense LU decomposition and matrix inversion (n x n doubles, row-major).
#ifndef CORE_MATRIX_H
#define CORE_MATRIX_H

// In-place LU decomposition with partial pivoting: the multipliers of the unit lower factor go
// below the diagonal, the upper factor on and above it; pivots[k] is the row exchanged with row
// k (n entries). The pivot row is the one with the largest absolute value in the column, the
// upper one on ties. A pivot below 1e-15 in absolute value is reported on standard error and
// ends the decomposition there, leaving the matrix partly decomposed. Returns 1, or 0 after
// that report. The last argument is not used.
int ludecomp(double *matrix, int n, int *pivots, void *ignored = nullptr);

// Replaces matrix by its inverse. A singular matrix is reported on standard error (first by
// the decomposition, then by the inversion of the upper factor) and left changed but not
// inverted. Returns 1, or 0 when the inversion stopped.
int mtrinv(double *matrix, int n);

#endif
