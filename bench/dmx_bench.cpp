// Reading and writing back a generated 50 MB binary DMX model against copying its bytes: the
// reader records where values lie and skips fixed-size arrays whole, so read + write should cost
// about as much as a copy. A third figure edits every vector and quaternion of the file (one
// component negated, as a mirror does) and renames every joint before writing.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "dmx/dmx.hpp"
#include "dmx_generator.hpp"

namespace {

using namespace ambimod;

const std::string& model_bytes() {
    static const std::string bytes = bench::generate_dmx_model(50u << 20);
    return bytes;
}

void count_bytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(model_bytes().size()));
}

void BM_DmxCopy(benchmark::State& state) {
    const std::string& bytes = model_bytes();
    for (auto _ : state) {
        std::string copy = bytes;
        benchmark::DoNotOptimize(copy.data());
    }
    count_bytes(state);
}

void BM_DmxReadWrite(benchmark::State& state) {
    const std::string& bytes = model_bytes();
    for (auto _ : state) {
        Result<DmxFile> file = parse_dmx(bytes);
        if (!file) std::abort();
        Result<std::string> out = write_dmx(std::move(*file));
        if (!out || out->size() != bytes.size()) std::abort();
        benchmark::DoNotOptimize(out->data());
    }
    count_bytes(state);
}

void BM_DmxReadEditWrite(benchmark::State& state) {
    const std::string& bytes = model_bytes();
    for (auto _ : state) {
        Result<DmxFile> file = parse_dmx(bytes);
        if (!file) std::abort();
        for (const DmxAttribute& attribute : file->attributes) {
            const DmxType item = dmx_item_type(attribute.type);
            if (item != DmxType::vector3 && item != DmxType::quaternion) continue;
            for (std::size_t i = 0; i < attribute.count; ++i) {
                negate_dmx_float(*file, attribute, i, 0);
            }
        }
        for (std::size_t e = 0; e < file->elements.size(); ++e) {
            const auto element = static_cast<DmxElementIndex>(e);
            if (dmx_element_type(*file, element) != "DmeJoint") continue;
            std::string name(dmx_element_name(*file, element));
            name.back() = name.back() == 'L' ? 'R' : 'L';
            if (!rename_dmx_element(*file, element, name)) std::abort();
        }
        Result<std::string> out = write_dmx(std::move(*file));
        if (!out) std::abort();
        benchmark::DoNotOptimize(out->data());
    }
    count_bytes(state);
}

BENCHMARK(BM_DmxCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DmxReadWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DmxReadEditWrite)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
