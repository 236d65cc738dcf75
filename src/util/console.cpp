#include "util/console.hpp"

#include <cstdio>

namespace {

void write_line(std::FILE* stream, std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

}  // namespace

void print_line(std::string_view line) {
  write_line(stdout, line);
}

void print_error_line(std::string_view line) {
  write_line(stderr, line);
}
