// The batch-loading case shared by the off-screen cost test and its benchmark: an n x n grid
// file "big.grid" of a smooth wave (big-endian floats), "load.zel" that loads it as a banded
// surface with its grid, and "empty.zel", which only starts the program.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

inline void write_batch_load_files(const std::filesystem::path &dir, int n)
{
  std::ofstream g(dir / "big.grid", std::ios::binary);
  g << "big\n" << n << " " << n << " 1 1 1 0\nstep 0\n";
  std::vector<unsigned char> row(size_t(n) * 4);
  for (int j = 0; j < n; j++) {
    for (int i = 0; i < n; i++) {
      float v = std::sin(0.01f * float(i)) * std::cos(0.013f * float(j));
      uint32_t w;
      std::memcpy(&w, &v, 4);
      for (int b = 0; b < 4; b++)
        row[size_t(i) * 4 + size_t(b)] = (unsigned char)(w >> (24 - 8 * b));
    }
    g.write(reinterpret_cast<const char *>(row.data()), std::streamsize(row.size()));
  }
  std::ofstream(dir / "load.zel") << "dfile big.grid\ncontours 10\nsurface -z 0.3\ngrid on\n";
  std::ofstream(dir / "empty.zel") << "";
}
