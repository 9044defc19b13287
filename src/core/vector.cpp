// core/vector.cpp -- three-float vector helpers.
#include "core/vector.h"

#include <cmath>

// Writes the three fields in order; it is the one place the other helpers build a result through,
// so a Vector filled here never keeps stale values from before.
void vector_make(Vector *v, float x, float y, float z)
{
  v->x = x;
  v->y = y;
  v->z = z;
}

void vector_diff(Vector *d, const Vector &a, const Vector &b)
{
  vector_make(d, a.x - b.x, a.y - b.y, a.z - b.z);
}

float vector_dot_prod(const Vector &a, const Vector &b)
{
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

void vector_cross_prod(Vector *c, const Vector &a, const Vector &b)
{
  // Computed into temporaries so that c may be a or b.
  float x = a.y * b.z - a.z * b.y;
  float y = a.z * b.x - a.x * b.z;
  float z = a.x * b.y - a.y * b.x;
  vector_make(c, x, y, z);
}

float vector_length(const Vector &v)
{
  // The square root of the dot product with itself, so it is exactly 0 for the zero vector and
  // never negative.
  return std::sqrt(vector_dot_prod(v, v));
}

float vector_normalize(Vector *v)
{
  // When the length is 0 nothing is divided, so the caller can test the returned length for 0 to
  // catch a vector with no direction.
  float len = vector_length(*v);
  if (len > 0.0f) {
    v->x /= len;
    v->y /= len;
    v->z /= len;
  }
  return len;
}
