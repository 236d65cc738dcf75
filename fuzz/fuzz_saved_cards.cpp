// The saved cards page reader on any file content: absent or what the phases read of an object,
// never a failure.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fuzz/scratch_folder.hpp"
#include "platform/cards.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path& folder = scratch_folder("saved_cards");
  {
    std::ofstream out(folder / "cards.html", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const std::optional<CardsData> cards = load_local_cards_marg(folder, "1");
  if (cards && !cards->lesson.empty() && cards->lesson != "1") {
    std::abort();
  }
  return 0;
}
