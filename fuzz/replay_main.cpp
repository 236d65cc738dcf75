// A main for a fuzz target built without libFuzzer: runs the target once on each file named on the
// command line and on every regular file under a folder named there, so that the kept inputs are
// replayed with any compiler (g++ and its sanitizers in CI, with no clang needed).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// Kept inputs are small files; a larger one is a mistake rather than something to load.
constexpr std::uintmax_t MAX_INPUT_SIZE = 64 * 1024 * 1024;

// The files a command-line argument names: itself, or a folder's regular files sorted by path so
// that every replay runs them in the same order. False, with a message, when it names neither.
bool collect_inputs(const std::filesystem::path& argument,
                    std::vector<std::filesystem::path>& inputs) {
  std::error_code error;
  if (std::filesystem::is_regular_file(argument, error)) {
    inputs.push_back(argument);
    return true;
  }
  if (!std::filesystem::is_directory(argument, error)) {
    std::cerr << "replay: " << argument << " is neither a file nor a folder\n";
    return false;
  }
  std::vector<std::filesystem::path> found;
  for (std::filesystem::recursive_directory_iterator it(argument, error), end; !error && it != end;
       it.increment(error)) {
    if (it->is_regular_file(error)) {
      found.push_back(it->path());
    }
  }
  if (error) {
    std::cerr << "replay: cannot list " << argument << ": " << error.message() << '\n';
    return false;
  }
  std::sort(found.begin(), found.end());
  inputs.insert(inputs.end(), found.begin(), found.end());
  return true;
}

// Runs the target on one file. The bytes sit in a heap block of exactly their size, as libFuzzer
// hands them over, so that AddressSanitizer reports a read past the end.
bool replay_input(const std::filesystem::path& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error || size > MAX_INPUT_SIZE) {
    std::cerr << "replay: " << path << ": "
              << (error ? error.message() : "larger than " + std::to_string(MAX_INPUT_SIZE))
              << '\n';
    return false;
  }
  const auto data = std::make_unique<std::uint8_t[]>(size);
  std::ifstream in(path, std::ios::binary);
  if (!in.read(reinterpret_cast<char*>(data.get()), static_cast<std::streamsize>(size))) {
    std::cerr << "replay: cannot read " << path << '\n';
    return false;
  }
  LLVMFuzzerTestOneInput(data.get(), size);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: " << argv[0] << " FILE_OR_FOLDER...\n";
    return 2;
  }
  std::vector<std::filesystem::path> inputs;
  for (int i = 1; i < argc; ++i) {
    if (!collect_inputs(argv[i], inputs)) {
      return 2;
    }
  }
  // On standard error, which no target silences, so that a crash's report follows its input's name.
  for (const std::filesystem::path& path : inputs) {
    std::cerr << "Running: " << path.string() << '\n';
    if (!replay_input(path)) {
      return 1;
    }
  }
  std::cerr << "Replayed " << inputs.size() << " inputs\n";
  return 0;
}
