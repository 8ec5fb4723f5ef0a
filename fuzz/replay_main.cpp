// Replays inputs through a harness without libFuzzer (the normal build): every
// regular file of the directories given, or the files given, in name order.
// A directory that does not exist holds no inputs yet; no input at all fails.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize);

namespace fs = std::filesystem;

static bool ReadInput(const fs::path& path, std::vector<uint8_t>* pBytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  pBytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

int main(int argc, char** argv) {
  std::vector<fs::path> aInputs;
  for (int i = 1; i < argc; ++i) {
    std::error_code ec;
    const fs::path arg(argv[i]);
    if (fs::is_directory(arg, ec)) {
      std::vector<fs::path> aFiles;
      for (const fs::directory_entry& entry : fs::directory_iterator(arg, ec)) {
        if (entry.is_regular_file(ec)) aFiles.push_back(entry.path());
      }
      std::sort(aFiles.begin(), aFiles.end());
      aInputs.insert(aInputs.end(), aFiles.begin(), aFiles.end());
    } else if (fs::is_regular_file(arg, ec)) {
      aInputs.push_back(arg);
    } else if (fs::exists(arg, ec)) {
      fprintf(stderr, "%s: neither a file nor a directory\n", argv[i]);
      return 2;
    }
  }
  if (aInputs.empty()) {
    fprintf(stderr, "no inputs to replay\n");
    return 2;
  }
  std::vector<uint8_t> abyInput;
  for (const fs::path& path : aInputs) {
    if (!ReadInput(path, &abyInput)) {
      fprintf(stderr, "%s: cannot read\n", path.c_str());
      return 2;
    }
    // A crash or a failed check ends the program here, naming nothing else:
    // the line before it says which input it was.
    fprintf(stderr, "replaying %s (%zu bytes)\n", path.c_str(), abyInput.size());
    LLVMFuzzerTestOneInput(abyInput.data(), abyInput.size());
  }
  printf("%zu inputs replayed\n", aInputs.size());
  return 0;
}
