// export/save_vtk.cpp -- VTK XML files of an object's grid (-k vtkgrid) or polygons (-k vtkpoly),
// one file, or one per selected step with a .pvd collection naming them.
//
// A regular grid becomes ImageData (.vti): origin at the low corner of the axis ranges, spacing
// range / (size - 1). A curvilinear grid becomes StructuredGrid (.vts) with its coordinates
// back in data units. A byte grid is one UInt8 array "comp1". Float grids carry "magnitude"
// and the selected components "comp<c>" in physical units.
//
// PolyData (.vtp) is the object's main polygon set after regeneration, positions back in data
// coordinates as in the triangle file. Facets of three or more corners are polygons, of two
// lines, of one vertices; on the balls display each atom facet is a vertex and one line per
// bond. The cell array "material" holds each cell's material. When the points are the grid
// points or the mesh nodes, the point arrays are "magnitude" and the selected components in
// physical units; otherwise "value" and "size", the normalised colour and displacement values
// the points carry.
#include "export/save.h"
#include "export/data_coords.h"
#include "export/vtk_xml.h"

#include "core/tavix.h"
#include "data/data.h"
#include "render/render.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char *SERIES_SUFFIX = ".pvd";

bool ends_with(const std::string &s, const char *suffix)
{
  std::string t(suffix);
  return s.size() > t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// The name a collection uses for a file beside it: the part after the last '/' (or after the
// host of a host:path name).
std::string beside_name(const std::string &path)
{
  size_t slash = path.rfind('/');
  if (slash != std::string::npos)
    return path.substr(slash + 1);
  size_t colon = path.find(':');
  return colon != std::string::npos && colon > 0 ? path.substr(colon + 1) : path;
}

// The object a request names, its data loaded; null after a message.
Object *request_object(const SaveRequest &r)
{
  if (r.object < 0 || r.object >= MAX_OBJECTS || !objs[r.object].dtype_params[0]) {
    std::fprintf(stderr, "save: object %d is not in use\n", r.object);
    return nullptr;
  }
  Object *obj = &objs[r.object];
  if (obj->must_load && obj->file_name[0] && !load_object_files(obj, r.object))
    return nullptr;
  return obj;
}

// Writes a finished file to `name` so that a failure leaves what was there.
int write_file(VtkXmlFile &file, const std::string &name)
{
  SaveTarget target;
  if (!save_target_open(&target, name.c_str()))
    return 0;
  int ok = file.write(target.stream);
  if (!ok && sig_intr) {
    save_target_abandon(&target);
    std::fprintf(stderr, "save: interrupted; [%s] left as it was\n", name.c_str());
    return 0;
  }
  return save_target_commit(&target, ok);
}

// One file of the step to the name given; returns 1 when written.
using StepWriter = int (*)(Object *obj, const SaveRequest &r, int step, const std::string &name);

// The selected steps to `r.filename`: one file, or with a name ending in .pvd one file per step
// named <stem>_<step>.<ext> beside it and the collection, written last, whose timestep is the
// step number.
int save_steps(Object *obj, const SaveRequest &r, const char *ext, StepWriter write_step)
{
  std::vector<int> steps;
  for (int s = r.first; s <= r.last; s += std::max(r.inc, 1))
    steps.push_back(s);
  if (steps.empty()) {
    std::fprintf(stderr, "save: no time step selected\n");
    return 0;
  }
  bool series = ends_with(r.filename, SERIES_SUFFIX);
  if (steps.size() > 1 && !series) {
    std::fprintf(stderr, "save: %zu time steps selected: the name must end in .pvd\n",
                 steps.size());
    return 0;
  }
  if (!series)
    return write_step(obj, r, steps[0], r.filename);
  std::string stem = r.filename.substr(0, r.filename.size() - std::string(SERIES_SUFFIX).size());
  VtkXmlFile collection("Collection");
  std::string &xml = collection.text();
  xml += "  <Collection>\n";
  for (int s : steps) {
    if (sig_intr) {
      std::fprintf(stderr, "save: interrupted; [%s] left as it was\n", r.filename.c_str());
      return 0;
    }
    std::string name = stem + "_" + std::to_string(s) + "." + ext;
    if (!write_step(obj, r, s, name))
      return 0;
    xml += "    <DataSet timestep=\"" + std::to_string(s) + "\" group=\"\" part=\"0\" file=\"" +
           vtk_escape(beside_name(name)) + "\"/>\n";
  }
  xml += "  </Collection>\n";
  return write_file(collection, r.filename);
}

// Physical values of a normalised array: the inverse of the loader's scaling to 0..1.
VtkFill physical(const float *values, float lo, float hi)
{
  double f = double(hi) - double(lo), g = double(lo);
  return [values, f, g](uint64_t first, size_t n, void *out) {
    float *o = static_cast<float *>(out);
    const float *in = values + first;
    for (size_t i = 0; i < n; i++)
      o[i] = float(double(in[i]) * f + g);
  };
}

// "magnitude" and the selected components of step `step`, n values each.
void component_arrays(VtkXmlFile &file, const Object *obj, const SaveRequest &r, int step,
                      uint64_t n)
{
  const DataSet &d = obj->data;
  const char *indent = "        ";
  if (d.file_kind == 1) { // one step of raw bytes
    if (d.comp_data[1])
      file.array(indent, "UInt8", "comp1", 1, n, d.comp_data[1]);
    return;
  }
  uint64_t at = uint64_t(step) * n;
  if (d.comp_data[0])
    file.array(indent, "Float32", "magnitude", 1, n,
               physical(d.comp_data[0] + at, d.comp_min[0], d.comp_max[0]));
  for (int c : r.channels)
    if (c >= 1 && c <= d.ncomp && c < MAX_SLOTS && d.comp_data[c])
      file.array(indent, "Float32", "comp" + std::to_string(c), 1, n,
                 physical(d.comp_data[c] + at, d.comp_min[c], d.comp_max[c]));
}

std::string extent(const DataSet &d)
{
  return "0 " + std::to_string(d.nx - 1) + " 0 " + std::to_string(d.ny - 1) + " 0 " +
         std::to_string(d.nz - 1);
}

int write_grid_step(Object *obj, const SaveRequest &r, int step, const std::string &name)
{
  const DataSet &d = obj->data;
  uint64_t n = uint64_t(d.nx) * uint64_t(d.ny) * uint64_t(d.nz);
  bool curvilinear = d.coord_x && d.coord_y && d.coord_z;
  const char *type = curvilinear ? "StructuredGrid" : "ImageData";
  VtkXmlFile file(type);
  std::string &xml = file.text();
  xml += std::string("  <") + type + " WholeExtent=\"" + extent(d) + "\"";
  if (!curvilinear) {
    const float lo[3] = {d.x_min, d.y_min, d.z_min}, hi[3] = {d.x_max, d.y_max, d.z_max};
    const int size[3] = {d.nx, d.ny, d.nz};
    std::string origin, spacing;
    for (int a = 0; a < 3; a++) {
      double step_a = size[a] > 1 ? (double(hi[a]) - double(lo[a])) / (size[a] - 1) : 1.0;
      origin += (a ? " " : "") + vtk_number(lo[a]);
      spacing += (a ? " " : "") + vtk_number(step_a);
    }
    xml += " Origin=\"" + origin + "\" Spacing=\"" + spacing + "\"";
  }
  xml += ">\n    <Piece Extent=\"" + extent(d) + "\">\n      <PointData>\n";
  component_arrays(file, obj, r, step, n);
  xml += "      </PointData>\n      <CellData>\n      </CellData>\n";
  if (curvilinear) {
    const float *coords[3] = {d.coord_x, d.coord_y, d.coord_z};
    const GridUncentre uncentre = exp_grid_uncentre(d);
    xml += "      <Points>\n";
    file.array("        ", "Float32", "Points", 3, n,
               [coords, uncentre](uint64_t first, size_t count, void *out) {
                 float *o = static_cast<float *>(out);
                 for (size_t i = 0; i < count; i++) {
                   uint64_t v = first + i;
                   int a = int(v % 3);
                   o[i] = uncentre.to_data(coords[a][v / 3], a);
                 }
               });
    xml += "      </Points>\n";
  }
  xml += "    </Piece>\n  </" + std::string(type) + ">\n";
  return write_file(file, name);
}

// The cells of one kind: corner lists back to back and the end of each.
struct Cells {
  std::vector<int64_t> connectivity, offsets;
  std::vector<int32_t> materials;
  void add(const int *corners, int n, int material)
  {
    connectivity.insert(connectivity.end(), corners, corners + n);
    offsets.push_back(int64_t(connectivity.size()));
    materials.push_back(material);
  }
};

// Whether vertex i of the main polygon set is point i of the data (grid point or mesh node),
// and how many data points a step holds.
bool points_are_data(const Object *obj, uint64_t *n)
{
  const DataSet &d = obj->data;
  const Polygons &p = obj->polys;
  if (d.ncomp < 1 || d.file_kind == 1)
    return false;
  if (d.is_pfile) {
    *n = uint64_t(std::max(d.node_count, 0));
    return obj->dtype != DTYPE_ISOSURFACE && d.node_count > 0 && p.vertex_count == d.node_count;
  }
  // A two-dimensional grid shown whole as a surface: one vertex per grid point, x fastest.
  *n = uint64_t(d.nx) * uint64_t(d.ny) * uint64_t(d.nz);
  return (obj->dtype == DTYPE_SURFACE || obj->dtype == DTYPE_CONTOURS) && d.nz < 2 &&
         uint64_t(p.vertex_count) == *n;
}

int write_poly_step(Object *obj, const SaveRequest &r, int step, const std::string &name)
{
  if (!gra_update_geometry_at(obj, float(step)))
    return 0;
  if (sig_intr) {
    std::fprintf(stderr, "save: interrupted; [%s] left as it was\n", name.c_str());
    return 0;
  }
  const Polygons &p = obj->polys;
  const DataSet &d = obj->data;
  int vertices = p.vertices ? p.vertex_count : 0;
  int facets = p.facets.data() ? p.facet_count : 0;
  if (facets == 0 && !ends_with(r.filename, SERIES_SUFFIX)) {
    std::fprintf(stderr, "save: object %d has no polygons to write\n", r.object);
    return 0;
  }
  const DataScale scale = exp_data_scale(d);
  std::vector<float> xyz(size_t(vertices) * 3);
  for (int i = 0; i < vertices; i++) {
    const Vertex &v = p.vertices[i];
    const float c[3] = {v.x, v.y, v.z};
    for (int a = 0; a < 3; a++)
      xyz[size_t(i) * 3 + size_t(a)] = scale.to_data(c[a], a);
  }
  Cells verts, lines, polys;
  bool balls = obj->dtype == DTYPE_BALLS;
  std::vector<int> corners;
  for (int f = 0; f < facets; f++) {
    const Facet &facet = p.facets[f];
    corners.clear();
    bool bad = false;
    for (int k = facet.vertex_list; k >= 0 && k < p.index_used && p.index[k] >= 0; k++) {
      bad = bad || p.index[k] >= vertices;
      corners.push_back(p.index[k]);
    }
    int n = int(corners.size());
    if (n == 0 || bad)
      continue;
    if (balls) { // an atom and its bonds
      verts.add(corners.data(), 1, facet.material);
      for (int k = 1; k < n; k++) {
        int bond[2] = {corners[0], corners[size_t(k)]};
        lines.add(bond, 2, facet.material);
      }
    } else {
      (n >= 3 ? polys : n == 2 ? lines : verts).add(corners.data(), n, facet.material);
    }
  }
  std::vector<int32_t> materials = verts.materials;
  materials.insert(materials.end(), lines.materials.begin(), lines.materials.end());
  materials.insert(materials.end(), polys.materials.begin(), polys.materials.end());
  std::vector<float> values(static_cast<size_t>(vertices)), sizes(static_cast<size_t>(vertices));

  VtkXmlFile file("PolyData");
  std::string &xml = file.text();
  xml += "  <PolyData>\n    <Piece NumberOfPoints=\"" + std::to_string(vertices) +
         "\" NumberOfVerts=\"" + std::to_string(verts.offsets.size()) + "\" NumberOfLines=\"" +
         std::to_string(lines.offsets.size()) + "\" NumberOfStrips=\"0\" NumberOfPolys=\"" +
         std::to_string(polys.offsets.size()) + "\">\n      <PointData>\n";
  uint64_t n = 0;
  if (points_are_data(obj, &n)) {
    component_arrays(file, obj, r, step, uint64_t(vertices));
  } else {
    for (int i = 0; i < vertices; i++)
      values[size_t(i)] = p.vertices[i].value, sizes[size_t(i)] = p.vertices[i].size_value;
    file.array("        ", "Float32", "value", 1, uint64_t(vertices), values.data());
    file.array("        ", "Float32", "size", 1, uint64_t(vertices), sizes.data());
  }
  xml += "      </PointData>\n      <CellData>\n";
  file.array("        ", "Int32", "material", 1, materials.size(), materials.data());
  xml += "      </CellData>\n      <Points>\n";
  file.array("        ", "Float32", "Points", 3, uint64_t(vertices), xyz.data());
  xml += "      </Points>\n";
  const std::pair<const char *, const Cells *> kinds[] = {
      {"Verts", &verts}, {"Lines", &lines}, {"Polys", &polys}};
  for (const auto &[tag, cells] : kinds) {
    if (cells->offsets.empty())
      continue;
    xml += std::string("      <") + tag + ">\n";
    file.array("        ", "Int64", "connectivity", 1, cells->connectivity.size(),
               cells->connectivity.data());
    file.array("        ", "Int64", "offsets", 1, cells->offsets.size(), cells->offsets.data());
    xml += std::string("      </") + tag + ">\n";
  }
  xml += "    </Piece>\n  </PolyData>\n";
  return write_file(file, name);
}

} // namespace

int save_vtk_grid(const SaveRequest &request)
{
  Object *obj = request_object(request);
  if (!obj)
    return 0;
  const DataSet &d = obj->data;
  if (d.is_pfile) {
    std::fprintf(stderr, "save: object %d holds polygons, not a grid: -k vtkpoly writes them\n",
                 request.object);
    return 0;
  }
  if (d.nx < 1 || d.ny < 1 || d.nz < 1 || d.ncomp < 1 || !d.comp_data[1]) {
    std::fprintf(stderr, "save: object %d holds no grid data\n", request.object);
    return 0;
  }
  bool curvilinear = d.coord_x && d.coord_y && d.coord_z;
  return save_steps(obj, request, curvilinear ? "vts" : "vti", write_grid_step);
}

int save_vtk_poly(const SaveRequest &request)
{
  Object *obj = request_object(request);
  if (!obj)
    return 0;
  return save_steps(obj, request, "vtp", write_poly_step);
}
