// Runs a fuzz target without libFuzzer: over the files named on the command line, or else over
// a fixed set of pseudo-random inputs (the same on every run), so ctest keeps every target
// compiling and exercised under the sanitizers.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  if (argc > 1) {
    for (int i = 1; i < argc; ++i) {
      std::ifstream in(argv[i], std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
      LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    return 0;
  }
  std::mt19937 random(20261222);
  std::vector<uint8_t> bytes;
  for (int run = 0; run < 3000; ++run) {
    bytes.resize(random() % 8192);
    // Bias towards the bytes that frame things, so the parsers get past their first state.
    static const uint8_t interesting[] = {'$', ',', '*',  '\r', '\n', 0x8B, 'T', 'W',
                                          'D', 'F', 0x00, 0x01, 0x02, 0xFF, '\t'};
    for (auto& b : bytes) {
      b = (random() % 3 == 0) ? interesting[random() % sizeof interesting]
                              : static_cast<uint8_t>(random());
    }
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  }
  std::puts("fuzz smoke: 3000 inputs, no crash");
  return 0;
}
