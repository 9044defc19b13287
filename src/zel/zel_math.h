// zel/zel_math.h -- the expression evaluator: assignment and calculation lines, conditions.
#ifndef ZEL_MATH_H
#define ZEL_MATH_H

struct ZelToken;

// Evaluates the expression made of the token list starting at tokens. The list may be split
// in place into expression elements; it stays owned by the caller. Returns 1 with the value
// stored in *value, or 0 after a level-1 message when the expression cannot be built.
int zel_math_value(ZelToken *tokens, double *value);

#endif
