// Expression evaluator (placeholder until the evaluator lands): every expression fails.
#include "zel/zel_math.h"
#include "zel/zel.h"

int zel_math_value(ZelToken *, double *value)
{
  *value = 0.0;
  return zel_out(0, 1, "ZEL-MATH:Expressions are not available yet.");
}
