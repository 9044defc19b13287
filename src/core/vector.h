// core/vector.h -- three-float vectors: the normals pool entries and small geometry helpers.
#ifndef CORE_VECTOR_H
#define CORE_VECTOR_H

struct Vector {
  float x, y, z;
  float &operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }
  float operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
};

void vector_make(Vector *v, float x, float y, float z);
void vector_diff(Vector *d, const Vector &a, const Vector &b); // a - b
float vector_dot_prod(const Vector &a, const Vector &b);
void vector_cross_prod(Vector *c, const Vector &a, const Vector &b); // a x b
float vector_length(const Vector &v);                                // 0 for the zero vector
// Scales v to unit length and returns its old length; the zero vector stays zero.
float vector_normalize(Vector *v);

#endif
