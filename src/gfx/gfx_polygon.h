// gfx/gfx_polygon.h -- splitting polygons (convex or not) into triangles for drawing.
//
// GfxPrim::polygon draws convex polygons as they are; polygon sets that may hold concave
// facets (polygon files, element faces) are split here first and drawn as triangles.
#pragma once

#include "gfx/gfx.h"

#include <cstdint>
#include <vector>

// Appends to *out the triangles (three vertex indices each, in the polygon's winding) of
// every polygon of `a`: the runs of its index list, or of its vertex sequence when there are
// no indices (one polygon when there are no runs). Each polygon is taken as planar and
// simple; a self-intersecting or degenerate one still comes out as n-2 triangles. Polygons of
// fewer than 3 vertices give nothing. Returns 0 (and appends nothing) on bad arrays: indices
// past the vertices or runs longer than the list.
int gfx_triangulate_polygons(const GfxArrays &a, std::vector<uint32_t> *out);
