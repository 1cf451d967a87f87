// The frame watch samples a slow frame whatever the frame is doing: a
// frame that registers and drops unwind tables, as Mesa's JIT does on the
// drawing thread for each program it compiles, is sampled throughout and
// ends; the samples name the functions it runs in.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "HostLifeFrameWatch.h"

extern "C" {
void __register_frame(void* begin);
void __deregister_frame(void* begin);
}

namespace Kx {
namespace Test {

namespace {

// Code no one runs, described by the table below.
unsigned char s_described[64];

// An .eh_frame section of one CIE and one FDE over `s_described`, ended by
// a zero length: what a JIT hands the unwinder for a function it made.
std::vector<unsigned char> UnwindTable() {
  std::vector<unsigned char> table;
  const auto put32 = [&table](uint32_t value) {
    for (int i = 0; i < 4; ++i) table.push_back(static_cast<unsigned char>(value >> (8 * i)));
  };
  const auto pad = [&table](size_t start) {
    while ((table.size() - start) % 4 != 0) table.push_back(0);  // DW_CFA_nop
  };
  // CIE: version 1, "zR", code alignment 1, data alignment -8, return
  // address in register 16, FDE addresses pc-relative 4-byte; the CFA is
  // rsp + 8 and the return address at CFA - 8.
  put32(0);
  const size_t cie = table.size();
  put32(0);
  const unsigned char cieBody[] = {1, 'z', 'R', 0, 1, 0x78, 16, 1, 0x1b, 0x0c, 7, 8, 0x90, 1};
  table.insert(table.end(), std::begin(cieBody), std::end(cieBody));
  pad(cie);
  const uint32_t cieLength = uint32_t(table.size() - cie);
  std::memcpy(&table[cie - 4], &cieLength, 4);
  // FDE: its CIE, the range it covers, no augmentation, no instructions.
  put32(0);
  const size_t fde = table.size();
  put32(uint32_t(fde - (cie - 4)));
  put32(0);  // pc begin, filled in once the table stays where it is
  put32(sizeof s_described);
  table.push_back(0);
  pad(fde);
  const uint32_t fdeLength = uint32_t(table.size() - fde);
  std::memcpy(&table[fde - 4], &fdeLength, 4);
  put32(0);
  const int32_t begin = int32_t(reinterpret_cast<intptr_t>(s_described) - reinterpret_cast<intptr_t>(&table[fde + 4]));
  std::memcpy(&table[fde + 4], &begin, 4);
  return table;
}

}  // namespace

// Not static: the samples name it.
void RegisterAndDropUnwindTables(HostLifeFrameWatch& watch, unsigned samples) {
  std::vector<unsigned char> table = UnwindTable();
  while (watch.Samples() < samples) {
    __register_frame(table.data());
    __deregister_frame(table.data());
  }
}

TEST(HostLifeFrameWatch, SamplesAFrameThatRegistersAndDropsUnwindTablesAndTheFrameEnds) {
  constexpr unsigned kSamples = 40;
  std::promise<std::string> waits;
  std::future<std::string> ended = waits.get_future();
  std::thread host([&waits] {
    HostLifeFrameWatch watch;
    watch.Begin();
    RegisterAndDropUnwindTables(watch, kSamples);
    watch.End();
    waits.set_value(watch.Waits());
  });
  // Samples come every 20 ms from 0.2 s on: 40 take about a second.
  if (ended.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
    std::fprintf(stderr, "the frame never ended: a sample waits on a lock its own thread holds\n");
    std::_Exit(1);
  }
  host.join();
  const std::string found = ended.get();
  EXPECT_NE(found.find(" samples running in"), std::string::npos) << found;
  EXPECT_NE(found.find("under Kx::Test::RegisterAndDropUnwindTables"), std::string::npos) << found;
}

}  // namespace Test
}  // namespace Kx
