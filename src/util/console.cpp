#include "util/console.hpp"

#include <cstdio>
#include <string>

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

void print_fields(std::initializer_list<std::string_view> fields) {
  std::string line;
  for (const std::string_view field : fields) {
    if (!line.empty() || field.data() != fields.begin()->data()) {
      line += '\t';
    }
    line += field;
  }
  write_line(stdout, line);
}

void enable_status_line(bool) {}
void set_status_line(std::string_view) {}
void clear_status_line() {}
void enable_warning_colour(bool) {}
