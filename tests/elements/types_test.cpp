// The 31 element types: interpolation, shape functions, derivatives, values computed with exact
// fractions, added nodes, triangles and grid loops, one table over every type.
#include "elements_fixture.h"

#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

// Checks that each of the 31 element types interpolates correctly, keeps a consistent code-to-type
// table, places its added nodes, triangulates its surface and draws its grid loops. Each test runs
// on a scene that `element_scene` rebuilds in `SetUp`. `ALL_CODES` is the expected code for each
// type index. `eval` picks a type's value or derivative function. `holds_all_quadratics` decides
// which types also have to reproduce quadratic fields exactly. The triangle and grid-line tests
// read a one-element mesh from text into `objs[1]` and inspect the facets, vertices and loops it
// produces.
class ElementTypes : public testing::Test {
protected:
  void SetUp() override { element_scene(); }
};

// Codes in type-index order; the last two digits are the node count (808 has 8 nodes) and the
// hundreds digit is the family that `reference_area` switches on.
constexpr int ALL_CODES[] = {303, 304, 306, 307, 309, 310, 313, 404, 405, 408, 409,
                             412, 416, 504, 505, 510, 511, 514, 515, 516, 517, 520,
                             521, 706, 715, 808, 809, 820, 821, 826, 827};

// `deriv` 0 selects the value, 1 d/du, 2 d/dv and any other value d/dw; `dndw` is null for surface
// types, so callers pass 3 only when it is set.
double eval(int type, const double *f, const Point &p, int deriv = 0)
{
  const ElementDef &d = ElementDefs[type];
  ElmEval fn = deriv == 0 ? d.fvalue : deriv == 1 ? d.dndu : deriv == 2 ? d.dndv : d.dndw;
  return fn(f, p[0], p[1], p[2]);
}

// Collects the exponent triple (a, b, c) of every basis term and requires each monomial of total
// degree at most 2 to be present: six for 2-D types, ten for 3-D.
bool holds_all_quadratics(int type)
{
  const ElmTypeSpec *s = elm_spec(type);
  std::set<std::array<int, 3>> have;
  for (int j = 0; j < s->nodes; j++)
    have.insert({s->basis[j].a, s->basis[j].b, s->basis[j].c});
  int dims = s->w ? 3 : 2;
  for (int a = 0; a <= 2; a++)
    for (int b = 0; a + b <= 2; b++)
      for (int c = 0; a + b + c <= 2 && (c == 0 || dims == 3); c++)
        if (!have.count({a, b, c}))
          return false;
  return true;
}

TEST_F(ElementTypes, CodesAndTypeIndices)
{
  for (int i = 0; i < ELEMENT_TYPES; i++) {
    EXPECT_EQ(ElementCode[i], ALL_CODES[i]);
    EXPECT_EQ(ElementTypeIndex[ALL_CODES[i]], i);
    EXPECT_EQ(ElementDefs[i].type, i);
    EXPECT_EQ(ElementDefs[i].nodes, ALL_CODES[i] % 100);
    // The first `ELEMENT_SURFACES` types are surfaces and are the only ones without a
    // w-derivative.
    EXPECT_EQ(ElementDefs[i].dndw == nullptr, i < ELEMENT_SURFACES);
  }
  // Counting the codes that map to a type proves that no extra code reaches a type index.
  int named = 0;
  for (int c = 0; c < ELEMENT_CODES; c++)
    named += ElementTypeIndex[c] >= 0;
  EXPECT_EQ(named, ELEMENT_TYPES);
  for (int code : {999, 0, 4, 1000, 123456, -1, -808})
    EXPECT_EQ(elm_type_of_code(code), -1) << code;
  // 808 is entry 25 of `ALL_CODES`: 7 codes in the 300s, 6 in the 400s, 10 in the 500s and 2 in
  // the 700s come before it.
  EXPECT_EQ(elm_type_of_code(808), 25);
}

// Interpolation at the nodes, partition of unity, linear fields and their derivatives exact,
// quadratic fields exact where the basis holds every quadratic.
TEST_F(ElementTypes, ShapeFunctionsInterpolateAndReproducePolynomials)
{
  // A fixed seed keeps the random coefficients and points the same on every run.
  std::mt19937 rng(24);
  std::uniform_real_distribution<double> coef(-2, 2);
  for (int type = 0; type < ELEMENT_TYPES; type++) {
    SCOPED_TRACE(ElementCode[type]);
    const ElementDef &d = ElementDefs[type];
    int n = d.nodes;
    double f[ELM_MAX_NODES];
    for (int i = 0; i < n; i++)
      f[i] = coef(rng);
    for (int k = 0; k < n; k++)
      EXPECT_NEAR(eval(type, f, reference_node(type, k)), f[k], 1e-10) << "node " << k;

    // `q[0..3]` are the constant and linear terms, `q[4..6]` the in-plane quadratics, and
    // `q[7..9]` the w-quadratics, which are used only when `d.NodeW` is set.
    double q[10];
    for (double &c : q)
      c = coef(rng);
    bool quadratic = holds_all_quadratics(type);
    auto field = [&](const Point &p, bool with_squares) {
      double v = q[0] + q[1] * p[0] + q[2] * p[1] + q[3] * p[2];
      if (with_squares)
        v += q[4] * p[0] * p[0] + q[5] * p[1] * p[1] + q[6] * p[0] * p[1] +
             (d.NodeW ? q[7] * p[2] * p[2] + q[8] * p[0] * p[2] + q[9] * p[1] * p[2] : 0.0);
      return v;
    };
    // Round 0 checks the linear field and round 1 adds the squares; round 1 is skipped where the
    // basis lacks some quadratic term.
    for (int round = 0; round < 2; round++) {
      bool squares = round == 1;
      if (squares && !quadratic)
        continue;
      // Nodal values are sampled from the field, so interpolation at interior points must
      // reproduce the field there.
      for (int i = 0; i < n; i++)
        f[i] = field(reference_node(type, i), squares);
      for (int t = 0; t < 5; t++) {
        Point p = inside(type, rng);
        double shape[ELM_MAX_NODES], sum = 0;
        elm_shape(type, p[0], p[1], p[2], 0, shape);
        for (int i = 0; i < n; i++)
          sum += shape[i];
        EXPECT_NEAR(sum, 1.0, 1e-10);
        EXPECT_NEAR(eval(type, f, p), field(p, squares), 1e-9);
        // Derivatives are checked only for the linear field, whose gradient is the constant
        // (`q[1]`, `q[2]`, `q[3]`).
        if (squares)
          continue;
        EXPECT_NEAR(eval(type, f, p, 1), q[1], 1e-9);
        EXPECT_NEAR(eval(type, f, p, 2), q[2], 1e-9);
        if (d.dndw) {
          EXPECT_NEAR(eval(type, f, p, 3), q[3], 1e-9);
        }
      }
    }
  }
}

// Interpolated values at rational points, computed by the fixture script with exact fractions
// from its own copy of the node and basis lists.
TEST_F(ElementTypes, ValuesMatchExactFractions)
{
  std::ifstream in(TAVIX_ELEMENT_VALUES);
  ASSERT_TRUE(in) << TAVIX_ELEMENT_VALUES;
  std::map<int, int> cases;
  std::string line;
  // Each line holds a code, u v w, one value per node, then the expected result.
  while (std::getline(in, line)) {
    std::istringstream words(line);
    int code;
    Point p;
    words >> code >> p[0] >> p[1] >> p[2];
    int type = elm_type_of_code(code);
    ASSERT_GE(type, 0) << code;
    double f[ELM_MAX_NODES], expected;
    for (int i = 0; i < ElementDefs[type].nodes; i++)
      words >> f[i];
    words >> expected;
    // The stream must still be good, so the line had every field the type needs.
    ASSERT_TRUE(words) << line;
    // The tolerance is relative: an expected 1000 allows 1e-9 × 1001 ≈ 1e-6.
    EXPECT_NEAR(eval(type, f, p), expected, 1e-9 * (1 + std::fabs(expected))) << line;
    cases[code]++;
  }
  // Every type must appear at least once in the file.
  EXPECT_EQ(cases.size(), size_t(ELEMENT_TYPES));
}

// Added nodes of an element placed at its reference coordinates land on the reference points
// of its face centres.
TEST_F(ElementTypes, AddedNodesAtTheReferenceFaceCentres)
{
  const double t = 1.0 / 3;
  const std::map<int, std::vector<Point>> added = {
      {309, {{t, t, 0}}},
      {404, {{0, 0, 0}}},
      {408, {{0, 0, 0}}},
      {412, {{0, 0, 0}}},
      {516, {{t, t, 0}, {t, 0, t}, {t, t, t}, {0, t, t}}},
      {517, {{t, t, 0}, {t, 0, t}, {t, t, t}, {0, t, t}}},
      {706, {{0.5, 0, 0.5}, {0, 0.5, 0.5}, {0.5, 0.5, 0.5}}},
      {715, {{0.5, 0, 0.5}, {0, 0.5, 0.5}, {0.5, 0.5, 0.5}}},
  };
  // Centres of the six faces of the cube [-1,1]³, the added points for codes 808 to 821.
  const std::vector<Point> brick = {{0, 0, -1}, {0, 0, 1},  {0, -1, 0},
                                    {0, 1, 0},  {-1, 0, 0}, {1, 0, 0}};
  for (int type = 0; type < ELEMENT_TYPES; type++) {
    int code = ElementCode[type];
    SCOPED_TRACE(code);
    std::vector<Point> want;
    if (added.count(code))
      want = added.at(code);
    else if (code >= 808 && code <= 821)
      want = brick;
    const ElementDef &d = ElementDefs[type];
    // Types with no entry must have no added nodes.
    ASSERT_EQ(d.added, int(want.size()));
    if (want.empty())
      continue;
    std::vector<float> u, v, w;
    Element e{type, 0, nullptr, 0};
    std::vector<int> list;
    for (int k = 0; k < d.nodes + d.added; k++) {
      // Added-node slots start at (9, 9, 9), so the check shows that `elm_compute_added` overwrote
      // them.
      Point p = k < d.nodes ? reference_node(type, k) : Point{9, 9, 9};
      u.push_back(float(p[0]));
      v.push_back(float(p[1]));
      w.push_back(float(p[2]));
      list.push_back(k);
    }
    // `list` is complete and no longer changes, so its data pointer stays valid for the call.
    e.node_list = list.data();
    elm_compute_added(1, &e, u.data(), v.data(), w.data());
    for (int k = 0; k < d.added; k++)
      for (int a = 0; a < 3; a++)
        EXPECT_NEAR((a == 0   ? u
                     : a == 1 ? v
                              : w)[size_t(d.nodes + k)],
                    want[size_t(k)][size_t(a)], 1e-6)
            << "added node " << k << " axis " << a;
  }
}

double reference_area(int code)
{
  switch (code / 100) {
  case 3:
    return 0.5;
  case 4:
    return 4.0;
  case 5:
    return 1.5 + std::sqrt(3.0) / 2;
  case 7:
    return 3.0 + std::sqrt(2.0);
  default:
    return 24.0;
  }
}

// Triangles per type, their total area equal to the reference surface, all facing outwards;
// the grid loops of every face.
TEST_F(ElementTypes, TrianglesCoverTheSurfaceFacingOutwards)
{
  const std::map<int, int> triangles = {
      {303, 1},  {304, 3},  {306, 4},  {307, 6},  {309, 9},  {310, 9},  {313, 15}, {404, 4},
      {405, 4},  {408, 8},  {409, 8},  {412, 12}, {416, 18}, {504, 4},  {505, 4},  {510, 16},
      {511, 16}, {514, 24}, {515, 24}, {516, 36}, {517, 36}, {520, 36}, {521, 36}, {706, 14},
      {715, 32}, {808, 24}, {809, 24}, {820, 48}, {821, 48}, {826, 48}, {827, 48}};
  // Points of each grid loop (closed: the first point again at the end), in face order.
  const std::map<int, std::vector<int>> loops = {{303, {4}},
                                                 {304, {4}},
                                                 {306, {7}},
                                                 {307, {7}},
                                                 {309, {10}},
                                                 {310, {10}},
                                                 {313, {10}},
                                                 {404, {5}},
                                                 {405, {5}},
                                                 {408, {9}},
                                                 {409, {9}},
                                                 {412, {13}},
                                                 {416, {13}},
                                                 {504, {4, 4, 4, 4}},
                                                 {505, {4, 4, 4, 4}},
                                                 {510, {7, 7, 7, 7}},
                                                 {511, {7, 7, 7, 7}},
                                                 {514, {7, 7, 7, 7}},
                                                 {515, {7, 7, 7, 7}},
                                                 {516, {10, 10, 10, 10}},
                                                 {517, {10, 10, 10, 10}},
                                                 {520, {10, 10, 10, 10}},
                                                 {521, {10, 10, 10, 10}},
                                                 {706, {5, 5, 5, 4, 4}},
                                                 {715, {9, 9, 9, 7, 7}},
                                                 {808, {5, 5, 5, 5, 5, 5}},
                                                 {809, {5, 5, 5, 5, 5, 5}},
                                                 {820, {9, 9, 9, 9, 9, 9}},
                                                 {821, {9, 9, 9, 9, 9, 9}},
                                                 {826, {9, 9, 9, 9, 9, 9}},
                                                 {827, {9, 9, 9, 9, 9, 9}}};
  for (int type = 0; type < ELEMENT_TYPES; type++) {
    int code = ElementCode[type];
    SCOPED_TRACE(code);
    Object *o = &objs[1];
    // The identity mapping keeps reference coordinates, and the field is linear, p0 + 2p1 + 3p2.
    // The 5 is checked as every facet's material.
    MeshText m = one_element(
        type, [](Point p) { return p; }, 1,
        [](const Point &p, int) { return p[0] + 2 * p[1] + 3 * p[2]; }, 5);
    ASSERT_TRUE(read_text(o, m.text()));
    const Polygons &p = o->polys;
    ASSERT_EQ(p.facet_count, triangles.at(code));
    const DataSet &d = o->data;
    EXPECT_EQ(d.node_count, ElementDefs[type].nodes + ElementDefs[type].added);
    EXPECT_EQ(o->vertex_count, d.node_count);
    // Families 4 and 8 span -1..1 (extent 2), the others 0..1. Stored coordinates are scaled so
    // that multiplying by `half` and shifting to the box centre restores them (see the added-node
    // check), so areas scale by half².
    double extent = code / 100 == 4 || code / 100 == 8 ? 2.0 : 1.0, half = extent / 2;
    // The vertex centroid is the reference point for judging whether a volume's triangles face
    // outwards.
    Point centre{0, 0, 0};
    for (int v = 0; v < o->vertex_count; v++) {
      centre[0] += p.vertices[v].x / o->vertex_count;
      centre[1] += p.vertices[v].y / o->vertex_count;
      centre[2] += p.vertices[v].z / o->vertex_count;
    }
    double area = 0;
    for (int f = 0; f < p.facet_count; f++) {
      const Facet &fa = p.facets[f];
      EXPECT_EQ(fa.value, 1.0f);
      EXPECT_EQ(fa.material, 5);
      const Vertex *c[3];
      for (int k = 0; k < 3; k++)
        c[k] = &p.vertices[p.index[fa.vertex_list + k]];
      // Each facet's index list is three vertices closed by -1.
      ASSERT_EQ(p.index[fa.vertex_list + 3], -1);
      Vector a{c[1]->x - c[0]->x, c[1]->y - c[0]->y, c[1]->z - c[0]->z};
      Vector b{c[2]->x - c[0]->x, c[2]->y - c[0]->y, c[2]->z - c[0]->z};
      Vector n;
      vector_cross_prod(&n, a, b);
      // |n| is twice the triangle's area in stored coordinates.
      area += 0.5 * std::sqrt(double(vector_dot_prod(n, n))) * half * half;
      Point mid{(c[0]->x + c[1]->x + c[2]->x) / 3.0 - centre[0],
                (c[0]->y + c[1]->y + c[2]->y) / 3.0 - centre[1],
                (c[0]->z + c[1]->z + c[2]->z) / 3.0 - centre[2]};
      // Surface triangles must face +z. Volume triangles must have a normal that points away from
      // the centroid.
      double out = type < ELEMENT_SURFACES ? n.z : n.x * mid[0] + n.y * mid[1] + n.z * mid[2];
      EXPECT_GT(out, 0) << "triangle " << f;
      // A dot product equal to |n| holds only if `fa.normal` is a unit vector parallel to n.
      EXPECT_NEAR(fa.normal[0] * n.x + fa.normal[1] * n.y + fa.normal[2] * n.z,
                  std::sqrt(double(vector_dot_prod(n, n))), 1e-5)
          << "the facet normal is the triangle's, of unit length";
    }
    EXPECT_NEAR(area, reference_area(code), 1e-5);
    // The added vertices carry the data interpolated there (the field is linear).
    for (int k = 0; k < ElementDefs[type].added; k++) {
      // Added nodes follow the element's own nodes in its `node_list`.
      int v = d.elements[0].node_list[ElementDefs[type].nodes + k];
      double x = d.coord_x[v] * half + (d.x_min + d.x_max) / 2.0;
      double y = d.coord_y[v] * half + (d.y_min + d.y_max) / 2.0;
      double z = d.coord_z[v] * half + (d.z_min + d.z_max) / 2.0;
      // Because the field is linear, the value interpolated at an added node equals the field at
      // its position.
      EXPECT_NEAR(physical(*o, 1, v), x + 2 * y + 3 * z, 1e-5) << "added node " << k;
    }
    std::vector<float> pos;
    std::vector<int> runs;
    // `runs` receives the point count of each loop, in face order.
    elm_grid_lines(o, &pos, &runs);
    EXPECT_EQ(runs, loops.at(code));
  }
}

// The face loops of a 16-node tetrahedron: four closed loops of nine nodes, drawn once when
// the scale is 0, else lifted along the normal of the first of the nine triangles of their face
// and, double-sided, lowered by as much.
TEST_F(ElementTypes, GridLinesLiftAlongTheFirstTriangleOfEachFace)
{
  Object *o = &objs[1];
  MeshText m = one_element(
      elm_type_of_code(516), [](Point p) { return p; }, 0, [](const Point &, int) { return 0.0; });
  ASSERT_TRUE(read_text(o, m.text()));
  // Double-sided drawing makes a lifted draw emit a second, lowered copy of every loop.
  o->double_side = 1;
  o->grid_displace_scale = 0;
  std::vector<float> plain, lifted;
  std::vector<int> runs;
  // Scale 0 draws each of the four loops once.
  EXPECT_EQ(elm_grid_lines(o, &plain, &runs), 4);
  EXPECT_EQ(runs, (std::vector<int>{10, 10, 10, 10}));
  o->grid_displace_scale = 0.1f;
  runs.clear();
  ASSERT_EQ(elm_grid_lines(o, &lifted, &runs), 8);
  // The raised copies come first and the lowered copies follow, each the size of the plain draw.
  ASSERT_EQ(lifted.size(), 2 * plain.size());
  const Polygons &p = o->polys;
  for (int f = 0; f < 4; f++) {
    // The element's facets start at `first_facet`, nine per face, so face f's first triangle is at
    // 9f.
    const float *n = p.facets[o->data.elements[0].first_facet + 9 * f].normal;
    for (int k = 0; k < 10; k++)
      for (int a = 0; a < 3; a++) {
        // Each loop holds 10 points of 3 floats, 30 floats per face; the lowered copy sits
        // `plain.size()` further on.
        size_t at = size_t((f * 10 + k) * 3 + a), low = at + plain.size();
        EXPECT_NEAR(lifted[at], plain[at] + 0.1f * n[a], 1e-6) << f << " " << k;
        EXPECT_NEAR(lifted[low], plain[at] - 0.1f * n[a], 1e-6) << f << " " << k;
      }
    // The tenth point, 27 floats into the loop, repeats the first.
    for (int a = 0; a < 3; a++) // closed
      EXPECT_EQ(plain[size_t(f * 30 + a)], plain[size_t(f * 30 + 27 + a)]);
  }
  o->double_side = 0;
  runs.clear();
  lifted.clear();
  // Without double-sided drawing, a lifted draw yields only the four raised loops.
  EXPECT_EQ(elm_grid_lines(o, &lifted, &runs), 4);
}

} // namespace
